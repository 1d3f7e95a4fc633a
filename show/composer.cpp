#include "composer.h"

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

}  // namespace

void compose_frame(uint32_t* frame)
{
    // The slot group named frame is ::frame here; frame is the one drawn.
    std::memset(frame, 0, sizeof(uint32_t) * frame_width * frame_height);
    draw_triangle_field(frame, flash);

    if (in_range(pic_select, 8))
        blit_add(frame, 100, 50, img[pic_select]);
    if (frames_additive && in_range(frame_step, 6))
        blit_add(frame, 0, 0, ::frame[frame_seq[frame_step]]);

    // Only what lies under the tear is torn.
    draw_scanline_tear(frame);

    if (pic_select == -1 && in_range(inst1_step, 6))
        blit_half(frame, 0, 50, plim[inst1_step]);
    if (pic_select >= 0) {
        // Three passes, each saturating on its own.
        blit_add(frame, 200, 0, zh);
        blit_add(frame, 200, 0, zh);
        blit_add(frame, 200, 0, zh);
    }
    if (pic_select == 0 || pic_select == 1)
        blit_add(frame, 0, 50, stupid);
    if (pic_select > 3 && pic_select != 7)
        blit_add(frame, 0, 0, scrubs);
    if (sub_on)
        blit_sub(frame, 0, 0, sub1);
    if (!frames_additive && in_range(frame_step, 6))
        blit_half(frame, 0, 0, ::frame[frame_seq[frame_step]]);
    if (in_range(vid_step, 8))
        blit_half(frame, 0, 0, vid[vid_seq[vid_step]]);
    if (in_range(neo_step, 14))
        blit_half(frame, 0, 0, neo[neo_seq[neo_step]]);
    if (logo_on == 1)
        blit_add(frame, 0, 0, logo);
    if (greetz_on && greetz_y > -1200)
        blit_add(frame, 0, greetz_y, greetz2);
    if (tasty_on)
        blit_add(frame, 100, 0, tasty);
    if (doggy_on)
        blit_add(frame, -100, 0, doggy);
    if (group_mode == 1) {
        const int32_t jitter_x = show_random() % 50;  // two draws, x first
        const int32_t jitter_y = show_random() % 50;
        blit_half(frame, -jitter_x, -jitter_y, group);
    }
    if (group_mode == 2)
        blit_copy(frame, 0, 0, group2);
}
