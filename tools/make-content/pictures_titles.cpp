// Painters of the titles and set pieces: the loading card, the logo, the
// greetings scroll, tasty, doggy, the group photo (jittered at half strength)
// and the closing card group2 (copied opaque over everything).
#include <algorithm>
#include <cmath>
#include <string>

#include "pictures.h"
#include "text.h"

namespace {

const float pi = 3.14159265f;

// Pale points of light on a dark picture.
void stars(Canvas& c, int seed, int count, float brightness)
{
    // x and y come from the even and odd second arguments under seed, and brightness comes from
    // seed + 1, so a given seed always places the same stars. Because hash01 stays below 1, x and
    // y stay inside the canvas.
    for (int i = 0; i < count; ++i) {
        int x = int(hash01(seed, i * 2) * c.width), y = int(hash01(seed, i * 2 + 1) * c.height);
        float k = 0.3f + 0.7f * hash01(seed + 1, i);
        // Stars add to what is already there, so two stars on one pixel stack. With brightness
        // 120, k lies in [0.3, 1), which adds 36 to 120 to red and green and a tenth more to blue.
        at(c, x, y) = at(c, x, y) + Rgb{brightness, brightness, brightness * 1.1f} * k;
    }
}

}  // namespace

void paint_loaddah(Canvas& c, int)
{
    // The gradient divides by 300, the height this card is planned at, so it runs from the top
    // colour to the bottom one over exactly the picture.
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) at(c, x, y) = mix(Rgb{10, 8, 30}, Rgb{30, 10, 40}, y / 300.0f);
    stars(c, 7, 120, 120);
    draw_line_centred(c, FONT_BOLD, 44, "loading", 200, 140, Rgb{240, 240, 255}, 5, Rgb{60, 80, 200});
    draw_line_centred(c, FONT_REGULAR, 16, "unpacking forty pictures, one moment", 200, 172, Rgb{150, 160, 210});
    // A progress bar, a third of the way.
    fill_shape(c, 90, 190, 311, 216, Rgb{120, 130, 200}, 1.0f,
               [](float x, float y) { return std::fabs(sd_box(x, y, 200, 203, 105, 9, 0)) - 1.0f; });
    // The outlined box spans columns 95 to 305, 210 wide, and this fill covers 70 of them, which
    // gives the third. Rows 198 to 208 sit inside the box's 194 to 212.
    for (int y = 198; y < 209; ++y)
        for (int x = 99; x < 99 + 70; ++x) at(c, x, y) = mix(Rgb{60, 200, 255}, Rgb{200, 80, 255}, (x - 99) / 70.0f);
}

void paint_logo(Canvas& c, int)
{
    // Stars go in first, so the halo and title drawn afterwards lie over them.
    stars(c, 3, 90, 90);
    TextMask title = render_text(FONT_BOLD, 76, "tamblin");
    // Subtracting the mask's baseline lines the word up by its baseline, 20 rows below the centre,
    // instead of by its top edge.
    int left = 200 - title.width / 2, top = 150 - title.baseline + 20;
    // The halo is moved up and left by three times the blur radius, the same margin used by each
    // blurred mask in these painters. It is added, so it only brightens the stars beneath it.
    add_mask(c, blurred(title, 7), left - 21, top - 21, Rgb{30, 60, 160});
    draw_mask(c, title, left, top, 1.0f, [&](int, int y) {
        // The gradient runs from row top + 10 to top + 80, cyan above and magenta below, and is
        // clamped outside that range.
        return mix(Rgb{60, 240, 255}, Rgb{255, 60, 220}, clamp01(float(y - top - 10) / 70.0f));
    });
    for (int x = 60; x < 340; ++x) {
        // k is 1 at x = 200 and 0 at x = 60, so the rule under the title fades out toward both
        // ends.
        float k = 1.0f - std::fabs(x - 200) / 140.0f;
        at(c, x, 200) = Rgb{200, 200, 255} * k;
    }
    draw_line_centred(c, FONT_MONO, 26, "q u o r v e x", 200, 80, Rgb{255, 220, 170}, 3, Rgb{90, 50, 20});
    draw_line_centred(c, FONT_REGULAR, 15, "presents", 200, 102, Rgb{170, 150, 130});
    draw_line_centred(c, FONT_REGULAR, 15, "a small show in forty pictures", 200, 228, Rgb{130, 140, 190});
}

void paint_greetz(Canvas& c, int)
{
    static const char* const lines[] = {
        "",
        "greetings fly out to",
        "",
        "everyone who stayed up too late",
        "the crew behind the mixing desk",
        "the night bus drivers",
        "whoever left the lights on",
        "all the tiny spinning triangles",
        "the sixteen shades of grey",
        "the cat that walked on the keyboard",
        "every tracker with a blinking cursor",
        "the loudspeakers that survived",
        "the people who read the manual",
        "and the ones who never did",
        "the coffee machine in the hall",
        "the hills, the sun and the stars",
        "the sine, the saw and the square",
        "the pixels at the very edge",
        "the last row of every pattern",
        "and you, for watching this far",
        "",
        "see you at the next party",
    };
    stars(c, 11, 400, 70);
    // Lines stack downwards from row 100. The heading at index 1 takes 70 rows and every other
    // line takes 60, blanks included. The last line therefore lands at 230 + 19 × 60 = 1370,
    // inside the 1500-row canvas.
    int y = 100;
    int index = 0;
    for (const char* line : lines) {
        std::string text = line;
        // Blank entries count toward index, so only the second entry becomes the italic heading.
        if (index == 1) {
            draw_line_centred(c, FONT_SERIF_ITALIC, 32, text, 200, y, Rgb{255, 230, 150}, 5, Rgb{120, 60, 10});
            y += 70;
        } else {
            if (!text.empty()) {
                // Hue steps by 0.045 per index, blanks included, so each line gets a slightly
                // different tint.
                Rgb colour = hsv(0.5f + index * 0.045f, 0.55f, 0.95f);
                draw_line_centred(c, FONT_BOLD, 18, text, 200, y, colour, 3, colour * 0.25f);
            }
            y += 60;
        }
        ++index;
    }
}

// A frosted ring doughnut with sprinkles, lit from the upper left.
void paint_tasty(Canvas& c, int)
{
    const float cx = 150, cy = 150;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            float r = std::hypot(dx, dy), a = std::atan2(dy, dx);
            // Pixels outside the ring, radius 38 to 128, are skipped and keep whatever the canvas
            // started with.
            if (r > 128 || r < 38) continue;
            // tube measures across the ring's cross-section about its middle radius, 83. height is
            // the semicircle sqrt(1 - tube²), which is highest on that middle circle.
            float tube = (r - 83) / 45.0f;  // -1 inner edge, 1 outer edge
            float height = std::sqrt(std::max(0.0f, 1 - tube * tube));
            // The light term favours the upper left, where dx + dy is negative. At r = 83 on that
            // diagonal it gives 0.913, so light is about 0.95. On the lower-right diagonal it
            // gives 0.587, so light is about 0.77.
            float light = 0.45f + 0.55f * height * (0.75f - 0.25f * (dx + dy) / 180.0f);
            float wobble = 6 * std::sin(a * 7) + 4 * std::sin(a * 11 + 1);
            // wobble stays within ±10. So the frosting's inner edge wanders between radius 47 and
            // 57, its outer edge between 102 and 122, and dough shows at both rims.
            bool frosted = r > 52 + wobble * 0.5f && r < 112 + wobble;
            Rgb base = frosted ? Rgb{250, 110, 170} : Rgb{200, 130, 60};
            // Taking the smaller of the two coverages lets whichever rim is nearer fade the pixel.
            float edge = std::min(coverage(r - 128), coverage(38 - r));
            at(c, x, y) = base * (light * edge);
        }
    for (int i = 0; i < 90; ++i) {
        // Sprinkles sit at radius 60 to 105, on the frosting. The different first arguments to
        // hash01 (21 to 24) keep angle, radius, turn and colour from following one another.
        float a = hash01(21, i) * 2 * pi, r = 60 + hash01(22, i) * 45;
        float sx = cx + r * std::cos(a), sy = cy + r * std::sin(a);
        float turn = hash01(23, i) * pi;
        static const Rgb colours[5] = {{255, 255, 255}, {80, 220, 255}, {255, 240, 80}, {120, 255, 120}, {200, 120, 255}};
        // hash01 stays below 1, so the index runs from 0 to 4.
        Rgb colour = colours[int(hash01(24, i) * 5)];
        // The ±8 bounds cover a sprinkle's half length of 5 plus its 0.6 rounding.
        fill_shape(c, int(sx - 8), int(sy - 8), int(sx + 9), int(sy + 9), colour, 1.0f,
                   [&](float x, float y) { return sd_box(x, y, sx, sy, 5, 1.3f, turn) - 0.6f; });
    }
}

// A dog's face in neon lines; the show only sees columns 100 to 499.
void paint_doggy(Canvas& c, int)
{
    // x = 300 is the middle of the columns 100 to 499 that the show sees.
    const float cx = 300, cy = 160;
    // outline adds a glow and then strokes only the band where |sdf| < 2, 4 pixels wide, so every
    // shape passed to it comes out as a line, not a filled area.
    auto outline = [&](Rgb colour, auto sdf) {
        add_glow(c, colour * 0.35f, 4.0f, [&](float x, float y) { return std::fabs(sdf(x, y)) - 2.0f; });
        fill_shape(c, 0, 0, c.width, c.height, colour, 1.0f, [&](float x, float y) { return std::fabs(sdf(x, y)) - 2.0f; });
    };
    Rgb cyan{60, 230, 255}, pink{255, 90, 170};
    // Ears hang behind the head: their outline stops where the head begins.
    for (float side : {-1.0f, 1.0f})
        outline(cyan, [&, side](float x, float y) {
            float ear = sd_ellipse_approx(x, y, cx + side * 112, cy + 10, 30, 80);
            // Taking the max with the negated head distance plus 3 keeps only the part of each ear
            // outside the head and a 3-pixel margin around it.
            return std::max(ear, -sd_ellipse_approx(x, y, cx, cy, 92, 100) + 3);
        });
    outline(cyan, [&](float x, float y) { return sd_ellipse_approx(x, y, cx, cy, 92, 100); });
    outline(cyan, [&](float x, float y) { return sd_ellipse_approx(x, y, cx, cy + 50, 48, 34); });
    // Each eye is a white disc with a black pupil moved 2 right and 2 down. The pupil is painted
    // second so it covers part of the white.
    for (float ex : {cx - 36, cx + 36}) {
        fill_shape(c, 0, 0, c.width, c.height, Rgb{230, 250, 255}, 1.0f,
                   [&](float x, float y) { return sd_circle(x, y, ex, cy - 22, 11); });
        fill_shape(c, 0, 0, c.width, c.height, Rgb{}, 1.0f,
                   [&](float x, float y) { return sd_circle(x, y, ex + 2, cy - 20, 6); });
    }
    fill_shape(c, 0, 0, c.width, c.height, pink, 1.0f,
               [&](float x, float y) { return sd_ellipse_approx(x, y, cx, cy + 34, 17, 11); });
    outline(pink, [&](float x, float y) { return sd_segment(x, y, cx, cy + 45, cx, cy + 62, 0.5f); });
    // Adding how far y lies above the ring's centre makes the distance positive there, so only the
    // lower half of each ring draws, giving the two arcs of the mouth.
    outline(pink, [&](float x, float y) { return sd_ring(x, y, cx - 14, cy + 58, 14, 0.5f) + std::max(0.0f, cy + 58 - y); });
    outline(pink, [&](float x, float y) { return sd_ring(x, y, cx + 14, cy + 58, 14, 0.5f) + std::max(0.0f, cy + 58 - y); });
    TextMask woof = render_text(FONT_BOLD, 30, "woof!");
    // The glow is offset by three times its blur radius, as elsewhere. x = 385 keeps the word
    // inside the visible columns.
    add_mask(c, blurred(woof, 4), 385 - 12, 24 - 12, Rgb{120, 100, 20});
    draw_mask(c, woof, 385, 24, 1.0f, [](int, int) { return Rgb{255, 230, 90}; });
}

// The crew at sunset: seven silhouettes in a row and the group's name.
void paint_group(Canvas& c, int)
{
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            // t spans the sky's 260 rows: purple to pink over the top 60%, then pink to orange.
            // Rows from 260 down are ground.
            float t = y / 260.0f;
            Rgb sky = t < 0.6f ? mix(Rgb{60, 30, 120}, Rgb{230, 90, 110}, t / 0.6f) : mix(Rgb{230, 90, 110}, Rgb{255, 190, 90}, (t - 0.6f) / 0.4f);
            at(c, x, y) = y < 260 ? sky : Rgb{25, 15, 35};
        }
    // The fill stops at row 260, but the circle reaches row 277, so its lower 17 rows are cut off
    // and the sun sits on the horizon.
    fill_shape(c, 0, 0, c.width, 260, Rgb{255, 230, 150}, 1.0f,
               [](float x, float y) { return sd_circle(x, y, 225, 215, 62); });
    static const float heights[7] = {120, 138, 112, 150, 128, 108, 132};
    for (int i = 0; i < 7; ++i) {
        // Odd-numbered figures shift 6 to the right so the row is slightly uneven. The seventh
        // stands at x = 65 + 318 = 383.
        float px = 65 + i * 53.0f + (i % 2) * 6, h = heights[i];
        float base = 290, head = base - h;
        Rgb ink{20, 10, 30};
        fill_shape(c, 0, 0, c.width, c.height, ink, 1.0f,
                   [&](float x, float y) { return sd_circle(x, y, px, head, 14); });
        fill_shape(c, 0, 0, c.width, c.height, ink, 1.0f, [&](float x, float y) {
            // The body is a box from 24 below the head down to the base, shrunk by 10 and rounded
            // by 12. For h = 150: head is 140, the centre is 227 and the half height is 53, so
            // with rounding the body spans about rows 162 to 292 and is 40 wide.
            return sd_box(x, y, px, (head + 24 + base) * 0.5f, 8, (base - head - 24) * 0.5f - 10, 0) - 12;
        });
    }
    // x = 225 is the middle of this 450-wide picture.
    draw_line_centred(c, FONT_MONO, 30, "q u o r v e x", 225, 330, Rgb{255, 220, 180}, 3, Rgb{80, 40, 40});
}

// The closing card: a sunburst, the title and a thank-you.
void paint_group2(Canvas& c, int)
{
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            float dx = x + 0.5f - 200, dy = y + 0.5f - 135;
            float a = std::atan2(dy, dx), r = std::hypot(dx, dy);
            // The angle around (200, 135) is split into 24 equal sectors, and alternate sectors
            // become rays.
            bool ray = int(std::floor((a + pi) / (2 * pi) * 24)) % 2;
            Rgb p = ray ? Rgb{40, 20, 90} : Rgb{25, 10, 60};
            // A pink glow falling off over about 90 pixels lightens the centre of the burst.
            p = p + Rgb{200, 80, 160} * std::exp(-r / 90.0f);
            at(c, x, y) = p;
        }
    TextMask title = render_text(FONT_BOLD, 76, "tamblin");
    int left = 200 - title.width / 2, top = 150 - title.baseline;
    // The shadow is the blurred word, moved 5 right and 6 down from where its three-times-radius
    // margin would centre it.
    draw_mask(c, blurred(title, 3), left - 9 + 5, top - 9 + 6, 0.9f, [](int, int) { return Rgb{10, 0, 20}; });
    draw_mask(c, title, left, top, 1.0f, [&](int, int y) {
        // Rows top + 20 to top + 80 fade from white to a warm orange.
        return mix(Rgb{255, 255, 255}, Rgb{255, 200, 120}, clamp01(float(y - top - 20) / 60.0f));
    });
    draw_line_centred(c, FONT_MONO, 22, "by q u o r v e x", 200, 190, Rgb{255, 230, 200});
    draw_line_centred(c, FONT_SERIF_ITALIC, 22, "thanks for watching", 200, 262, Rgb{255, 255, 255}, 3, Rgb{60, 20, 60});
}
