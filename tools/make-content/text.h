// text: sets lines of text with FreeType in the DejaVu faces that Debian ships
// (fonts-dejavu-core) and lays them on a canvas as coverage masks, so that a
// painter can fill letters with any colour or gradient and give them a glow.
#pragma once
#include <string>
#include <vector>

#include "canvas.h"

enum Font { FONT_BOLD, FONT_REGULAR, FONT_MONO, FONT_SERIF_ITALIC, FONT_COUNT };

// Opens the faces; false with a reason when a font file is missing or unreadable.
bool text_open(std::string* error);
void text_close();

// A rendered line: coverage 0..1 per pixel, width x height, with the baseline at row `baseline`.
struct TextMask {
    int width = 0;
    int height = 0;
    int baseline = 0;
    std::vector<float> a;
};

TextMask render_text(Font font, int pixel_size, const std::string& line);

// Softens a mask in place (three box passes of the given radius), growing it by 3 * radius on every side.
TextMask blurred(const TextMask& m, int radius);

// Paints the mask with its top-left corner at (x, y); fill gives the colour at each canvas pixel.
template <typename Fill>
void draw_mask(Canvas& c, const TextMask& m, int x, int y, float opacity, Fill fill)
{
    for (int j = 0; j < m.height; ++j) {
        int cy = y + j;
        if (cy < 0 || cy >= c.height) continue;
        for (int i = 0; i < m.width; ++i) {
            int cx = x + i;
            if (cx < 0 || cx >= c.width) continue;
            float a = m.a[size_t(j) * m.width + i] * opacity;
            if (a <= 0) continue;
            Rgb& p = at(c, cx, cy);
            p = mix(p, fill(cx, cy), a);
        }
    }
}

// Adds colour scaled by the mask (for glows on dark layers).
void add_mask(Canvas& c, const TextMask& m, int x, int y, Rgb colour);

// Draws a line centred horizontally on cx with its baseline at row y, in one colour, with an
// optional glow of the given radius (0 for none).
void draw_line_centred(Canvas& c, Font font, int pixel_size, const std::string& line, int cx, int y, Rgb colour,
                       int glow_radius = 0, Rgb glow = {});
