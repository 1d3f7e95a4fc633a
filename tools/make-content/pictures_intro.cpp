// Painters of the intro and of the pictures that instrument 7 picks: the
// plim cards (blended at half strength, one word each, stepped by the lead),
// the img panels under the tear, zh, stupid, scrubs (added) and sub1 (subtracted).
#include <algorithm>
#include <cmath>
#include <string>

#include "pictures.h"
#include "text.h"

namespace {

const float pi = 3.14159265f;

}  // namespace

// Six plasma cards; read in order they say "all of this is pure math".
void paint_plim(Canvas& c, int step)
{
    static const char* const words[6] = {"all", "of", "this", "is", "pure", "math"};
    float t = float(step) * 0.9f;
    float hue0 = float(step) / 6.0f;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            float fx = float(x), fy = float(y);
            float v = std::sin(fx * 0.031f + t) + std::sin(fy * 0.043f - t * 1.3f) +
                      std::sin((fx + fy) * 0.021f + t * 0.7f) +
                      std::sin(std::hypot(fx - 200 - 60 * std::sin(t), fy - 125) * 0.05f);
            float k = v * 0.125f + 0.5f;
            at(c, x, y) = hsv(hue0 + k * 0.35f, 0.8f, 0.5f + 0.5f * k);
        }
    TextMask word = render_text(FONT_BOLD, 120, words[step]);
    int left = 200 - word.width / 2, top = 125 - word.height / 2;
    TextMask shadow = blurred(word, 4);
    draw_mask(c, shadow, left - 12 + 6, top - 12 + 8, 0.8f, [](int, int) { return Rgb{}; });
    draw_mask(c, word, left, top, 1.0f, [&](int, int y) {
        return mix(Rgb{255, 255, 255}, hsv(hue0 + 0.5f, 0.3f, 1.0f), float(y - top) / float(word.height));
    });
    vignette(c, 0.5f);
}

// Eight panels on black, each a different classic effect in its own colour.
void paint_img(Canvas& c, int step)
{
    const float cx = c.width * 0.5f, cy = c.height * 0.5f;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            float r = std::hypot(dx, dy), a = std::atan2(dy, dx);
            Rgb p;
            switch (step) {
            case 0: {  // tunnel: checkered walls receding into the dark
                float u = 900.0f / (r + 8.0f), v = a / pi * 8.0f;
                bool check = (int(std::floor(u * 0.5f)) + int(std::floor(v + 8))) & 1;
                float fog = clamp01(r / 130.0f);
                p = Rgb{40, 90, 255} * (fog * (check ? 0.75f : 0.2f));
                break;
            }
            case 1: {  // two sets of rings interfering
                float d1 = std::hypot(dx + 45, dy - 20), d2 = std::hypot(dx - 50, dy + 25);
                float m = std::sin(d1 * 0.32f) * std::sin(d2 * 0.32f);
                p = Rgb{255, 40, 200} * (smoothstep(0.1f, 0.6f, m) * clamp01(1.2f - r / 160.0f));
                break;
            }
            case 2: {  // a sun with rays
                float core = std::exp(-r / 22.0f);
                float rays = std::pow(0.5f + 0.5f * std::cos(a * 12.0f), 10.0f) * std::exp(-r / 70.0f);
                p = Rgb{255, 170, 50} * (core * 1.3f + rays * 0.8f) + Rgb{255, 80, 20} * (std::exp(-r / 60.0f) * 0.4f);
                break;
            }
            case 3: {  // neon floor to the horizon under a striped sun
                const float horizon = 120.0f;
                if (y > horizon) {
                    // Grid lines one pixel wide on screen whatever their distance.
                    float below = y + 0.5f - horizon;
                    float z = 40.0f / below;
                    float u = dx * z * 0.06f, du = z * 0.06f;
                    float w = z * 0.8f, dw = z * z * 0.02f;
                    float lu = std::fabs(u - std::round(u)) / du, lw = std::fabs(w - std::round(w)) / dw;
                    float line = std::max(clamp01(1.2f - lu), clamp01(1.2f - lw));
                    p = Rgb{40, 230, 255} * (line * clamp01(below / 90.0f));
                } else {
                    float sr = std::hypot(dx, y + 0.5f - horizon);
                    bool stripe = y > 75 && int(y) % 9 < (y - 75) / 8;
                    if (sr < 70 && !stripe) p = mix(Rgb{255, 230, 60}, Rgb{255, 40, 140}, (y - 50.0f) / 70.0f);
                    if (hash01(x, y) > 0.996f) p = Rgb{200, 200, 255};
                }
                break;
            }
            case 4: break;  // figures drawn below
            case 5: {       // a spiral with three arms
                float arm = std::pow(0.5f + 0.5f * std::cos(a * 3.0f - std::log(r + 1.0f) * 6.0f), 6.0f);
                p = Rgb{255, 220, 40} * (arm * clamp01(r / 30.0f) * clamp01(1.3f - r / 150.0f));
                break;
            }
            case 6: {  // a honeycomb that glows at its centre
                float s = 22.0f;
                float qx = (dx * 0.57735f * 2.0f) / s, qy = (dy - dx * 0.57735f * 0.0f) / s;
                float hx = qx, hy = qy + qx * 0.5f;
                float fx = hx - std::floor(hx), fy = hy - std::floor(hy);
                float edge = std::min({fx, 1 - fx, fy, 1 - fy, std::fabs(fx - fy)});
                p = Rgb{40, 255, 200} * (smoothstep(0.08f, 0.0f, edge) * std::exp(-r / 90.0f));
                break;
            }
            default: break;  // vortex drawn below
            }
            at(c, x, y) = p;
        }
    if (step == 4) {  // Lissajous figures, three in a family, glowing
        for (int f = 0; f < 3; ++f) {
            const int n = 1200;
            float px[n], py[n];
            for (int i = 0; i < n; ++i) {
                float t = 2 * pi * i / n;
                px[i] = cx + 120 * std::sin(3 * t + f * 0.5f);
                py[i] = cy + 100 * std::sin(2 * t + f * 0.3f);
            }
            Rgb colour = f == 1 ? Rgb{120, 255, 90} : Rgb{30, 160, 60};
            add_glow(c, colour * 0.9f, 2.5f, [&](float x, float y) {
                float best = 1e9f;
                for (int i = 0; i < n; ++i) {
                    float ddx = x - px[i], ddy = y - py[i];
                    best = std::min(best, ddx * ddx + ddy * ddy);
                }
                return std::sqrt(best) - 0.8f;
            });
        }
    }
    if (step == 7) {  // a vortex of turning squares
        for (int i = 0; i < 14; ++i) {
            float half = 110.0f * std::pow(0.84f, float(i));
            float angle = i * 0.17f;
            Rgb colour = hsv(0.75f + i * 0.015f, 0.8f, 1.0f) * (0.35f + 0.05f * i);
            add_glow(c, colour, 2.0f, [&](float x, float y) {
                return std::fabs(sd_box(x, y, cx, cy, half, half, angle)) - 0.7f;
            });
        }
    }
}

// A ten-band level meter in dim blocks; the show adds it three times over.
void paint_zh(Canvas& c, int)
{
    static const int levels[10] = {17, 22, 14, 19, 11, 15, 8, 12, 6, 9};
    for (int band = 0; band < 10; ++band) {
        int x0 = 8 + band * 19;
        for (int block = 0; block < levels[band]; ++block) {
            int y1 = 290 - block * 12, y0 = y1 - 9;
            float h = float(block) / 22.0f;
            Rgb colour = h < 0.5f ? mix(Rgb{10, 40, 6}, Rgb{36, 40, 0}, h * 2) : mix(Rgb{36, 40, 0}, Rgb{50, 6, 0}, h * 2 - 1);
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x0 + 15; ++x) at(c, x, y) = colour;
        }
        int peak = 290 - (levels[band] + 1) * 12;
        for (int y = peak - 9; y < peak - 6; ++y)
            for (int x = x0; x < x0 + 15; ++x) at(c, x, y) = Rgb{45, 45, 45};
    }
}

// A loud striped word on black.
void paint_stupid(Canvas& c, int)
{
    TextMask word = render_text(FONT_BOLD, 80, "LOUDER");
    int left = 200 - word.width / 2, top = 125 - word.height / 2;
    add_mask(c, blurred(word, 6), left - 18, top - 18, Rgb{120, 10, 60});
    draw_mask(c, word, left, top, 1.0f, [](int, int y) {
        return (y / 6) % 2 ? Rgb{255, 60, 150} : Rgb{255, 150, 40};
    });
    for (int x = 20; x < 380; ++x) {
        at(c, x, 22) = at(c, x, 228) = Rgb{200, 40, 120};
        at(c, x, 26) = at(c, x, 224) = Rgb{90, 20, 60};
    }
}

// A dim halftone screen whose dots swell along a diagonal wave.
void paint_scrubs(Canvas& c, int)
{
    const int cell = 12;
    for (int gy = 0; gy < c.height / cell; ++gy)
        for (int gx = 0; gx < c.width / cell + 1; ++gx) {
            float cx = gx * cell + 6.0f, cy = gy * cell + 6.0f;
            float r = 1.0f + 4.5f * (0.5f + 0.5f * std::sin((cx + cy) * 0.025f));
            Rgb colour = mix(Rgb{0, 90, 70}, Rgb{30, 40, 100}, cy / 300.0f);
            fill_shape(c, int(cx - 7), int(cy - 7), int(cx + 8), int(cy + 8), colour, 1.0f,
                       [&](float x, float y) { return sd_circle(x, y, cx, cy, r); });
        }
}

// Bright where the frame is to darken: the corners, and cyan bands that leave a red cast.
void paint_sub1(Canvas& c, int)
{
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            float dx = (x - 200) / 200.0f, dy = (y - 150) / 150.0f;
            float edge = smoothstep(0.5f, 1.3f, std::sqrt(dx * dx + dy * dy));
            float band = (y / 10) % 3 == 0 ? 1.0f : 0.0f;
            at(c, x, y) = Rgb{230, 230, 230} * edge + Rgb{0, 110, 130} * band;
        }
}
