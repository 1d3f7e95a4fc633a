#include <gtest/gtest.h>

#include <climits>

#include "show_random.h"
#include "tear.h"
#include "test_support.h"

namespace {

TEST(Tear, DrawShiftsNegativeBandsLeft)
{
    // Offsets of bands 0..8; the rest stay 0.
    const int32_t offsets[] = {0, -1, -5, -398, -399, -400, 5, INT_MIN, -200};
    clear_tear();
    for (int32_t i = 0; i < 9; i++)
        tear_offsets[i] = offsets[i];
    GuardedFrame frame;
    frame.randomise(5);
    std::vector<uint32_t> before = frame.copy();
    draw_scanline_tear(frame.pixels());
    EXPECT_TRUE(frame.guards_intact());
    for (int32_t y = 0; y < frame_height; y++) {
        const int32_t e = tear_offsets[y / 4];
        const int32_t n = (e < 0 && e >= -399) ? -e : 0;
        for (int32_t x = 0; x < frame_width; x++) {
            // Columns 0..398-n take columns n..398; the last n + 1 keep theirs.
            const int32_t from = (n > 0 && x <= 398 - n) ? x + n : x;
            ASSERT_EQ(frame.at(x, y), before[y * frame_width + from])
                << "offset " << e << " at (" << x << ", " << y << ")";
        }
    }
}

TEST(Tear, ScrambleThrowsEveryBand)
{
    show_random_state = 99;
    scramble_tear();
    ShowDraws draws{99};
    for (int32_t e : tear_offsets)
        ASSERT_EQ(e, draws.next() % 100 - 50);
    EXPECT_EQ(show_random_state, draws.state);
}

TEST(Tear, RelaxDriftsTowardsZero)
{
    struct {
        int32_t start, delta;
        std::initializer_list<int32_t> draws;  // mod 10, as the relaxation takes them
        int32_t result;
    } const cases[] = {
        {0, 1, {}, 0},             // no draw at all
        {5, 1, {7}, -2},           // positive overshoots, stays negative until next time
        {-3, 1, {9, 4}, 2},        // negative overshoots, pulled back with a fresh draw
        {-3, 2, {9, 4}, 7},        // steps scale with delta
        {-3, 1, {3}, 0},           // lands on 0: the second step is skipped
        {-8, 1, {2}, -6},
        {40, 3, {0}, 40},
        {INT_MIN + 5, 1000000000, {9, 0}, INT_MAX},  // saturates instead of wrapping
        {INT_MAX - 5, 1000000000, {9}, INT_MIN},
    };
    for (const auto& c : cases) {
        clear_tear();
        tear_offsets[10] = c.start;
        const uint32_t seed = state_for_draws(c.draws, 10);
        show_random_state = seed;
        relax_tear(c.delta);
        EXPECT_EQ(tear_offsets[10], c.result) << "start " << c.start << " delta " << c.delta;
        ShowDraws used{seed};
        used.skip(static_cast<int>(c.draws.size()));
        EXPECT_EQ(show_random_state, used.state) << "draws used from " << c.start;
    }
}

}  // namespace
