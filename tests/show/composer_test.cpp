/*
 * Checks compose_frame layer by layer. Each scenario sets the show state, composes into a
 * randomised frame, and compares the result with a frame built from clear by the public blits, the
 * triangle field and the tear in the expected order. The fixture fills every picture slot with
 * random pixels at the sizes fill_picture_slots asks for. It also resets the show state, the tear,
 * the random state and the triangle field, since the compositor reads all of them. Each scenario
 * states how many random draws composition uses, and an independent copy of the generator checks
 * that count. TearDown clears the slots in asset_table before the owned pictures are released.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "assets.h"
#include "composer.h"
#include "picture_slots.h"
#include "show_random.h"
#include "tear.h"
#include "test_support.h"
#include "timeline.h"
#include "triangle_field.h"

namespace {

// Every slot gets random pixels of its own, at sizes like the show's: full
// frames, smaller inlays, wider and taller pictures that the blits clip.
class Composer : public ::testing::Test {
protected:
    // Holds the pixels every slot points at; unique_ptr keeps each OwnedImage in place while the
    // vector grows.
    std::vector<std::unique_ptr<OwnedImage>> owned;

    void fill(Image& slot, int32_t w, int32_t h)
    {
        // Each picture is opaque and gets its own seed, counting up from 100.
        owned.push_back(std::make_unique<OwnedImage>(w, h, 100 + owned.size(), true));
        slot = owned.back()->image;
    }

    void SetUp() override
    {
        // fill_picture_slots chooses each slot's size and lets the fixture supply the pixels.
        fill_picture_slots([this](Image& slot, int32_t w, int32_t h) { fill(slot, w, h); });
        reset_show_state();
        clear_tear();
        // Set before the field is seeded, so the field's draws start from the same state in every
        // run.
        show_random_state = 1;
        seed_triangle_field();
    }

    void TearDown() override
    {
        for (const AssetEntry& entry : asset_table)
            *entry.slot = Image{};
    }
};

struct Scenario {
    const char* what;
    std::function<void()> set_state;
    std::function<void(uint32_t*)> draw_expected;  // onto a cleared frame
    int draws;                                     // from show_random
};

// zh is added three times at (200, 0), a step that several expected frames repeat.
void add_zh_three_times(uint32_t* f)
{
    for (int i = 0; i < 3; i++)
        blit_add(f, 200, 0, zh);
}

// The expected frames spell out the layer order: the selected picture at (100, 50), then the tear,
// zh three times, and the overlays. They are drawn on a cleared frame, so composition must
// overwrite the randomised one entirely.
const Scenario scenarios[] = {
    {"starting state: black, whatever the slots hold", [] {}, [](uint32_t*) {}, 0},
    {"pic_select 7: img8 and zh only, no plim whatever inst1_step holds",
     [] { pic_select = 7; inst1_step = 2; },
     [](uint32_t* f) { blit_add(f, 100, 50, img[7]); add_zh_three_times(f); }, 0},
    {"pic_select 3", [] { pic_select = 3; },
     [](uint32_t* f) { blit_add(f, 100, 50, img[3]); add_zh_three_times(f); }, 0},
    {"pic_select 1 adds stupid", [] { pic_select = 1; },
     [](uint32_t* f) {
         blit_add(f, 100, 50, img[1]);
         add_zh_three_times(f);
         blit_add(f, 0, 50, stupid);
     }, 0},
    {"pic_select 5 adds scrubs, sub_on takes sub1 away", [] { pic_select = 5; sub_on = 1; },
     [](uint32_t* f) {
         blit_add(f, 100, 50, img[5]);
         add_zh_three_times(f);
         blit_add(f, 0, 0, scrubs);
         blit_sub(f, 0, 0, sub1);
     }, 0},
    {"plim while no picture is selected", [] { inst1_step = 4; },
     [](uint32_t* f) { blit_half(f, 0, 50, plim[4]); }, 0},
    {"the field and the first picture lie under the tear",
     [] { flash = 1.0f; pic_select = 6; show_random_state = 9; scramble_tear(); show_random_state = 1; },
     [](uint32_t* f) {
         // Only the field and the selected picture come before the tear here, so only they are
         // torn.
         draw_triangle_field(f, 1.0f);
         blit_add(f, 100, 50, img[6]);
         draw_scanline_tear(f);
         add_zh_three_times(f);
         blit_add(f, 0, 0, scrubs);
     }, 0},
    {"additive frame pictures are torn",
     [] { frames_additive = 1; frame_step = 1; tear_offsets[0] = -10; tear_offsets[30] = -200; },
     [](uint32_t* f) {
         blit_add(f, 0, 0, ::frame[1]);
         draw_scanline_tear(f);
     }, 0},
    {"blended frame pictures are not",
     [] { frame_step = 4; tear_offsets[0] = -10; tear_offsets[30] = -200; },
     [](uint32_t* f) { blit_half(f, 0, 0, ::frame[2]); }, 0},
    {"the layers above the tear in their order",
     [] {
         pic_select = 2; sub_on = 1; frame_step = 3; vid_step = 5; neo_step = 9; logo_on = 1;
         greetz_on = 1; greetz_y = -40; tasty_on = 1; doggy_on = 1; tear_offsets[3] = -7;
     },
     [](uint32_t* f) {
         blit_add(f, 100, 50, img[2]);
         draw_scanline_tear(f);
         add_zh_three_times(f);
         blit_sub(f, 0, 0, sub1);
         blit_half(f, 0, 0, ::frame[3]);
         blit_half(f, 0, 0, vid[2]);
         blit_half(f, 0, 0, neo[5]);
         blit_add(f, 0, 0, logo);
         blit_add(f, 0, -40, greetz2);
         blit_add(f, 100, 0, tasty);
         blit_add(f, -100, 0, doggy);
     }, 0},
    {"logo only when exactly 1", [] { logo_on = 2; }, [](uint32_t*) {}, 0},
    {"greetings at -1200 are gone", [] { greetz_on = 1; greetz_y = -1200; }, [](uint32_t*) {}, 0},
    {"greetings at -1199 show their last row", [] { greetz_on = 1; greetz_y = -1199; },
     [](uint32_t* f) { blit_add(f, 0, -1199, greetz2); }, 0},
    {"group jitters by two draws", [] { group_mode = 1; vid_step = 0; },
     [](uint32_t* f) {
         blit_half(f, 0, 0, vid[0]);
         // Replays the composer's two draws from state 1, x then y, each mod 50, which shift group
         // up and to the left.
         ShowDraws d;
         const int32_t x = d.next() % 50, y = d.next() % 50;
         blit_half(f, -x, -y, group);
     }, 2},
    {"group2 covers everything", [] { group_mode = 2; frame_step = 0; frames_additive = 1; flash = 1.0f; },
     [](uint32_t* f) { blit_copy(f, 0, 0, group2); }, 0},
};

// Each scenario starts from reset state and random state 1, so ShowDraws can replay the composer's
// draws.
TEST_F(Composer, LayersInOrder)
{
    for (const Scenario& s : scenarios) {
        reset_show_state();
        clear_tear();
        show_random_state = 1;
        s.set_state();
        GuardedFrame got, want;
        got.randomise(3);  // nothing of the previous frame survives
        compose_frame(got.pixels());
        ShowDraws d;
        // Predicts the random state after composition; a mismatch means the composer drew more or
        // fewer numbers than stated.
        d.skip(s.draws);
        EXPECT_EQ(show_random_state, d.state) << s.what;
        s.draw_expected(want.pixels());
        ASSERT_TRUE(got.guards_intact()) << s.what;
        const std::vector<uint32_t> a = got.copy(), b = want.copy();
        // The first differing pixel gives a position for the message instead of dumping two whole
        // frames.
        size_t first_difference = 0;
        while (first_difference < a.size() && a[first_difference] == b[first_difference])
            first_difference++;
        EXPECT_EQ(first_difference, a.size())
            << s.what << ": first difference at (" << first_difference % frame_width << ", "
            << first_difference / frame_width << ")";
    }
}

// Counters set from outside beyond their tables draw nothing from them.
TEST_F(Composer, CountersOutOfRangeReadNothing)
{
    // Each counter lies past its table or below zero, and no other layer is on, so the frame must
    // stay all zero.
    frame_step = 6;
    vid_step = 99;
    neo_step = 14;
    inst1_step = 6;
    pic_select = -5;
    GuardedFrame got;
    compose_frame(got.pixels());
    EXPECT_EQ(got.copy(), std::vector<uint32_t>(frame_width * frame_height, 0u));
}

}  // namespace
