// Snapshots in the page: the frame goes to the page as RGBA, which shows it
// as a PNG picture named by the snapshot's path (the position, as the page
// asks for them).
#include <vector>

#include "page.h"
#include "png_out.h"

bool write_frame_png(const char* path, const uint32_t* frame, int width, int height, std::string&)
{
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (size_t i = 0; i < size_t(width) * height; i++) {
        rgba[4 * i] = uint8_t(frame[i] >> 16);
        rgba[4 * i + 1] = uint8_t(frame[i] >> 8);
        rgba[4 * i + 2] = uint8_t(frame[i]);
        rgba[4 * i + 3] = 255;
    }
    page_snapshot(rgba.data(), width, height, path);
    return true;
}
