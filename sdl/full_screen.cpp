#include "full_screen.h"

#include <SDL_syswm.h>

namespace {

// The size the window has on the screen, asked of the X server; false where
// that cannot be asked (another window system), and SDL's size holds.
bool real_size(SDL_Window* window, int* width, int* height)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes))
        return false;
    *width = attributes.width;
    *height = attributes.height;
    return true;
#else
    (void)window;
    (void)width;
    (void)height;
    return false;
#endif
}

// Waits up to `ms` for the window to have on the screen the size SDL gives it.
bool sizes_agree(SDL_Window* window, Uint32 ms)
{
    Uint32 start = SDL_GetTicks();
    for (;;) {
        SDL_PumpEvents();
        int w = 0, h = 0, real_w = 0, real_h = 0;
        SDL_GetWindowSize(window, &w, &h);
        if (!real_size(window, &real_w, &real_h) || (real_w == w && real_h == h))
            return true;
        if (SDL_GetTicks() - start >= ms)
            return false;
        SDL_Delay(10);
    }
}

}  // namespace

int full_screen_display(int wanted)
{
    int count = SDL_GetNumVideoDisplays();
    if (wanted >= 0) {
        if (wanted < count)
            return wanted;
        SDL_SetError("there is no monitor %d (there are %d, counted from 0)", wanted, count);
        return -1;
    }
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    SDL_Point pointer{x, y};
    for (int i = 0; i < count; i++) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) == 0 && SDL_PointInRect(&pointer, &bounds))
            return i;
    }
    return 0;
}

void settle_full_screen(SDL_Window* window, int display)
{
    // A window manager that honours full screen does so within moments.
    if (sizes_agree(window, 500))
        return;
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(display, &bounds) != 0)
        return;
    SDL_SetWindowFullscreen(window, 0);
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowPosition(window, bounds.x, bounds.y);
    SDL_SetWindowSize(window, bounds.w, bounds.h);
    SDL_RaiseWindow(window);
    // Should even that be refused, SDL learns the real size from the server's
    // notice, and the picture is scaled into what the window has.
    sizes_agree(window, 500);
}
