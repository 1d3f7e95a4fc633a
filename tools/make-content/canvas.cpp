/*
 * Holds the out-of-line helpers for the float canvas. Pixels are stored row by row at y × width +
 * x. There are colour generators that give 0..255 channels, signed distance functions that are
 * negative inside a shape, and whole-canvas darkening passes. Channels are left unclamped until
 * to_rgb8 rounds and clamps them into 8-bit RGB triples.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>

Canvas make_canvas(int width, int height, Rgb fill)
{
    Canvas c;
    c.width = width;
    c.height = height;
    // The size_t product keeps large widths and heights from overflowing int.
    c.px.assign(size_t(width) * size_t(height), fill);
    return c;
}

// x must be in 0..width-1 and y in 0..height-1; the index is not range-checked.
Rgb& at(Canvas& c, int x, int y) { return c.px[size_t(y) * size_t(c.width) + size_t(x)]; }

float clamp01(float x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }

float smoothstep(float e0, float e1, float x)
{
    float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

Rgb hsv(float hue, float sat, float val)
{
    // Wraps the hue to 0..1 and scales it to sextants. For hue 1.25, h = 1.5, i = 1 and f = 0.5.
    float h = (hue - std::floor(hue)) * 6.0f;
    // The % 6 maps an h that rounds up to exactly 6.0 back to sextant 0.
    int i = int(h) % 6;
    float f = h - std::floor(h);
    float p = val * (1 - sat), q = val * (1 - sat * f), t = val * (1 - sat * (1 - f));
    Rgb c;
    switch (i) {
    case 0: c = {val, t, p}; break;
    case 1: c = {q, val, p}; break;
    case 2: c = {p, val, t}; break;
    case 3: c = {p, q, val}; break;
    case 4: c = {t, p, val}; break;
    default: c = {val, p, q}; break;
    }
    return c * 255.0f;
}

Rgb cosine_palette(float t, Rgb a, Rgb b, Rgb freq, Rgb phase)
{
    const float tau = 6.2831853f;
    return Rgb{a.r + b.r * std::cos(tau * (freq.r * t + phase.r)),
               a.g + b.g * std::cos(tau * (freq.g * t + phase.g)),
               a.b + b.b * std::cos(tau * (freq.b * t + phase.b))} *
           255.0f;
}

float sd_circle(float x, float y, float cx, float cy, float r) { return std::hypot(x - cx, y - cy) - r; }

float sd_ring(float x, float y, float cx, float cy, float r, float half_thickness)
{
    return std::fabs(std::hypot(x - cx, y - cy) - r) - half_thickness;
}

float sd_segment(float x, float y, float ax, float ay, float bx, float by, float half_thickness)
{
    float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    float len2 = dx * dx + dy * dy;
    // A zero-length segment clamps t to 0, so the shape becomes a disc around a.
    float t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0f, 1.0f) : 0.0f;
    return std::hypot(px - dx * t, py - dy * t) - half_thickness;
}

float sd_box(float x, float y, float cx, float cy, float half_w, float half_h, float angle)
{
    float s = std::sin(angle), co = std::cos(angle);
    // Rotates the point by -angle into the box's own axes.
    float lx = (x - cx) * co + (y - cy) * s;
    float ly = -(x - cx) * s + (y - cy) * co;
    float qx = std::fabs(lx) - half_w, qy = std::fabs(ly) - half_h;
    float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    // Inside the box, outside is 0 and the max is negative, giving minus the distance to the
    // nearest side.
    return outside + std::min(std::max(qx, qy), 0.0f);
}

float sd_ellipse_approx(float x, float y, float cx, float cy, float rx, float ry)
{
    // Scaled circle distance: exact on the axes, close enough for soft edges elsewhere.
    float nx = (x - cx) / rx, ny = (y - cy) / ry;
    // Multiplying by the smaller radius keeps the scale near pixels. With rx = 4, ry = 2 and the
    // point (cx, cy+2), ny = 1 and the distance is 0.
    return (std::sqrt(nx * nx + ny * ny) - 1.0f) * std::min(rx, ry);
}

float sd_polygon(float x, float y, float cx, float cy, float radius, int corners, float angle)
{
    const float pi = 3.14159265f;
    float a = std::atan2(y - cy, x - cx) - angle;
    float sector = 2 * pi / float(corners);
    // Folds the angle into the corner sector around the nearest edge normal, within ±half a
    // sector.
    float local = a - sector * std::floor(a / sector + 0.5f);
    float apothem = radius * std::cos(pi / float(corners));
    // The distance along that normal minus the apothem: for 4 corners and radius 10, an edge lies
    // 7.07 from the centre.
    return std::hypot(x - cx, y - cy) * std::cos(local) - apothem;
}

void vignette(Canvas& c, float strength)
{
    float cx = c.width * 0.5f, cy = c.height * 0.5f;
    // The squared distance from the centre to a corner, so the darkening reaches about strength at
    // the corners.
    float norm = cx * cx + cy * cy;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            float k = 1.0f - strength * (dx * dx + dy * dy) / norm;
            // The clamp keeps a strength above 1 from turning pixels negative.
            at(c, x, y) = at(c, x, y) * std::max(k, 0.0f);
        }
}

void scanlines(Canvas& c, float keep)
{
    // Starts at row 1, so only the odd rows are scaled by keep.
    for (int y = 1; y < c.height; y += 2)
        for (int x = 0; x < c.width; ++x) at(c, x, y) = at(c, x, y) * keep;
}

std::vector<uint8_t> to_rgb8(const Canvas& c)
{
    std::vector<uint8_t> out(c.px.size() * 3);
    // Adds 0.5 and truncates to round: 254.6 gives 255, while -3 and 300 clamp to 0 and 255.
    auto q = [](float v) { return uint8_t(std::clamp(v + 0.5f, 0.0f, 255.0f)); };
    for (size_t i = 0; i < c.px.size(); ++i) {
        out[3 * i] = q(c.px[i].r);
        out[3 * i + 1] = q(c.px[i].g);
        out[3 * i + 2] = q(c.px[i].b);
    }
    return out;
}
