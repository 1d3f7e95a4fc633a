// The display layer: a console (a window, or the whole desktop in full-screen
// mode) and an off-screen 32-bit surface that is locked, drawn and copied to
// the console. display.cpp is the portable part; the console is shown by the
// platform's four console calls (platform.h, with console.h: SDL2 on the
// desktop, a canvas in the browser). Every failure raises ptc::DynamicError carrying the
// reason; nothing returns an error code. At the end, the show's own display
// objects built from these calls.
//
// Full-screen consoles use the desktop's own mode: the console picture is
// scaled by the largest whole factor that fits, centred, with black around it,
// and the pointer is hidden. A windowed console is resizable and keeps its
// aspect. The console ignores the top byte of every surface pixel, and a
// 16-bit console turns each copied pixel into 5-6-5, so the picture shows the
// banding of a 16-bit screen. Presenting never waits for the retrace.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace ptc {
class DynamicError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
}  // namespace ptc

struct Format {
    int bits = 0;
    uint32_t r = 0, g = 0, b = 0, a = 0;
};

// left, top inclusive; right, bottom one past the last column and row.
struct Area {
    int left = 0, top = 0, right = 0, bottom = 0;
};

struct Console;
struct Surface;

Console* console_create();
// "windowed output" before opening makes the console a window; returns 1 when the option was taken.
int console_option(Console* console, const char* option);
// pages: 0 for the default. Accepts the 32-bit 0xff0000/0xff00/0xff and the 16-bit 5-6-5 formats.
void console_open(Console* console, const char* title, int width, int height, const Format* format, int pages);
void console_update(Console* console);
// 1 while a key press (or a request to close the window) is pending; never consumes it.
int console_key(Console* console);
void console_destroy(Console* console);

Format* format_create();
Format* format_create_direct(int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a);
void format_assign(Format* target, const Format* source);
void format_destroy(Format* format);

Area* area_create(int left, int top, int right, int bottom);
void area_assign(Area* target, const Area* source);
void area_destroy(Area* area);

// A surface is width by height 32-bit pixels with no gap between rows.
Surface* surface_create(int width, int height, const Format* format);
uint32_t* surface_lock(Surface* surface);
void surface_unlock(Surface* surface);
// The whole surface; the area belongs to the surface.
const Area* surface_area(Surface* surface);
void surface_copy(Surface* surface, Console* console);
void surface_copy_area(Surface* surface, Console* console, const Area* source, const Area* destination);
void surface_destroy(Surface* surface);

// Tells the viewer: a message box when one can be shown, and always one line on stderr.
void display_report(const ptc::DynamicError& error);

// What the console holds for its next update, each pixel as 0x00RRGGBB as the
// screen shows it (16-bit pixels widened back); for tests.
std::vector<uint32_t> console_snapshot(const Console* console);

// ---- The show's display: the objects the program builds from the above.

// Built in this order, destroyed in the reverse; null until built.
struct DisplayObjects {
    Console* console = nullptr;
    Format* surface_format = nullptr;
    Format* console_format = nullptr;
    Area* destination = nullptr;
    Surface* surface = nullptr;
};

// Opens the console in the mode of the mode settings (settings.h) and makes
// the surface. Raises ptc::DynamicError; whatever was built stays in display
// for tear-down.
void build_display(DisplayObjects& display);
// Copies the surface to the console (into the middle of a 640 by 480 one) and updates it.
void present(DisplayObjects& display);
// Destroys what was built, in reverse order; safe on a partly built set.
void tear_down_display(DisplayObjects& display);

// Loads "nnn\loaddah.jpg", draws it at (0, 0) and presents it.
void show_loading_screen(DisplayObjects& display);

// One 0x??RRGGBB pixel in 5-6-5.
inline uint16_t pixel_to_565(uint32_t p)
{
    return static_cast<uint16_t>(((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F));
}
