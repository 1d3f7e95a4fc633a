#include "content.h"
#include "jpeg_writer.h"
#include "pictures.h"
#include "text.h"

// High enough that thin lines and small text survive, low enough that the
// archive stays small.
static const int jpeg_quality = 90;

bool make_pictures(std::vector<PictureFile>* pictures, std::string* error)
{
    if (!text_open(error)) return false;
    for (const PicturePlan& plan : picture_plan()) {
        Canvas canvas = make_canvas(plan.width, plan.height);
        plan.paint(canvas, plan.step);
        PictureFile file{plan.name, {}};
        if (!encode_jpeg(to_rgb8(canvas), plan.width, plan.height, jpeg_quality, &file.jpeg, error)) {
            *error = std::string(plan.name) + ": " + *error;
            text_close();
            return false;
        }
        pictures->push_back(std::move(file));
    }
    text_close();
    return true;
}
