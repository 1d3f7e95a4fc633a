// The console's state as display.cpp keeps it, and the four calls through
// which a platform layer shows it (sdl/console_sdl.cpp, web/console_web.cpp).
#pragma once
#include <cstdint>
#include <vector>

#include "display.h"

struct ConsolePlatform;  // whatever the platform keeps per console

struct Console {
    bool windowed = false;
    bool open = false;
    bool key_pending = false;
    int width = 0, height = 0;
    Format format;
    // The console's own picture in its format: 0x00RRGGBB words, or 5-6-5 halves.
    std::vector<uint32_t> pixels32;
    std::vector<uint16_t> pixels16;
    ConsolePlatform* platform = nullptr;
};

// Width, height and format are set; opens the window (or page element) and
// sets console->platform. Raises ptc::DynamicError with the reason.
void console_platform_open(Console* console, const char* title);
// Shows the console's pixels; raises ptc::DynamicError.
void console_platform_update(Console* console);
// Sets key_pending when a key was pressed or the viewer asked to close.
void console_platform_poll(Console* console);
// Undoes console_platform_open.
void console_platform_close(Console* console);
