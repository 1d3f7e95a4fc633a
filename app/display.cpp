/*
 * Implements the display layer over plain heap objects. A Console keeps its picture in its own
 * pixel format and a Surface keeps 32-bit pixels. Copying converts surface rows into the console
 * buffer, and the platform's console calls then show that buffer. Every failed check throws
 * ptc::DynamicError through fail. build_display, present and tear_down_display use these calls for
 * the show's 400 by 300 picture, either directly or centred in a 640 by 480 console, as the mode
 * settings choose.
 */
#include "display.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "blit.h"
#include "console.h"
#include "image.h"
#include "jpeg_loader.h"
#include "platform.h"
#include "settings.h"

// locked blocks a second lock and any copy while drawing is under way; whole is the area handed
// out by surface_area.
struct Surface {
    int width = 0, height = 0;
    bool locked = false;
    Area whole;
    std::vector<uint32_t> pixels;
};

namespace {

const char window_title[] = "[quorvex] - tamblin";

Image loading_image;

[[noreturn]] void fail(const std::string& what)
{
    throw ptc::DynamicError(what);
}

// Only these exact masks are accepted, so a 32-bit format with the channels in another order is
// refused.
bool is_xrgb32(const Format& f)
{
    return f.bits == 32 && f.r == 0xff0000 && f.g == 0xff00 && f.b == 0xff;
}

bool is_rgb565(const Format& f)
{
    return f.bits == 16 && f.r == 0xf800 && f.g == 0x07e0 && f.b == 0x001f;
}


// Copies a rectangle of surface pixels into the console buffer, dropping the
// top byte (the surface format has no alpha) or narrowing to 5-6-5.
void copy_rect(const Surface* s, Console* c, int sx, int sy, int dx, int dy, int w, int h)
{
    for (int y = 0; y < h; y++) {
        // copy_rect checks no bounds: surface_copy ensures equal sizes and surface_copy_area
        // ensures both areas lie inside before calling it.
        const uint32_t* src = s->pixels.data() + size_t(sy + y) * s->width + sx;
        if (c->format.bits == 32) {
            uint32_t* dst = c->pixels32.data() + size_t(dy + y) * c->width + dx;
            for (int x = 0; x < w; x++)
                dst[x] = src[x] & 0x00FFFFFF;
        } else {
            uint16_t* dst = c->pixels16.data() + size_t(dy + y) * c->width + dx;
            for (int x = 0; x < w; x++)
                dst[x] = pixel_to_565(src[x]);
        }
    }
}

bool area_inside(const Area& a, int width, int height)
{
    // The area must be non-empty and lie inside: {0,0,400,300} passes for 400 by 300, while a
    // right edge of 401 or left equal to right fails.
    return a.left >= 0 && a.top >= 0 && a.left < a.right && a.top < a.bottom && a.right <= width &&
           a.bottom <= height;
}

}  // namespace

Console* console_create()
{
    return new Console;
}

int console_option(Console* console, const char* option)
{
    // Options count only before opening; an unknown option returns 0 and changes nothing.
    if (!console || !option || console->open)
        return 0;
    if (std::strcmp(option, "windowed output") == 0) {
        console->windowed = true;
        return 1;
    }
    return 0;
}

static void check_console(const Console* console)
{
    if (!console)
        fail("no console");
    if (!console->open)
        fail("the console is not open");
}

void console_open(Console* console, const char* title, int width, int height, const Format* format, int pages)
{
    if (!console || !format)
        fail("console open: no console or format");
    if (console->open)
        fail("console open: already open");
    // Sizes are capped at 4096 each way; pages is only checked for being non-negative.
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096 || pages < 0)
        fail("console open: bad size");
    if (!is_xrgb32(*format) && !is_rgb565(*format))
        fail("console open: unsupported pixel format");
    console->width = width;
    console->height = height;
    console->format = *format;
    // open stays false until the platform call returns, so a failure here leaves console_destroy
    // from calling console_close.
    if (!platform.console_open)
        fail("console open: this platform has no console");
    platform.console_open(console, title ? title : "");
    // The buffer matches the console's format, width times height pixels, all zero (black).
    if (format->bits == 32)
        console->pixels32.assign(size_t(width) * height, 0);
    else
        console->pixels16.assign(size_t(width) * height, 0);
    console->open = true;
}

void console_update(Console* console)
{
    check_console(console);
    platform.console_update(console);
}

int console_key(Console* console)
{
    check_console(console);
    // The poll refreshes key_pending; nothing here clears it, so a pending key keeps returning 1.
    platform.console_poll(console);
    return console->key_pending ? 1 : 0;
}

void console_destroy(Console* console)
{
    if (!console)
        return;
    // The platform is closed only for a console that was opened.
    if (console->open)
        platform.console_close(console);
    delete console;
}

Format* format_create()
{
    return new Format;
}

Format* format_create_direct(int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    // Only the bit count is checked here; surface_create and console_open check the masks.
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        fail("format: bad bit count");
    Format* f = new Format;
    f->bits = bits;
    f->r = r;
    f->g = g;
    f->b = b;
    f->a = a;
    return f;
}

void format_assign(Format* target, const Format* source)
{
    if (!target || !source)
        fail("format assign: no format");
    *target = *source;
}

void format_destroy(Format* format)
{
    delete format;
}

Area* area_create(int left, int top, int right, int bottom)
{
    Area* a = new Area;
    a->left = left;
    a->top = top;
    a->right = right;
    a->bottom = bottom;
    return a;
}

void area_assign(Area* target, const Area* source)
{
    if (!target || !source)
        fail("area assign: no area");
    *target = *source;
}

void area_destroy(Area* area)
{
    delete area;
}

Surface* surface_create(int width, int height, const Format* format)
{
    if (!format || !is_xrgb32(*format))
        fail("surface: only 32-bit 0xff0000/0xff00/0xff surfaces are offered");
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096)
        fail("surface: bad size");
    Surface* s = new Surface;
    s->width = width;
    s->height = height;
    s->whole = Area{0, 0, width, height};
    s->pixels.assign(size_t(width) * height, 0);
    return s;
}

uint32_t* surface_lock(Surface* surface)
{
    if (!surface)
        fail("lock: no surface");
    if (surface->locked)
        fail("lock: the surface is already locked");
    // The pointer is the surface's own buffer, with rows exactly width pixels apart.
    surface->locked = true;
    return surface->pixels.data();
}

void surface_unlock(Surface* surface)
{
    if (!surface || !surface->locked)
        fail("unlock: the surface is not locked");
    surface->locked = false;
}

const Area* surface_area(Surface* surface)
{
    if (!surface)
        fail("area: no surface");
    return &surface->whole;
}

void surface_copy(Surface* surface, Console* console)
{
    check_console(console);
    // A locked surface is refused, so a half-drawn frame never reaches the console.
    if (!surface || surface->locked)
        fail("copy: no surface, or the surface is locked");
    if (surface->width != console->width || surface->height != console->height)
        fail("copy: the surface and the console differ in size");
    copy_rect(surface, console, 0, 0, 0, 0, surface->width, surface->height);
}

void surface_copy_area(Surface* surface, Console* console, const Area* source, const Area* destination)
{
    check_console(console);
    if (!surface || surface->locked || !source || !destination)
        fail("copy: no surface or area, or the surface is locked");
    if (!area_inside(*source, surface->width, surface->height) ||
        !area_inside(*destination, console->width, console->height))
        fail("copy: an area lies outside its surface or console");
    // A source {0,0,400,300} and a destination {120,90,520,390} are both 400 by 300, so the copy
    // lands in the middle of a 640 by 480 console.
    int w = source->right - source->left, h = source->bottom - source->top;
    if (destination->right - destination->left != w || destination->bottom - destination->top != h)
        fail("copy: the areas differ in size (no scaling)");
    copy_rect(surface, console, source->left, source->top, destination->left, destination->top, w, h);
}

void surface_destroy(Surface* surface)
{
    delete surface;
}

void display_report(const ptc::DynamicError& error)
{
    std::string text = error.what();
    // Line breaks become spaces so stderr gets a single line.
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    std::fprintf(stderr, "tamblin: display error: %s\n", text.c_str());
    std::fflush(stderr);
    platform_message_box(text.c_str(), "[quorvex] - tamblin");
}

std::vector<uint32_t> console_snapshot(const Console* console)
{
    std::vector<uint32_t> out;
    if (!console || !console->open)
        return out;
    // A 32-bit console already holds 0x00RRGGBB words and is returned as it is.
    if (console->format.bits == 32)
        return console->pixels32;
    out.reserve(console->pixels16.size());
    for (uint16_t p : console->pixels16) {
        // Each channel is widened by repeating its top bits below: red 31 becomes 248 | 7 = 255
        // and green 63 becomes 252 | 3 = 255, so 0xFFFF gives 0xFFFFFF and 0 stays 0.
        uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
        out.push_back(((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2));
    }
    return out;
}

void build_display(DisplayObjects& d)
{
    d.console = console_create();
    // The surface is always 32-bit 0xff0000/0xff00/0xff; the console is 5-6-5 when use_16bit is 1
    // and 32-bit otherwise.
    d.surface_format = format_create_direct(32, 0xff0000, 0xff00, 0xff, 0);
    d.console_format = format_create();
    Format* temp = use_16bit == 1 ? format_create_direct(16, 0xf800, 0x7e0, 0x1f, 0)
                                  : format_create_direct(32, 0xff0000, 0xff00, 0xff, 0);
    format_assign(d.console_format, temp);
    format_destroy(temp);
    if (fullscreen == 0)
        console_option(d.console, "windowed output");
    // (640 - 400) / 2 = 120 and (480 - 300) / 2 = 90 centre the picture; the area is made in every
    // mode but used only in the 640 by 480 one.
    d.destination = area_create(120, 90, 520, 390);
    // Each pointer is stored as soon as it is made, so a throw from here on leaves everything
    // built so far for tear_down_display.
    if (window_in_640x480 == 1)
        console_open(d.console, window_title, 640, 480, d.console_format, 0);
    else
        console_open(d.console, window_title, 400, 300, d.console_format, 0);
    d.surface = surface_create(400, 300, d.surface_format);
}

void present(DisplayObjects& d)
{
    if (window_in_640x480 == 1) {
        // A copy of the surface's area is taken because surface_area returns one the surface owns;
        // the copy is destroyed on both the normal and the throwing path.
        Area* source = area_create(0, 0, 0, 0);
        area_assign(source, surface_area(d.surface));
        try {
            surface_copy_area(d.surface, d.console, source, d.destination);
        } catch (...) {
            area_destroy(source);
            throw;
        }
        area_destroy(source);
    } else {
        surface_copy(d.surface, d.console);
    }
    console_update(d.console);
}

void tear_down_display(DisplayObjects& d)
{
    surface_destroy(d.surface);
    area_destroy(d.destination);
    format_destroy(d.console_format);
    format_destroy(d.surface_format);
    console_destroy(d.console);
    // Resetting to nulls makes a second tear-down harmless, since each destroy call accepts null.
    d = DisplayObjects{};
}

void show_loading_screen(DisplayObjects& display)
{
    load_jpeg_image("nnn\\loaddah.jpg", loading_image);
    // The surface is unlocked before present because copying a locked surface fails.
    uint32_t* frame = surface_lock(display.surface);
    blit_copy(frame, 0, 0, loading_image);
    surface_unlock(display.surface);
    present(display);
}
