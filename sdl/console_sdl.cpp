// The console on SDL2: a window (or the whole desktop) with a streaming
// texture that the console's pixels are uploaded to on every update.
#include "console_sdl.h"

#include "console.h"

#include <SDL.h>

#include <cstring>
#include <string>

#include "full_screen.h"
#include "settings.h"

struct ConsolePlatform {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
};

namespace {

[[noreturn]] void fail(const std::string& what)
{
    throw ptc::DynamicError(what);
}

[[noreturn]] void fail_sdl(const std::string& what)
{
    throw ptc::DynamicError(what + ": " + SDL_GetError());
}

// SDL falls back to drivers that draw nowhere when no screen is reachable;
// a show nobody can see would run forever, so those are only used when asked
// for by name (SDL_VIDEODRIVER, as the tests do).
void start_video()
{
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (asked && *asked) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            fail_sdl("cannot start the video system");
        return;
    }
    std::string tried;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); i++) {
        const char* name = SDL_GetVideoDriver(i);
        if (!name || std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0 ||
            std::strcmp(name, "evdev") == 0)
            continue;
        // Without a runtime folder no compositor can be reached, and trying
        // would only make the Wayland library print its own complaint.
        if (std::strcmp(name, "wayland") == 0 && !SDL_getenv("XDG_RUNTIME_DIR"))
            continue;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, name);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            return;
        tried += std::string(tried.empty() ? "" : "; ") + name + ": " + SDL_GetError();
    }
    fail("no screen to show the picture on (" + tried + ")");
}

void sdl_console_open(Console* console, const char* title)
{
    const int width = console->width, height = console->height;
    const Format* format = &console->format;

    // The frame loop paces itself; presenting must never wait for the retrace.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    start_video();

    Uint32 flags = console->windowed ? SDL_WINDOW_RESIZABLE : SDL_WINDOW_FULLSCREEN_DESKTOP;
    ConsolePlatform* p = new ConsolePlatform;
    int display = full_screen_display(console->windowed ? -1 : display_number);
    if (display < 0) {
        std::string reason = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        delete p;
        fail(reason);
    }
    p->window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                                 width, height, flags);
    if (!p->window) {
        std::string reason = std::string("cannot open the window: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        delete p;
        fail(reason);
    }
    p->renderer = SDL_CreateRenderer(p->window, -1, 0);
    if (!p->renderer)
        p->renderer = SDL_CreateRenderer(p->window, -1, SDL_RENDERER_SOFTWARE);
    Uint32 texture_format = format->bits == 32 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_RGB565;
    if (p->renderer)
        p->texture = SDL_CreateTexture(p->renderer, texture_format, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!p->renderer || !p->texture) {
        std::string reason = std::string("cannot set up drawing into the window: ") + SDL_GetError();
        if (p->renderer)
            SDL_DestroyRenderer(p->renderer);
        SDL_DestroyWindow(p->window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        delete p;
        fail(reason);
    }
    SDL_SetTextureBlendMode(p->texture, SDL_BLENDMODE_NONE);
    // Letterboxing keeps the aspect; in full screen only whole scale factors,
    // so every console pixel becomes the same square block.
    SDL_RenderSetLogicalSize(p->renderer, width, height);
    SDL_RenderSetIntegerScale(p->renderer, console->windowed ? SDL_FALSE : SDL_TRUE);
    if (!console->windowed) {
        SDL_ShowCursor(SDL_DISABLE);
        settle_full_screen(p->window, display);
    }
    console->platform = p;
}

void sdl_console_update(Console* console)
{
    ConsolePlatform* p = console->platform;
    // Lets the window system hear from us even while the program is busy
    // loading between two updates; events stay queued for console_key.
    SDL_PumpEvents();
    const void* pixels = console->format.bits == 32 ? static_cast<const void*>(console->pixels32.data())
                                                     : static_cast<const void*>(console->pixels16.data());
    int pitch = console->width * (console->format.bits / 8);
    if (SDL_UpdateTexture(p->texture, nullptr, pixels, pitch) != 0)
        fail_sdl("cannot update the console");
    SDL_SetRenderDrawColor(p->renderer, 0, 0, 0, 255);
    if (SDL_RenderClear(p->renderer) != 0 || SDL_RenderCopy(p->renderer, p->texture, nullptr, nullptr) != 0)
        fail_sdl("cannot draw the console");
    SDL_RenderPresent(p->renderer);
}

void sdl_console_poll(Console* console)
{
    // Other events are drained so the queue never fills; a key press or a
    // close request stays pending for good, since the program never reads it.
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_KEYDOWN || event.type == SDL_QUIT ||
            (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE))
            console->key_pending = true;
    }
}

void sdl_console_close(Console* console)
{
    ConsolePlatform* p = console->platform;
    if (!console->windowed)
        SDL_ShowCursor(SDL_ENABLE);
    SDL_DestroyTexture(p->texture);
    SDL_DestroyRenderer(p->renderer);
    SDL_DestroyWindow(p->window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    delete p;
    console->platform = nullptr;
}

}  // namespace

void use_sdl_console(Platform& p)
{
    p.console_open = sdl_console_open;
    p.console_update = sdl_console_update;
    p.console_poll = sdl_console_poll;
    p.console_close = sdl_console_close;
}
