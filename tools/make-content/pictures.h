// pictures: the plan of the show's forty pictures (archive name, size, the
// painter that makes it) and the painters themselves. Sizes follow where the
// show draws each picture; layers that the show adds keep dark backgrounds,
// the subtracted one is bright where it should darken the frame.
#pragma once
#include <vector>

#include "canvas.h"

struct PicturePlan {
    const char* name;  // member name inside the archive: "nnn\..."
    int width;
    int height;
    void (*paint)(Canvas& c, int step);
    int step;  // frame number within a sequence (plim, img, frame, vid, neo), else 0
};

const std::vector<PicturePlan>& picture_plan();

// The painters, grouped by file: pictures_intro.cpp, pictures_motion.cpp, pictures_titles.cpp.
void paint_plim(Canvas& c, int step);
void paint_img(Canvas& c, int step);
void paint_zh(Canvas& c, int step);
void paint_stupid(Canvas& c, int step);
void paint_scrubs(Canvas& c, int step);
void paint_sub1(Canvas& c, int step);
void paint_frame(Canvas& c, int step);
void paint_vid(Canvas& c, int step);
void paint_neo(Canvas& c, int step);
void paint_logo(Canvas& c, int step);
void paint_greetz(Canvas& c, int step);
void paint_tasty(Canvas& c, int step);
void paint_doggy(Canvas& c, int step);
void paint_group(Canvas& c, int step);
void paint_group2(Canvas& c, int step);
void paint_loaddah(Canvas& c, int step);

// A fixed pseudo-random value in [0, 1) for a pair of integers (noise, sprinkles, stars).
float hash01(int a, int b);
