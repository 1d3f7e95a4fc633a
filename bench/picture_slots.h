// The show's picture slots at the sizes the show's pictures have, for the
// benchmarks and tests that draw synthetic pictures: full frames of 400 by
// 300 for the frame, vid, neo, scrubs, sub1, logo and group2 layers, 200 by
// 200 inlays (img), a 200 by 300 zh, 400 by 250 plim and stupid, a 300 by 300
// tasty, a 500 by 300 doggy drawn from x = -100, a 450 by 350 group for the
// jitter and a 400 by 1500 greetings strip.
#pragma once
#include <cstdint>

#include "assets.h"

// Calls fill(slot, width, height) once for every slot, always in the same
// order, so that pictures made from a running seed come out the same each time.
template <typename Fill>
void fill_picture_slots(Fill&& fill)
{
    for (Image& s : plim)
        fill(s, 400, 250);
    for (Image& s : img)
        fill(s, 200, 200);
    for (Image& s : ::frame)
        fill(s, 400, 300);
    for (Image& s : vid)
        fill(s, 400, 300);
    for (Image& s : neo)
        fill(s, 400, 300);
    fill(zh, 200, 300);
    fill(stupid, 400, 250);
    fill(scrubs, 400, 300);
    fill(sub1, 400, 300);
    fill(logo, 400, 300);
    fill(greetz2, 400, 1500);
    fill(tasty, 300, 300);
    fill(doggy, 500, 300);
    fill(group, 450, 350);
    fill(group2, 400, 300);
}
