// The spinning triangle field: 800 equilateral triangles, each turning about
// its pivot corner at its own speed, all swelling together, drawn additively
// in an orange whose brightness follows the flash.
#pragma once
#include <cstdint>

struct spin_triangle {
    int32_t x;            // pivot column, fixed after seeding
    int32_t y;            // pivot row
    float angle;          // radians, pivot to second corner; never wrapped
    float spin;           // radians per timer step
    int32_t radius;       // current side length
    int32_t base_radius;  // side length before the swell
};

constexpr int32_t triangle_count = 800;
extern spin_triangle triangle_field[triangle_count];

// Six show_random draws per triangle, in field order.
void seed_triangle_field();
// Turns every triangle by delta steps and sets its side from the swell phase.
void update_triangle_field(int32_t delta, float swell_phase);
// Selects span_add and the frame, then draws every triangle in order.
void draw_triangle_field(uint32_t* frame, float flash);

// draw_triangle_field in two halves, for a frame composed in bands: the first
// walks the triangles and counts, per pixel, how many cover it (false when the
// field is dark and draws nothing); the second adds the field to the given
// rows. Every row must be added once before the next cover.
bool cover_triangle_field(uint32_t* frame, float flash);
void add_triangle_field_rows(uint32_t* frame, int32_t top, int32_t bottom);
// As add_triangle_field_rows onto rows that are all 0, which it need not read:
// the rows are cleared and the field is drawn in one pass.
void put_triangle_field_rows(uint32_t* frame, int32_t top, int32_t bottom);

// The field's colour for a flash value: red 235, green 140, blue 100 scaled
// by the flash, each truncated.
uint32_t field_colour(float flash);
