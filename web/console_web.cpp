// The console in the page: a canvas of the console's size that the page
// scales by whole device pixels without smoothing. Each update widens the
// picture as the screen shows it (console_snapshot: 16-bit pixels widened
// back from 5-6-5) into RGBA bytes for the canvas.
#include "console_web.h"

#include "console.h"
#include "page.h"

struct ConsolePlatform {
    std::vector<uint8_t> rgba;
};

namespace {

void web_console_open(Console* console, const char* title)
{
    auto* p = new ConsolePlatform;
    p->rgba.assign(size_t(console->width) * console->height * 4, 255);
    console->platform = p;
    page_console_open(console->width, console->height, console->windowed, console->format.bits == 16, title);
}

void web_console_update(Console* console)
{
    const std::vector<uint32_t> shown = console_snapshot(console);
    uint8_t* out = console->platform->rgba.data();
    for (size_t i = 0; i < shown.size(); i++, out += 4) {
        out[0] = uint8_t(shown[i] >> 16);
        out[1] = uint8_t(shown[i] >> 8);
        out[2] = uint8_t(shown[i]);
    }
    page_console_show(console->platform->rgba.data(), console->width, console->height);
}

void web_console_poll(Console* console)
{
    if (page_key_pending())
        console->key_pending = true;
}

void web_console_close(Console* console)
{
    page_console_close();
    delete console->platform;
    console->platform = nullptr;
}

}  // namespace

void use_web_console(Platform& p)
{
    p.console_open = web_console_open;
    p.console_update = web_console_update;
    p.console_poll = web_console_poll;
    p.console_close = web_console_close;
}
