// walk_triangle: the row walk of the flat-triangle rasteriser, shared by
// draw_flat_triangle and the triangle field. Vertices are sorted by row
// (ties keep their argument order); a 16.16 long edge runs from top to bottom
// and a short edge from top to middle, then middle to bottom. Each row from
// first_row to last_row that the triangle spans is handed to span(short
// column, long column, row); the columns are the edges shifted right by 16.
#pragma once
#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace triangle_walk {

struct Vertex {
    int32_t x, y;
};

// Edge slope in 16.16, truncated towards zero; 64 bits so that coordinates
// beyond the field's range give a clamped walk instead of an overflow.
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

// The row walk, shared by the public rasteriser and the field's additive one.
// Rows from first_row to last_row (clamped to the triangle) are handed to
// span; the edges at a row are the start plus whole steps, so starting late
// gives exactly the positions the full walk would reach.
template <class Span>
inline void walk_triangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                          int64_t first_row, int64_t last_row, Span span)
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
    const int64_t first_slope = edge_slope(t, m);
    const int64_t second_slope = edge_slope(m, b);
    // A flat top starts its short edge at the middle vertex.
    const int64_t short_start = (t.y == m.y ? static_cast<int64_t>(m.x) : t.x) * 65536;

    const int64_t y_begin = std::max<int64_t>(t.y, first_row);
    const int64_t y_end = std::min<int64_t>(b.y, last_row);
    if (y_begin > y_end)
        return;
    int64_t long_pos = static_cast<int64_t>(t.x) * 65536 + (y_begin - t.y) * long_slope;
    // Row yM is drawn with the first short edge; the second takes over after it.
    int64_t short_pos, short_slope;
    if (y_begin <= m.y) {
        short_pos = short_start + (y_begin - t.y) * first_slope;
        short_slope = first_slope;
    } else {
        short_pos = short_start + (m.y - t.y) * first_slope + (y_begin - m.y) * second_slope;
        short_slope = second_slope;
    }
    for (int64_t y = y_begin; y <= y_end; y++) {
        span(edge_column(short_pos), edge_column(long_pos), static_cast<int32_t>(y));
        if (y == m.y)
            short_slope = second_slope;
        short_pos += short_slope;
        long_pos += long_slope;
    }
}

}  // namespace triangle_walk

using triangle_walk::walk_triangle;
