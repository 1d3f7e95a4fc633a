#include "triangle_field.h"

#include <cmath>

#include "raster.h"
#include "show_random.h"

spin_triangle triangle_field[triangle_count];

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

void draw_triangle_field(uint32_t* frame, float flash)
{
    const uint32_t colour = field_colour(flash);
    span_routine = span_add;
    span_target = frame;
    // Adding 0 changes no pixel, and drawing takes no random draws, so a dark
    // field need not be walked at all.
    if (colour == 0)
        return;
    for (const spin_triangle& t : triangle_field) {
        const double a = static_cast<double>(t.angle);
        const double r = static_cast<double>(t.radius);
        const double b = a + third_turn;
        draw_flat_triangle(t.x, t.y, corner(t.x, r * std::cos(a)), corner(t.y, r * std::sin(a)),
                           corner(t.x, r * std::cos(b)), corner(t.y, r * std::sin(b)), colour);
    }
}
