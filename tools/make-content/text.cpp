/*
 * Sets lines of text with FreeType into coverage masks and paints them onto a canvas. text_open
 * loads each Font's face once into file-scope state that render_text reads, and until it succeeds
 * render_text returns an empty mask. render_text measures a line, sizes a padded mask and draws
 * glyph coverage into it. blurred widens and softens a mask for glows. draw_line_centred puts the
 * glow down first with add_mask, then blends the letters over it with draw_mask.
 */
#include "text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace {

const char* const font_files[FONT_COUNT] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif-BoldItalic.ttf",
};

FT_Library library = nullptr;
// Indexed by Font; null until text_open loads them and again after text_close.
FT_Face faces[FONT_COUNT] = {};

}  // namespace

bool text_open(std::string* error)
{
    // A second call after a success does nothing.
    if (library) return true;
    if (FT_Init_FreeType(&library)) {
        *error = "cannot start FreeType";
        return false;
    }
    for (int f = 0; f < FONT_COUNT; ++f)
        if (FT_New_Face(library, font_files[f], 0, &faces[f])) {
            *error = std::string("cannot open the font ") + font_files[f] + " (Debian package fonts-dejavu-core)";
            // Releases the faces opened so far and the library, so a failed open leaves nothing
            // loaded.
            text_close();
            return false;
        }
    return true;
}

void text_close()
{
    for (FT_Face& face : faces)
        if (face) {
            FT_Done_Face(face);
            // Reset so that text_close can run twice and text_open can start again.
            face = nullptr;
        }
    if (library) FT_Done_FreeType(library);
    library = nullptr;
}

TextMask render_text(Font font, int pixel_size, const std::string& line)
{
    // font must be below FONT_COUNT, because the index is not checked.
    FT_Face face = faces[font];
    TextMask m;
    if (!face) return m;
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixel_size));
    // FreeType metrics are 26.6 fixed point, so >> 6 gives whole pixels. The descender is
    // negative, hence the minus.
    int ascent = int(face->size->metrics.ascender >> 6);
    int descent = int(-face->size->metrics.descender >> 6);

    // First pass measures the pen advance, the second draws; kerning keeps pairs like "Te" tight.
    auto walk = [&](auto&& glyph_at) {
        int pen = 0;
        FT_UInt previous = 0;
        for (unsigned char ch : line) {
            // Each byte is looked up as its own character code. A character the face lacks gives
            // index 0 and gets no kerning.
            FT_UInt index = FT_Get_Char_Index(face, ch);
            if (previous && index && FT_HAS_KERNING(face)) {
                FT_Vector k;
                FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &k);
                pen += int(k.x >> 6);
            }
            // A glyph that fails to load is skipped without advancing, and the next kerning then
            // pairs with the glyph before it.
            if (FT_Load_Glyph(face, index, FT_LOAD_RENDER)) continue;
            glyph_at(pen, face->glyph);
            pen += int(face->glyph->advance.x >> 6);
            previous = index;
        }
        return pen;
    };
    // Padding grows with size: a 48-pixel size gives 2 + 6 = 8 on every side.
    int pad = 2 + pixel_size / 8;
    int advance = walk([](int, FT_GlyphSlot) {});
    m.width = advance + 2 * pad;
    m.height = ascent + descent + 2 * pad;
    m.baseline = pad + ascent;
    m.a.assign(size_t(m.width) * m.height, 0.0f);
    walk([&](int pen, FT_GlyphSlot g) {
        const FT_Bitmap& b = g->bitmap;
        int left = pad + pen + g->bitmap_left;
        // bitmap_top is the height of the glyph's top row above the baseline.
        int top = m.baseline - g->bitmap_top;
        for (unsigned r = 0; r < b.rows; ++r)
            for (unsigned col = 0; col < b.width; ++col) {
                int x = left + int(col), y = top + int(r);
                if (x < 0 || y < 0 || x >= m.width || y >= m.height) continue;
                // pitch is the bitmap's byte stride per row; FT_LOAD_RENDER gives 8-bit coverage.
                float v = b.buffer[r * b.pitch + col] / 255.0f;
                float& dst = m.a[size_t(y) * m.width + x];
                // The max keeps coverage at 1 or less where glyphs overlap.
                dst = std::max(dst, v);
            }
    });
    return m;
}

TextMask blurred(const TextMask& src, int radius)
{
    // Three box passes of radius r spread a pixel by 3r, so the mask grows by that much: radius 4
    // adds 12 on each side.
    int grow = 3 * radius;
    TextMask m;
    m.width = src.width + 2 * grow;
    m.height = src.height + 2 * grow;
    m.baseline = src.baseline + grow;
    m.a.assign(size_t(m.width) * m.height, 0.0f);
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x) m.a[size_t(y + grow) * m.width + x + grow] = src.a[size_t(y) * src.width + x];
    std::vector<float> tmp(m.a.size());
    // Pixels outside the mask count as zero but the divisor stays 2r+1, so values fade near the
    // edges. Radius 0 copies the mask unchanged.
    float norm = 1.0f / float(2 * radius + 1);
    for (int pass = 0; pass < 3; ++pass) {
        // The horizontal pass writes into tmp, then the vertical pass writes back into the mask.
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x) {
                float s = 0;
                for (int k = -radius; k <= radius; ++k) {
                    int xx = x + k;
                    if (xx >= 0 && xx < m.width) s += m.a[size_t(y) * m.width + xx];
                }
                tmp[size_t(y) * m.width + x] = s * norm;
            }
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x) {
                float s = 0;
                for (int k = -radius; k <= radius; ++k) {
                    int yy = y + k;
                    if (yy >= 0 && yy < m.height) s += tmp[size_t(yy) * m.width + x];
                }
                m.a[size_t(y) * m.width + x] = s * norm;
            }
    }
    return m;
}

void add_mask(Canvas& c, const TextMask& m, int x, int y, Rgb colour)
{
    for (int j = 0; j < m.height; ++j) {
        int cy = y + j;
        if (cy < 0 || cy >= c.height) continue;
        for (int i = 0; i < m.width; ++i) {
            int cx = x + i;
            if (cx < 0 || cx >= c.width) continue;
            float a = m.a[size_t(j) * m.width + i];
            // Adds rather than blends, so a glow brightens what lies under it.
            if (a > 0) at(c, cx, cy) = at(c, cx, cy) + colour * a;
        }
    }
}

void draw_line_centred(Canvas& c, Font font, int pixel_size, const std::string& line, int cx, int y, Rgb colour,
                       int glow_radius, Rgb glow)
{
    TextMask m = render_text(font, pixel_size, line);
    // Puts the mask's centre, padding included, on cx and its baseline row on y.
    int left = cx - m.width / 2;
    int top = y - m.baseline;
    if (glow_radius > 0) {
        TextMask g = blurred(m, glow_radius);
        // Shifted back by the 3 * radius that blurred added, so the glow lines up with the
        // letters. It is drawn first so the letters cover it.
        add_mask(c, g, left - 3 * glow_radius, top - 3 * glow_radius, glow);
    }
    draw_mask(c, m, left, top, 1.0f, [&](int, int) { return colour; });
}
