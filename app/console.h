// The console's state as display.cpp keeps it, for the four console calls
// through which a platform shows it (platform.h; sdl/console_sdl.cpp,
// web/console_web.cpp).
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
