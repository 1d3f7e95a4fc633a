/*
 * Checks the flat-triangle rasteriser and the span routines. draw_flat_triangle hands one span per
 * row to whatever span_routine points at. The first test puts record_span there to capture those
 * rows against hand-worked cases, then restores the routine. The span tests point span_target at a
 * guarded frame and check that span_fill and span_add write only the clipped columns of the given
 * row, with add saturating each channel.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "raster.h"
#include "test_support.h"

namespace {

// One captured span; the colour is dropped because only the rows are checked.
struct SpanCall {
    int32_t x0, x1, y;
    bool operator==(const SpanCall&) const = default;
};

// Shared with record_span and cleared before each case.
std::vector<SpanCall> recorded;

void record_span(int32_t x0, int32_t x1, int32_t y, uint32_t)
{
    recorded.push_back({x0, x1, y});
}

struct TriangleCase {
    const char* what;
    // The three vertices as x, y pairs.
    int32_t v[6];
    std::vector<SpanCall> spans;
};

// The rows each triangle hands to the span routine, worked out by hand.
const TriangleCase triangle_cases[] = {
    {"flat top starts at the middle vertex and steps it with the second edge",
     {10, 0, 30, 0, 20, 10},
     {{30, 10, 0}, {29, 11, 1}, {28, 12, 2}, {27, 13, 3}, {26, 14, 4}, {25, 15, 5},
      {24, 16, 6}, {23, 17, 7}, {22, 18, 8}, {21, 19, 9}, {20, 20, 10}}},
    {"flat bottom ends between the edges as stepped from the top",
     {10, 0, 0, 10, 20, 10},
     {{10, 10, 0}, {9, 11, 1}, {8, 12, 2}, {7, 13, 3}, {6, 14, 4}, {5, 15, 5},
      {4, 16, 6}, {3, 17, 7}, {2, 18, 8}, {1, 19, 9}, {0, 20, 10}}},
    {"negative positions round down, slopes truncate towards zero",
     {0, 0, 3, 2, -5, 7},
     {{0, 0, 0}, {1, -1, 1}, {3, -2, 2}, {1, -3, 3}, {-1, -3, 4}, {-2, -4, 5},
      {-4, -5, 6}, {-5, -5, 7}}},
    {"the middle row still uses the first short edge",
     {0, 0, -3, 2, 5, 7},
     {{0, 0, 0}, {-2, 0, 1}, {-3, 1, 2}, {-2, 2, 3}, {0, 2, 4}, {1, 3, 5}, {3, 4, 6}, {4, 4, 7}}},
    {"vertices in any argument order sort by row; truncation stops short of the bottom",
     {5, 7, 3, 2, 0, 0},
     {{0, 0, 0}, {1, 0, 1}, {3, 1, 2}, {3, 2, 3}, {3, 2, 4}, {4, 3, 5}, {4, 4, 6}, {4, 4, 7}}},
    {"one row: the first two vertices, the third's x plays no part", {5, 3, 9, 3, 1, 3},
     {{9, 5, 3}}},
    {"three equal vertices", {4, 4, 4, 4, 4, 4}, {{4, 4, 4}}},
    {"wide coordinates", {0, 0, 30000, 3, 0, 3},
     {{0, 0, 0}, {10000, 0, 1}, {20000, 0, 2}, {30000, 0, 3}}},
    {"a step beyond 32 bits does not overflow", {0, 0, -32767, 1, 32767, 2},
     {{0, 0, 0}, {-32767, 16383, 1}, {32767, 32767, 2}}},
    {"coordinates at the ends of int32", {INT_MIN, 7, INT_MAX, 7, 0, 7}, {{INT_MAX, INT_MIN, 7}}},
    {"rows outside the frame still reach the span routine", {0, -2, 0, 301, 0, 301},
     [] {
         // Rows -2 through 301 run past both frame edges, yet each is still handed over, because
         // clipping is left to the span routine.
         std::vector<SpanCall> s;
         for (int32_t y = -2; y <= 301; y++)
             s.push_back({0, 0, y});
         return s;
     }()},
};

TEST(Rasteriser, RowsHandedToTheSpanRoutine)
{
    // The routine is global, so it is saved here and put back for later tests.
    SpanRoutine* saved = span_routine;
    span_routine = record_span;
    for (const TriangleCase& c : triangle_cases) {
        recorded.clear();
        draw_flat_triangle(c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5], 0);
        ASSERT_EQ(recorded.size(), c.spans.size()) << c.what;
        for (size_t i = 0; i < recorded.size(); i++) {
            EXPECT_EQ(recorded[i].x0, c.spans[i].x0) << c.what << ", row " << c.spans[i].y;
            EXPECT_EQ(recorded[i].x1, c.spans[i].x1) << c.what << ", row " << c.spans[i].y;
            EXPECT_EQ(recorded[i].y, c.spans[i].y) << c.what;
        }
    }
    span_routine = saved;
}

// Triangle (0, 0), (10, 10), (0, 10) filled with span_fill: row 0 writes nothing, and row y fills
// columns 0..y-1, so a span leaves out its right end.
TEST(Rasteriser, FilledTriangleCoversRowsOneToTen)
{
    GuardedFrame frame;
    span_target = frame.pixels();
    span_routine = span_fill;
    draw_flat_triangle(0, 0, 10, 10, 0, 10, 0x123456u);
    for (int32_t y = 0; y < frame_height; y++)
        for (int32_t x = 0; x < frame_width; x++)
            ASSERT_EQ(frame.at(x, y), (y >= 1 && y <= 10 && x < y) ? 0x123456u : 0u)
                << "(" << x << ", " << y << ")";
    EXPECT_TRUE(frame.guards_intact());
}

struct SpanCase {
    int32_t x0, x1, y;
    int32_t first, last;  // columns written, last < first for none
};

// Each case lists the columns expected to be written. Reversed ends are swapped, the right end is
// excluded, columns are clipped to 0..398, and rows outside 0..299 are skipped. So {20, 10} writes
// 10..19, and {390, 500} stops at 398, leaving column 399 alone.
const SpanCase span_cases[] = {
    {390, 500, 7, 390, 398}, {399, 450, 7, 0, -1},      {-5, 3, 7, 0, 2},
    {20, 10, 7, 10, 19},     {0, 400, 0, 0, 398},       {0, 400, 299, 0, 398},
    {0, 400, -1, 0, -1},     {0, 400, 300, 0, -1},      {7, 7, 7, 0, -1},
    {INT_MIN, INT_MAX, 150, 0, 398},                    {INT_MAX, INT_MIN, 150, 0, 398},
    {400, 500, 7, 0, -1},    {-10, -1, 7, 0, -1},       {-1, 0, 7, 0, -1},
    {398, 399, 7, 398, 398}, {0, 1, INT_MIN, 0, -1},
};

TEST(Spans, ClippingOfFillAndAdd)
{
    // A colour whose channels are all nonzero and partly high, so add saturates many lanes of the
    // random frame.
    const uint32_t colour = 0x40C0FF10u;
    for (SpanRoutine* routine : {span_fill, span_add}) {
        for (const SpanCase& c : span_cases) {
            GuardedFrame frame;
            // Seeded from the case, so cases get different pixels.
            frame.randomise(static_cast<uint32_t>(c.x0 ^ c.y));
            std::vector<uint32_t> before = frame.copy();
            span_target = frame.pixels();
            routine(c.x0, c.x1, c.y, colour);
            ASSERT_TRUE(frame.guards_intact());
            for (int32_t y = 0; y < frame_height; y++) {
                for (int32_t x = 0; x < frame_width; x++) {
                    const uint32_t d = before[y * frame_width + x];
                    uint32_t want = d;
                    if (y == c.y && x >= c.first && x <= c.last)
                        want = routine == span_fill ? colour : lanes_add_saturated(d, colour);
                    ASSERT_EQ(frame.at(x, y), want)
                        << (routine == span_fill ? "fill" : "add") << " span (" << c.x0 << ", "
                        << c.x1 << ", " << c.y << ") at (" << x << ", " << y << ")";
                }
            }
        }
    }
}

TEST(Spans, AddSaturatesEachChannel)
{
    GuardedFrame frame;
    // The low three bytes hold channels 32, 64 and 128; the span from 5 to 6 covers column 5 only,
    // and the sums 267, 204 and 228 clamp to 255, 204 and 228.
    frame.at(5, 5) = 0x00204080u;
    span_target = frame.pixels();
    span_add(5, 6, 5, 0x00EB8C64u);  // 235, 140, 100
    EXPECT_EQ(frame.at(5, 5), 0x00FFCCE4u);  // 255, 204, 228
}

}  // namespace
