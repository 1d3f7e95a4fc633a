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

// Edge slope in 16.16, truncated towards zero, 0 for a flat edge. In int64
// coordinates beyond the field's range give a clamped walk instead of an
// overflow; in int32 (coordinates within +-8191, so dx x 65536 < 2^31) the
// division is the cheaper 32-bit one with the same quotient.
template <class Pos>
inline Pos edge_slope(const Vertex& from, const Vertex& to)
{
    const Pos dy = static_cast<Pos>(to.y) - from.y;
    if (dy == 0)
        return 0;
    return (static_cast<Pos>(to.x) - from.x) * 65536 / dy;
}

inline int32_t edge_column(int64_t position)
{
    // Arithmetic shift: a 16.16 position rounds towards minus infinity.
    const int64_t column = position >> 16;
    return static_cast<int32_t>(std::clamp<int64_t>(column, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

inline int32_t edge_column(int32_t position)
{
    return position >> 16;  // arithmetic in C++20
}

// Rows y to y_last of one edge pair. Pos is int32_t when every coordinate
// lies within +-8191: then a position, the start plus at most |dx| x 65536,
// stays below 2^31 and the cheaper arithmetic gives the same values.
template <class Pos, class Span>
inline void walk_rows(Pos short_pos, Pos short_slope, Pos long_pos, Pos long_slope, int64_t y,
                      int64_t y_last, Span& span)
{
    for (; y <= y_last; y++) {
        span(edge_column(short_pos), edge_column(long_pos), static_cast<int32_t>(y));
        short_pos += short_slope;
        long_pos += long_slope;
    }
}

// The row walk, shared by the public rasteriser and the triangle field.
// Rows from first_row to last_row (clamped to the triangle) are handed to
// span; the edges at a row are the start plus whole steps, so starting late
// gives exactly the positions the full walk would reach.
template <class Pos, class Span>
inline void walk_sorted(const Vertex& t, const Vertex& m, const Vertex& b, int64_t first_row,
                        int64_t last_row, Span& span)
{
    const int64_t long_slope = edge_slope<Pos>(t, b);
    const int64_t first_slope = edge_slope<Pos>(t, m);
    const int64_t second_slope = edge_slope<Pos>(m, b);
    // A flat top starts its short edge at the middle vertex.
    const int64_t short_start = (t.y == m.y ? static_cast<int64_t>(m.x) : t.x) * 65536;
    const int64_t long_start = static_cast<int64_t>(t.x) * 65536;

    const int64_t y_begin = std::max<int64_t>(t.y, first_row);
    const int64_t y_end = std::min<int64_t>(b.y, last_row);
    if (y_begin > y_end)
        return;
    // Rows down to yM use the first short edge; the second takes over after
    // row yM has been drawn.
    const int64_t upper_end = std::min<int64_t>(m.y, y_end);
    if (y_begin <= upper_end)
        walk_rows<Pos>(static_cast<Pos>(short_start + (y_begin - t.y) * first_slope),
                       static_cast<Pos>(first_slope),
                       static_cast<Pos>(long_start + (y_begin - t.y) * long_slope),
                       static_cast<Pos>(long_slope), y_begin, upper_end, span);
    const int64_t lower_begin = std::max<int64_t>(y_begin, static_cast<int64_t>(m.y) + 1);
    if (lower_begin <= y_end)
        walk_rows<Pos>(static_cast<Pos>(short_start + (static_cast<int64_t>(m.y) - t.y) * first_slope +
                                        (lower_begin - m.y) * second_slope),
                       static_cast<Pos>(second_slope),
                       static_cast<Pos>(long_start + (lower_begin - t.y) * long_slope),
                       static_cast<Pos>(long_slope), lower_begin, y_end, span);
}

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

    constexpr int32_t small = 8191;
    auto within = [](int32_t v) { return v >= -small && v <= small; };
    const bool small_coordinates = within(x1) && within(x2) && within(x3) && within(y1) &&
                                   within(y2) && within(y3);
    if (small_coordinates)
        walk_sorted<int32_t>(t, m, b, first_row, last_row, span);
    else
        walk_sorted<int64_t>(t, m, b, first_row, last_row, span);
}

}  // namespace triangle_walk

using triangle_walk::walk_triangle;
