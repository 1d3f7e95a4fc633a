// canvas: a floating-point RGB picture to paint on, with the few drawing
// operations the painters share: per-pixel shading, anti-aliased shapes by
// distance, glow, and conversion to 8-bit RGB rows for the JPEG writer.
// Channel values run from 0 to 255 and are clamped only on conversion, so
// layers may be summed freely while painting.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

struct Rgb {
    float r = 0, g = 0, b = 0;
};

inline Rgb operator*(Rgb c, float k) { return {c.r * k, c.g * k, c.b * k}; }
inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb mix(Rgb a, Rgb b, float t) { return a * (1 - t) + b * t; }

struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<Rgb> px;
};

Canvas make_canvas(int width, int height, Rgb fill = {});
Rgb& at(Canvas& c, int x, int y);

// Colour from hue (turns, wraps), saturation and value (0..1), scaled to 0..255.
Rgb hsv(float hue, float sat, float val);
// A smooth cyclic palette: a + b * cos(2 pi (freq * t + phase)) per channel, scaled to 0..255.
Rgb cosine_palette(float t, Rgb a, Rgb b, Rgb freq, Rgb phase);

float smoothstep(float e0, float e1, float x);
float clamp01(float x);

// Coverage of a shape at distance d from its edge (negative inside), about one pixel wide.
inline float coverage(float d) { return clamp01(0.5f - d); }

// Blends colour over every pixel where the shape covers it; the shape is a
// signed distance function evaluated at pixel centres within the box.
template <typename Sdf>
void fill_shape(Canvas& c, int x0, int y0, int x1, int y1, Rgb colour, float opacity, Sdf sdf)
{
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > c.width) x1 = c.width;
    if (y1 > c.height) y1 = c.height;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            float a = coverage(sdf(x + 0.5f, y + 0.5f)) * opacity;
            if (a > 0) {
                Rgb& p = c.px[y * c.width + x];
                p = mix(p, colour, a);
            }
        }
}

// Adds a halo that falls off as exp(-d / radius) outside the shape and is full inside.
template <typename Sdf>
void add_glow(Canvas& c, Rgb colour, float radius, Sdf sdf)
{
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            float d = sdf(x + 0.5f, y + 0.5f);
            float k = d <= 0 ? 1.0f : std::exp(-d / radius);
            if (k > 0.002f) c.px[y * c.width + x] = c.px[y * c.width + x] + colour * k;
        }
}

// Signed distances of the shapes the painters use.
float sd_circle(float x, float y, float cx, float cy, float r);
float sd_ring(float x, float y, float cx, float cy, float r, float half_thickness);
float sd_segment(float x, float y, float ax, float ay, float bx, float by, float half_thickness);
float sd_box(float x, float y, float cx, float cy, float half_w, float half_h, float angle);
float sd_ellipse_approx(float x, float y, float cx, float cy, float rx, float ry);
// Regular polygon with the given number of corners, circumradius and rotation.
float sd_polygon(float x, float y, float cx, float cy, float radius, int corners, float angle);

// Multiplies every pixel by 1 - strength * (distance from the centre)^2, normalised to the corners.
void vignette(Canvas& c, float strength);
// Darkens every other row, as on an old screen.
void scanlines(Canvas& c, float keep);

// 8-bit RGB rows, clamped and rounded.
std::vector<uint8_t> to_rgb8(const Canvas& c);
