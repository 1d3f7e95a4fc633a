#include "triangle_field.h"

#include <algorithm>
#include <cmath>

#include "blit.h"
#include "pixel_rows.h"
#include "raster.h"
#include "triangle_walk.h"
#include "show_random.h"

spin_triangle triangle_field[triangle_count];

// The order in which drawing visits the triangles: by pivot row, so that
// neighbouring triangles count into the same rows while they are in the
// cache. Counting is commutative, so any order gives the same picture; a
// record moved by hand after seeding is merely visited out of place.
namespace {
int16_t draw_order[triangle_count];
bool draw_order_set = false;
}  // namespace

namespace {

constexpr double third_turn = 1.0471975511965976;  // pi / 3

// A pivot plus a rotated offset, truncated towards zero. The field's values
// always fit; a record set by hand to something absurd still gives a corner.
inline int32_t corner(int32_t pivot, double offset)
{
    const double v = static_cast<double>(pivot) + offset;
    if (!(v > -2147483648.0 && v < 2147483648.0))
        return pivot;
    return static_cast<int32_t>(v);
}

}  // namespace

void seed_triangle_field()
{
    for (spin_triangle& t : triangle_field) {
        t.x = show_random() % 600 - 100;
        t.y = show_random() % 500 - 100;
        t.angle = static_cast<float>((show_random() % 62830) * 0.0001);
        t.spin = static_cast<float>((show_random() % 5000) * 0.00001);
        t.base_radius = show_random() % 100;
        t.radius = show_random() % 100;
    }
    for (int32_t i = 0; i < triangle_count; i++)
        draw_order[i] = static_cast<int16_t>(i);
    std::stable_sort(draw_order, draw_order + triangle_count,
                     [](int16_t a, int16_t b) { return triangle_field[a].y < triangle_field[b].y; });
    draw_order_set = true;
}

void update_triangle_field(int32_t delta, float swell_phase)
{
    const double k = 1.0 + 0.7 * std::sin(static_cast<double>(swell_phase));
    for (spin_triangle& t : triangle_field) {
        t.angle = static_cast<float>(static_cast<double>(t.angle) +
                                     static_cast<double>(delta) * static_cast<double>(t.spin));
        t.radius = static_cast<int32_t>(t.base_radius * k);
    }
}

uint32_t field_colour(float flash)
{
    // The flash only ever lies in 0..1; clamping keeps a stray value from
    // spilling one channel into the next.
    double f = static_cast<double>(flash);
    if (!(f > 0.0))
        return 0;
    if (f > 1.0)
        f = 1.0;
    const uint32_t red = static_cast<uint32_t>(f * 235.0);
    const uint32_t green = static_cast<uint32_t>(f * 140.0);
    const uint32_t blue = static_cast<uint32_t>(f * 100.0);
    return red * 65536 + green * 256 + blue;
}

// Drawing by coverage. Every triangle adds the same colour c with per-lane
// saturation, and saturating adds of non-negative values compose: adding c
// n times to a lane d leaves min(d + n * c, 255), which is one saturating add
// of min(n * c, 255). So instead of adding c span by span, the field counts
// how many spans cover each pixel and adds colour_for_count[n] once.
//
// The count is kept as a difference row: a span [left, right) puts +1 at left
// and -1 at right, and a running sum along the row gives n. The spans are
// clipped exactly as span_add clips them, so right <= 399 and every entry
// lies within the row. The field covers nearly every row from end to end, so
// rather than tracking where each row's spans lie, the rows between the
// topmost and bottommost triangle are marked and summed whole; summing a row
// clears its counts, leaving it zero for the next frame.
namespace {

int16_t coverage[frame_height][frame_width];  // counts up to 800 fit
bool row_counted[frame_height];  // may hold counts not yet summed
uint32_t colour_for_count[triangle_count + 1];

// Forgets counts that a previous cover left unused, so that a count never
// exceeds triangle_count and colour_for_count is never read out of range.
void reset_rows()
{
    for (int32_t y = 0; y < frame_height; y++) {
        if (row_counted[y])
            std::fill(coverage[y], coverage[y] + frame_width, int16_t{0});
        row_counted[y] = false;
    }
}

void build_colour_for_count(uint32_t colour)
{
    // Lane values times at most 800 stay far below 2^32.
    for (uint32_t n = 0; n <= triangle_count; n++) {
        uint32_t sum = 0;
        for (int shift = 0; shift < 32; shift += 8)
            sum |= std::min<uint32_t>(((colour >> shift) & 0xFF) * n, 255) << shift;
        colour_for_count[n] = sum;
    }
}

// span_add's clipping; rows are already within 0..299.
inline void cover_span(int32_t a, int32_t b, int32_t y)
{
    int32_t left = std::min(a, b), right = std::max(a, b);
    if (left > frame_width - 1 || right < 0)
        return;
    left = std::max(left, 0);
    right = std::min(right, frame_width - 1);
    if (right <= left)
        return;
    coverage[y][left]++;
    coverage[y][right]--;
}

}  // namespace

bool cover_triangle_field(uint32_t* frame, float flash)
{
    const uint32_t colour = field_colour(flash);
    span_routine = span_add;
    span_target = frame;
    // Adding 0 changes no pixel, and drawing takes no random draws, so a dark
    // field need not be walked at all.
    if (colour == 0 || !frame)
        return false;
    reset_rows();
    build_colour_for_count(colour);
    if (!draw_order_set) {
        for (int32_t i = 0; i < triangle_count; i++)
            draw_order[i] = static_cast<int16_t>(i);
        draw_order_set = true;
    }
    // Rows first_row..last_row may receive counts.
    int64_t first_row = frame_height, last_row = -1;
    for (int16_t index : draw_order) {
        const spin_triangle& t = triangle_field[index];
        // Every corner lies within radius of the pivot, and every walked
        // column between the corners' columns; a triangle wholly beyond one
        // side of the frame covers nothing and needs no sines.
        const int64_t reach = t.radius < 0 ? -static_cast<int64_t>(t.radius) : t.radius;
        if (t.x + reach < 0 || t.x - reach > frame_width - 1 || t.y + reach < 0 ||
            t.y - reach > frame_height - 1)
            continue;
        const double a = static_cast<double>(t.angle);
        const double r = static_cast<double>(t.radius);
        const double b = a + third_turn;
        first_row = std::min(first_row, t.y - reach);
        last_row = std::max(last_row, t.y + reach);
        walk_triangle(t.x, t.y, corner(t.x, r * std::cos(a)), corner(t.y, r * std::sin(a)),
                      corner(t.x, r * std::cos(b)), corner(t.y, r * std::sin(b)), 0,
                      frame_height - 1,
                      [](int32_t x0, int32_t x1, int32_t y) { cover_span(x0, x1, y); });
    }
    for (int64_t y = std::max<int64_t>(first_row, 0); y <= std::min<int64_t>(last_row, frame_height - 1); y++)
        row_counted[y] = true;
    return true;
}

void add_triangle_field_rows(uint32_t* frame, int32_t top, int32_t bottom)
{
    top = std::max(top, 0);
    bottom = std::min(bottom, frame_height);
    for (int32_t y = top; y < bottom; y++) {
        if (!row_counted[y])
            continue;
        pixel_rows.add_counts(frame + y * frame_width, coverage[y], frame_width, colour_for_count);
        row_counted[y] = false;
    }
}

void put_triangle_field_rows(uint32_t* frame, int32_t top, int32_t bottom)
{
    // Adding to a cleared pixel stores the colour itself, so the rows are
    // written once instead of cleared and then added to.
    top = std::max(top, 0);
    bottom = std::min(bottom, frame_height);
    for (int32_t y = top; y < bottom; y++) {
        uint32_t* row = frame + y * frame_width;
        if (!row_counted[y]) {
            std::fill(row, row + frame_width, 0u);
            continue;
        }
        pixel_rows.put_counts(row, coverage[y], frame_width, colour_for_count);
        row_counted[y] = false;
    }
}

void draw_triangle_field(uint32_t* frame, float flash)
{
    if (cover_triangle_field(frame, flash))
        add_triangle_field_rows(frame, 0, frame_height);
}
