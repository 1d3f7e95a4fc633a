// The slots hold synthetic pictures at the sizes the show's pictures have
// (picture_slots.h).
#include "show_states.h"

#include <cmath>
#include <random>
#include <vector>

#include "assets.h"
#include "picture_slots.h"
#include "show_random.h"
#include "tear.h"
#include "timeline.h"
#include "triangle_field.h"

namespace {

std::vector<std::vector<uint32_t>> picture_store;

void fill(Image& slot, int32_t w, int32_t h)
{
    std::mt19937 gen(static_cast<uint32_t>(picture_store.size() + 1));
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    for (uint32_t& p : pixels)
        p = gen() | 0xFF000000u;
    picture_store.push_back(std::move(pixels));
    slot = Image{w, h, picture_store.back().data()};
}

void fill_all_slots()
{
    if (!picture_store.empty())
        return;
    picture_store.reserve(64);
    fill_picture_slots(fill);
}

}  // namespace

void start_show(float field_phase)
{
    fill_all_slots();
    reset_show_state();
    show_random_state = 1;
    seed_triangle_field();
    update_triangle_field(1, field_phase);
    scramble_tear();  // every band torn
}

// The heaviest moment the timeline produces, in positions 1024..1279: the field
// at full flash and at its largest swell, a picture with zh and scrubs under
// and over the tear (every band torn), the subtractive overlay, the blended
// frame picture, tasty and doggy. (Greetings have scrolled away long before,
// the logo and vid are off, group is off since 576.)
void heaviest_state()
{
    start_show(static_cast<float>(M_PI / 2));
    flash = 1.0f;
    pic_select = 5;
    sub_on = 1;
    frame_step = 2;
    tasty_on = 1;
    doggy_on = 1;
}

// More than any moment holds: every layer that the composer can draw in one
// frame at once, as an upper bound.
void every_layer_state()
{
    heaviest_state();
    frames_additive = 1;
    vid_step = 3;
    neo_step = 4;
    logo_on = 1;
    greetz_on = 1;
    greetz_y = -600;
    group_mode = 1;
}

// Positions 704..1023: the field at half flash and its mean swell, a picture
// with zh and scrubs over the torn field, the vid blend, the greetings.
void typical_state()
{
    start_show(0.0f);
    flash = 0.5f;
    pic_select = 4;
    vid_step = 2;
    greetz_on = 1;
    greetz_y = -300;
}
