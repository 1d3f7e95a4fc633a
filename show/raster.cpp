#include "raster.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "blit.h"
#include "pixel_rows.h"

SpanRoutine* span_routine = span_fill;
uint32_t* span_target = nullptr;

namespace {

// Clips a span to its row of the frame; false when nothing is left. On true,
// [left, right) lies within columns 0..398 of a row 0..299.
inline bool clip_span(int32_t x0, int32_t x1, int32_t y, int32_t& left, int32_t& right)
{
    if (x0 == x1 || y < 0 || y >= frame_height || !span_target)
        return false;
    left = std::min(x0, x1);
    right = std::max(x0, x1);
    if (left > frame_width - 1 || right < 0)
        return false;
    left = std::max(left, 0);
    right = std::min(right, frame_width - 1);
    return right > left;
}

struct Vertex {
    int32_t x, y;
};

// Edge slope in 16.16; computed in 64 bits so that coordinates beyond the
// field's range give a clamped walk instead of an overflow.
inline int64_t edge_slope(const Vertex& from, const Vertex& to)
{
    const int64_t dy = static_cast<int64_t>(to.y) - from.y;
    if (dy == 0)
        return 0;
    return (static_cast<int64_t>(to.x) - from.x) * 65536 / dy;
}

inline int32_t edge_column(int64_t position)
{
    // Arithmetic shift: a 16.16 position rounds towards minus infinity.
    const int64_t column = position >> 16;
    return static_cast<int32_t>(std::clamp<int64_t>(column, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

void span_fill(int32_t x0, int32_t x1, int32_t y, uint32_t colour)
{
    int32_t left, right;
    if (!clip_span(x0, x1, y, left, right))
        return;
    std::fill(span_target + y * frame_width + left, span_target + y * frame_width + right, colour);
}

void span_add(int32_t x0, int32_t x1, int32_t y, uint32_t colour)
{
    int32_t left, right;
    if (!clip_span(x0, x1, y, left, right))
        return;
    pixel_rows.add_colour(span_target + y * frame_width + left, colour, right - left);
}

void draw_flat_triangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                        uint32_t colour)
{
    // Three compare-and-swaps on whole vertices; ties never swap, so tied
    // vertices keep their argument order.
    Vertex t{x1, y1}, m{x2, y2}, b{x3, y3};
    if (t.y > m.y)
        std::swap(t, m);
    if (t.y > b.y)
        std::swap(t, b);
    if (m.y > b.y)
        std::swap(m, b);

    const int64_t long_slope = edge_slope(t, b);
    const int64_t second_slope = edge_slope(m, b);
    int64_t short_slope = edge_slope(t, m);
    int64_t long_pos = static_cast<int64_t>(t.x) * 65536;
    int64_t short_pos = (t.y == m.y ? static_cast<int64_t>(m.x) : static_cast<int64_t>(t.x)) * 65536;

    SpanRoutine* const span = span_routine;
    for (int64_t y = t.y; y <= b.y; y++) {
        span(edge_column(short_pos), edge_column(long_pos), static_cast<int32_t>(y), colour);
        // Row yM is drawn with the first short edge; the second takes over after it.
        if (y == m.y)
            short_slope = second_slope;
        short_pos += short_slope;
        long_pos += long_slope;
    }
}
