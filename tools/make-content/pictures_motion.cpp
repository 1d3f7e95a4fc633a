// Painters of the three short animations the show steps through frame by
// frame: frame (nested neon frames zooming, played 1 2 3 4 3 2), vid (a
// camcorder view, played 1 1 2 2 3 3 2 2) and neo (a breathing tunnel, played
// 1..8 and back). Consecutive steps differ by a small, even amount of motion.
#include <cmath>
#include <cstdio>

#include "pictures.h"
#include "text.h"

namespace {

const float pi = 3.14159265f;

}  // namespace

void paint_frame(Canvas& c, int step)
{
    const float cx = 200, cy = 150;
    float phase = float(step) / 4.0f;
    for (int i = 7; i >= 0; --i) {
        float depth = float(i) + phase;  // 0 is nearest
        float scale = std::pow(0.72f, depth);
        float half_w = 190 * scale, half_h = 140 * scale;
        float angle = depth * 0.09f;
        float fade = clamp01(1.2f - depth / 8.0f);
        Rgb colour = hsv(0.55f + depth * 0.06f, 0.85f, 1.0f) * (0.8f * fade);
        add_glow(c, colour, 3.0f, [&](float x, float y) {
            return std::fabs(sd_box(x, y, cx, cy, half_w, half_h, angle)) - 1.2f;
        });
    }
}

void paint_vid(Canvas& c, int step)
{
    // Dusk over hills that slide to the left as the frames advance.
    float shift = float(step) * 14.0f;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            float fx = float(x) + shift;
            float hill = 190 + 25 * std::sin(fx * 0.013f) + 12 * std::sin(fx * 0.041f + 1.0f);
            float near = 240 + 15 * std::sin(fx * 0.027f + 2.0f);
            Rgb sky = mix(Rgb{40, 30, 90}, Rgb{230, 120, 70}, float(y) / 200.0f);
            Rgb p = sky;
            if (y > hill) p = Rgb{30, 25, 60};
            if (y > near) p = Rgb{12, 10, 25};
            at(c, x, y) = p;
        }
    fill_shape(c, 200, 60, 330, 190, Rgb{255, 210, 120}, 1.0f,
               [&](float x, float y) { return sd_circle(x, y, 265 - shift * 0.3f, 125, 30); });
    // A tracking band that wanders down the picture.
    int band = 40 + step * 85;
    for (int y = band; y < band + 12 && y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            float n = hash01(x / 3 + step * 1000, y);
            at(c, x, y) = mix(at(c, x, y), Rgb{200, 200, 200} * n, 0.6f);
        }
    scanlines(c, 0.7f);
    // The recorder's overlay: a blinking REC lamp, PLAY and a running time code.
    if (step != 1)
        fill_shape(c, 15, 12, 45, 42, Rgb{255, 30, 30}, 1.0f, [](float x, float y) { return sd_circle(x, y, 30, 27, 9); });
    TextMask rec = render_text(FONT_MONO, 22, "REC");
    draw_mask(c, rec, 46, 27 - rec.baseline + 8, 1.0f, [](int, int) { return Rgb{255, 255, 255}; });
    TextMask play = render_text(FONT_MONO, 22, "PLAY >");
    draw_mask(c, play, 385 - play.width, 27 - play.baseline + 8, 1.0f, [](int, int) { return Rgb{255, 255, 255}; });
    char code[32];
    std::snprintf(code, sizeof code, "00:00:0%d:%02d", 4 + step / 2, (step * 12 + 7) % 25);
    TextMask tc = render_text(FONT_MONO, 20, code);
    draw_mask(c, tc, 385 - tc.width, 285 - tc.baseline, 1.0f, [](int, int) { return Rgb{255, 255, 255}; });
}

void paint_neo(Canvas& c, int step)
{
    float phase = float(step) / 8.0f;
    float twist = float(step) * 0.06f;
    const float cx = 200, cy = 150;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            float r = std::hypot(dx, dy);
            float a = std::atan2(dy, dx) + twist;
            float z = 1200.0f / (r + 10.0f);
            float u = z * 0.125f + phase, v = a / pi * 6.0f;
            float fu = u - std::floor(u), fv = v - std::floor(v);
            float line = std::max(smoothstep(0.12f, 0.0f, std::fabs(fu - 0.5f) * 0.3f * r / 40.0f),
                                  smoothstep(0.06f, 0.0f, std::min(fv, 1 - fv)));
            float fog = clamp01(r / 160.0f);
            float glow = std::exp(-r / 30.0f) * 0.6f;
            at(c, x, y) = Rgb{40, 255, 110} * (line * fog) + Rgb{10, 60, 25} * fog + Rgb{150, 255, 180} * glow;
        }
}
