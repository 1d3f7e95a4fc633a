/*
 * Draws flat triangles by passing each row from walk_triangle to whatever span_routine holds at
 * the start of the call. The two span routines share clip_span: span_fill stores the colour into
 * span_target and span_add adds it. A null target, equal ends or a row off the frame draws
 * nothing.
 */
#include "raster.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "blit.h"
#include "pixel_rows.h"
#include "triangle_walk.h"

SpanRoutine* span_routine = span_fill;
uint32_t* span_target = nullptr;

namespace {

// Clips a span to its row of the frame; false when nothing is left. On true,
// [left, right) lies within columns 0..398 of a row 0..299.
inline bool clip_span(int32_t x0, int32_t x1, int32_t y, int32_t& left, int32_t& right)
{
    // Equal ends are an empty span, so nothing is drawn before any clipping.
    if (x0 == x1 || y < 0 || y >= frame_height || !span_target)
        return false;
    left = std::min(x0, x1);
    right = std::max(x0, x1);
    if (left > frame_width - 1 || right < 0)
        return false;
    left = std::max(left, 0);
    right = std::min(right, frame_width - 1);
    // A span clamped to one column is dropped; for example 399..420 becomes 399..399.
    return right > left;
}

}  // namespace

void span_fill(int32_t x0, int32_t x1, int32_t y, uint32_t colour)
{
    int32_t left, right;
    if (!clip_span(x0, x1, y, left, right))
        return;
    // Rows are frame_width pixels apart, so row 2 at column 10 starts at pixel 810.
    std::fill(span_target + y * frame_width + left, span_target + y * frame_width + right, colour);
}

void span_add(int32_t x0, int32_t x1, int32_t y, uint32_t colour)
{
    int32_t left, right;
    if (!clip_span(x0, x1, y, left, right))
        return;
    add_colour_span(span_target + y * frame_width + left, colour, right - left);
}

void draw_flat_triangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                        uint32_t colour)
{
    // Read once, so every row of this triangle goes to the same routine.
    SpanRoutine* const span = span_routine;
    // There are no row limits here, so rows off the frame rely on the span's own clipping.
    walk_triangle(x1, y1, x2, y2, x3, y3, std::numeric_limits<int64_t>::min(),
                  std::numeric_limits<int64_t>::max(),
                  [span, colour](int32_t a, int32_t b, int32_t y) { span(a, b, y, colour); });
}
