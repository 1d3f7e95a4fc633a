/*
 * Checks the spinning-triangle field against its own rules through the globals it shares with the
 * renderer: the seeding draws from show_random_state, the triangle_field array, and the
 * span_routine and span_target pair that draw_flat_triangle writes through. Seeding is replayed
 * draw by draw with ShowDraws. Colours are checked as packed 0xRRGGBB. Updates are checked for
 * angle and radius. Drawing is compared with a frame built by calling draw_flat_triangle with
 * span_add for each triangle, and GuardedFrame shows that nothing is written outside the frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "raster.h"
#include "show_random.h"
#include "test_support.h"
#include "triangle_field.h"

namespace {

TEST(TriangleField, SeedingTakesSixDrawsPerTriangleInOrder)
{
    // Seed 1 makes the field the same on every run.
    show_random_state = 1;
    seed_triangle_field();
    ShowDraws draws;
    for (int32_t i = 0; i < triangle_count; i++) {
        const spin_triangle& t = triangle_field[i];
        // Each triangle takes six draws in this order. x lands in -100..499 and y in -100..399, so
        // a draw of 700 gives x = 700 % 600 - 100 = 0.
        ASSERT_EQ(t.x, draws.next() % 600 - 100) << i;
        ASSERT_EQ(t.y, draws.next() % 500 - 100) << i;
        ASSERT_EQ(t.angle, static_cast<float>((draws.next() % 62830) * 0.0001)) << i;
        ASSERT_EQ(t.spin, static_cast<float>((draws.next() % 5000) * 0.00001)) << i;
        ASSERT_EQ(t.base_radius, draws.next() % 100) << i;
        ASSERT_EQ(t.radius, draws.next() % 100) << i;
    }
    // The states match only if seeding took exactly six draws per triangle and no more.
    EXPECT_EQ(show_random_state, draws.state);
}

TEST(TriangleField, ColourFollowsTheFlash)
{
    // The expected channels are truncated products of 235, 140 and 100 with the flash. With 0.5,
    // 117.5 becomes 117. With 0.9f, the float product just under 126 becomes 125. Any product
    // below one, and any negative flash, gives black.
    struct {
        float flash;
        uint32_t red, green, blue;
    } const cases[] = {
        {1.0f, 235, 140, 100}, {0.5f, 117, 70, 50}, {0.9f, 211, 125, 89},
        {0.0f, 0, 0, 0},       {0.001f, 0, 0, 0},   {-0.5f, 0, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(field_colour(c.flash), c.red << 16 | c.green << 8 | c.blue) << c.flash;
}

TEST(TriangleField, UpdateTurnsAndSwells)
{
    show_random_state = 1;
    seed_triangle_field();
    triangle_field[0].spin = 0.01f;
    triangle_field[0].angle = 1.0f;
    triangle_field[1].base_radius = 99;
    // With three ticks and phase 0, the angle grows by three times spin. The sum is done in double
    // and then rounded to float. Every radius falls back to its base.
    update_triangle_field(3, 0.0f);
    EXPECT_EQ(triangle_field[0].angle, static_cast<float>(1.0 + 3 * static_cast<double>(0.01f)));
    for (const spin_triangle& t : triangle_field)
        ASSERT_EQ(t.radius, t.base_radius);
    update_triangle_field(1, static_cast<float>(std::numbers::pi / 2));
    // This fits base × (1 + 0.7 × sine of the phase), truncated: 99 × 1.7 = 168.3 gives 168.
    EXPECT_EQ(triangle_field[1].radius, 168);
    update_triangle_field(1, static_cast<float>(-std::numbers::pi / 2));
    EXPECT_EQ(triangle_field[1].radius, 29);  // 99 x 0.3
}

// One visible triangle among 799 that cannot show: the field must draw it
// with its corners truncated from the pivot and add its colour, nothing else.
TEST(TriangleField, DrawsEachTriangleAdditivelyFromItsPivot)
{
    show_random_state = 1;
    seed_triangle_field();
    // A zero radius folds every other triangle to its pivot, so only the four set below can show.
    for (spin_triangle& t : triangle_field) {
        t.radius = 0;
    }
    // With radius 99 from x = -100, every corner stays at a negative x.
    triangle_field[0] = {-100, 150, 0.0f, 0.0f, 99, 99};  // beyond the left edge
    triangle_field[1] = {200, 150, 0.0f, 0.0f, 20, 20};   // corners (220, 150), (210, 167)
    triangle_field[2] = {300, 100, 3.0f, 0.0f, 30, 30};
    triangle_field[3] = {200, 150, 0.0f, 0.0f, 20, 20};   // the same again: adds twice

    GuardedFrame frame, want;
    // The same preset pixel lies inside the doubled triangle, so both frames must treat an add
    // onto full white alike.
    frame.at(210, 155) = 0x00FFFFFFu;
    want.at(210, 155) = 0x00FFFFFFu;
    const uint32_t colour = field_colour(0.5f);
    span_target = want.pixels();
    span_routine = span_add;
    draw_flat_triangle(200, 150, 220, 150, 210, 167, colour);
    draw_flat_triangle(200, 150, 220, 150, 210, 167, colour);
    draw_flat_triangle(300, 100, static_cast<int32_t>(300 + 30 * std::cos(3.0)),
                       static_cast<int32_t>(100 + 30 * std::sin(3.0)),
                       static_cast<int32_t>(300 + 30 * std::cos(3.0 + 1.0471975511965976)),
                       static_cast<int32_t>(100 + 30 * std::sin(3.0 + 1.0471975511965976)), colour);

    // The globals are set to other values first, to prove the field selects span_add and its
    // target by itself.
    span_routine = span_fill;
    span_target = nullptr;
    const uint32_t state = show_random_state;
    draw_triangle_field(frame.pixels(), 0.5f);
    EXPECT_EQ(span_routine, span_add);
    EXPECT_EQ(span_target, frame.pixels());
    // Drawing must not take any random draws.
    EXPECT_EQ(show_random_state, state);
    EXPECT_EQ(frame.copy(), want.copy());
    // This pixel starts at zero and is covered twice. 2 × (117, 70, 50) fits in each channel
    // without carry, so the result is exactly twice the colour.
    EXPECT_EQ(frame.at(210, 160), 2 * colour);
    EXPECT_TRUE(frame.guards_intact());

    // A dark field changes nothing but still selects the additive span.
    span_routine = span_fill;
    // A flash of 0 gives a colour of zero, so adding it leaves the frame unchanged.
    draw_triangle_field(frame.pixels(), 0.0f);
    EXPECT_EQ(span_routine, span_add);
    EXPECT_EQ(frame.copy(), want.copy());
}

// The whole seeded field, swollen to its largest, over a noisy frame: the
// same pixels as adding every triangle span by span, at flashes that saturate
// at once, slowly, or in one lane of 1 only; and nothing outside the frame.
TEST(TriangleField, WholeFieldMatchesTriangleByTriangleAdding)
{
    show_random_state = 1;
    seed_triangle_field();
    // A phase of π/2 swells every radius to its largest, about 1.7 times its base.
    update_triangle_field(1, static_cast<float>(std::numbers::pi / 2));
    for (float flash_value : {1.0f, 0.3f, 0.02f, 0.005f}) {
        GuardedFrame frame, want;
        // The same noise seed in both frames makes any difference come from the drawing alone.
        frame.randomise(17);
        want.randomise(17);
        span_target = want.pixels();
        span_routine = span_add;
        const uint32_t colour = field_colour(flash_value);
        for (const spin_triangle& t : triangle_field) {
            // The corners are worked out in double from the float fields. The third corner uses
            // the angle plus a fixed offset, then each coordinate is truncated to int as the field
            // does.
            const double a = t.angle, r = t.radius, b = a + 1.0471975511965976;
            draw_flat_triangle(t.x, t.y, static_cast<int32_t>(t.x + r * std::cos(a)),
                               static_cast<int32_t>(t.y + r * std::sin(a)),
                               static_cast<int32_t>(t.x + r * std::cos(b)),
                               static_cast<int32_t>(t.y + r * std::sin(b)), colour);
        }
        draw_triangle_field(frame.pixels(), flash_value);
        EXPECT_TRUE(frame.guards_intact());
        EXPECT_EQ(frame.copy(), want.copy()) << "flash " << flash_value;
        // A second frame starts from clean counts.
        GuardedFrame again;
        // This catches state kept from the previous call: a fresh frame must come out the same.
        again.randomise(17);
        draw_triangle_field(again.pixels(), flash_value);
        EXPECT_EQ(again.copy(), want.copy()) << "second frame, flash " << flash_value;
    }
}

}  // namespace
