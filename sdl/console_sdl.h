// The desktop's console (platform.h, 3): an SDL2 window, or the whole screen.
#pragma once
#include "platform.h"

// Sets the four console calls of p to the SDL2 console.
void use_sdl_console(Platform& p);
