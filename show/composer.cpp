#include "composer.h"

#include <algorithm>
#include <cstring>

#include "assets.h"
#include "blit.h"
#include "show_random.h"
#include "tear.h"
#include "timeline.h"
#include "triangle_field.h"

namespace {

// The handlers and the timeline keep every counter in range; the checks keep
// a state set by hand from reading past a table.
inline bool in_range(int32_t v, int32_t count)
{
    return v >= 0 && v < count;
}

// Every layer works row by row (a picture row lands on one frame row, the
// tear moves pixels within a row, the field's pass adds per row), so the
// frame is composed in bands of rows, each band running through all the steps
// while it stays in the cache, instead of streaming the whole frame through
// memory once per layer. 16 rows of 1600 bytes fit in L1 next to the picture
// rows being read.
constexpr int32_t band_rows = 16;

struct Band {
    uint32_t* frame;
    int32_t top, bottom;

    void add(int32_t x, int32_t y, const Image& image) const
    {
        blit_rows(pixel_rows.add, frame, x, y, image, top, bottom);
    }
    void add_thrice(int32_t x, int32_t y, const Image& image) const
    {
        blit_rows(pixel_rows.add_thrice, frame, x, y, image, top, bottom);
    }
    void half(int32_t x, int32_t y, const Image& image) const
    {
        blit_rows(pixel_rows.half, frame, x, y, image, top, bottom);
    }
    void sub(int32_t x, int32_t y, const Image& image) const
    {
        blit_rows(pixel_rows.sub, frame, x, y, image, top, bottom);
    }
    void copy(int32_t x, int32_t y, const Image& image) const
    {
        blit_rows(pixel_rows.copy, frame, x, y, image, top, bottom);
    }
};

void compose_band(const Band& band, bool field_lit, int32_t jitter_x, int32_t jitter_y)
{
    // Clear, then the field: one pass that writes the field's colours and 0
    // elsewhere. The slot group named frame is ::frame below.
    if (field_lit)
        put_triangle_field_rows(band.frame, band.top, band.bottom);
    else
        std::memset(band.frame + band.top * frame_width, 0,
                    sizeof(uint32_t) * frame_width * (band.bottom - band.top));

    if (in_range(pic_select, 8))
        band.add(100, 50, img[pic_select]);
    if (frames_additive && in_range(frame_step, 6))
        band.add(0, 0, ::frame[frame_seq[frame_step]]);

    // Only what lies under the tear is torn.
    draw_scanline_tear_rows(band.frame, band.top, band.bottom);

    if (pic_select == -1 && in_range(inst1_step, 6))
        band.half(0, 50, plim[inst1_step]);
    if (pic_select >= 0) {
        // Three adds, each saturating on its own, in one pass.
        band.add_thrice(200, 0, zh);
    }
    if (pic_select == 0 || pic_select == 1)
        band.add(0, 50, stupid);
    if (pic_select > 3 && pic_select != 7)
        band.add(0, 0, scrubs);
    if (sub_on)
        band.sub(0, 0, sub1);
    if (!frames_additive && in_range(frame_step, 6))
        band.half(0, 0, ::frame[frame_seq[frame_step]]);
    if (in_range(vid_step, 8))
        band.half(0, 0, vid[vid_seq[vid_step]]);
    if (in_range(neo_step, 14))
        band.half(0, 0, neo[neo_seq[neo_step]]);
    if (logo_on == 1)
        band.add(0, 0, logo);
    if (greetz_on && greetz_y > -1200)
        band.add(0, greetz_y, greetz2);
    if (tasty_on)
        band.add(100, 0, tasty);
    if (doggy_on)
        band.add(-100, 0, doggy);
    if (group_mode == 1)
        band.half(-jitter_x, -jitter_y, group);
    if (group_mode == 2)
        band.copy(0, 0, group2);
}

}  // namespace

void compose_frame(uint32_t* frame)
{
    // The group's jitter is the frame's only use of the random source, so
    // taking its two draws (x first) before the bands gives the same values.
    int32_t jitter_x = 0, jitter_y = 0;
    if (group_mode == 1) {
        jitter_x = show_random() % 50;
        jitter_y = show_random() % 50;
    }
    // The field's triangles are walked once; the bands add its rows.
    const bool field_lit = cover_triangle_field(frame, flash);
    for (int32_t top = 0; top < frame_height; top += band_rows)
        compose_band(Band{frame, top, std::min(top + band_rows, frame_height)}, field_lit, jitter_x,
                     jitter_y);
}
