// Full screen on the monitor of choice, whole, whatever the window system
// does with the request: the monitor asked for (or the one with the pointer),
// and a window that really covers it. An X server without a window manager
// leaves a full-screen window at the size it was created with while SDL
// believes it covers the monitor, which shows a magnified corner; such a
// window is placed over the monitor by hand instead.
#pragma once
#include <SDL.h>

// The monitor for a full-screen window: `wanted` when it is >= 0 (-1 with the
// reason in SDL's error text when there is no such monitor), else the one
// under the pointer, else the first.
int full_screen_display(int wanted);
// Waits a moment for the window system to make the window as large as SDL
// believes it is; when it does not, covers `display` with a borderless
// window by hand.
void settle_full_screen(SDL_Window* window, int display);
