// The display's share of a frame: copying the 400 by 300 surface into the
// console (dropping the top byte, or narrowing to 5-6-5) and updating it.
// Runs on SDL's off-screen driver, so the update is the software path.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "console_sdl.h"
#include "display.h"

namespace {

// Opens a console on SDL's off-screen driver in 32-bit or 5-6-5 format, and a 400 by 300 32-bit
// surface filled with varying pixels; the destructor releases them in reverse order.
struct Setup {
    Console* console = nullptr;
    Format* format = nullptr;
    Surface* surface = nullptr;
    Area* destination = nullptr;
    Setup(int bits, int width, int height)
    {
        // Set before the console is created, with overwrite on, so the off-screen driver is used
        // even where SDL_VIDEODRIVER is already set.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        use_sdl_console(platform);
        console = console_create();
        console_option(console, "windowed output");
        format = format_create_direct(32, 0xff0000, 0xff00, 0xff, 0);
        Format* console_format = bits == 16 ? format_create_direct(16, 0xf800, 0x7e0, 0x1f, 0)
                                            : format_create_direct(32, 0xff0000, 0xff00, 0xff, 0);
        console_open(console, "bench", width, height, console_format, 0);
        format_destroy(console_format);
        surface = surface_create(400, 300, format);
        // Corners 120,90 and 520,390 span 400 by 300, centred in a 640 by 480 console: (640 − 400)
        // / 2 = 120 and (480 − 300) / 2 = 90.
        destination = area_create(120, 90, 520, 390);
        uint32_t* frame = surface_lock(surface);
        for (int i = 0; i < 400 * 300; i++)
            frame[i] = uint32_t(i) * 2654435761u;
        surface_unlock(surface);
    }
    ~Setup()
    {
        area_destroy(destination);
        surface_destroy(surface);
        format_destroy(format);
        console_destroy(console);
    }
};

void BM_copy(benchmark::State& state)
{
    Setup s(int(state.range(0)), 400, 300);
    for (auto _ : state)
        surface_copy(s.surface, s.console);
    state.SetItemsProcessed(state.iterations() * 400 * 300);
}
BENCHMARK(BM_copy)->Arg(32)->Arg(16);

void BM_copy_area_640(benchmark::State& state)
{
    Setup s(int(state.range(0)), 640, 480);
    for (auto _ : state)
        surface_copy_area(s.surface, s.console, surface_area(s.surface), s.destination);
    // Items are the surface's 400 × 300 pixels, since only they are copied, not the whole 640 ×
    // 480 console.
    state.SetItemsProcessed(state.iterations() * 400 * 300);
}
BENCHMARK(BM_copy_area_640)->Arg(32)->Arg(16);

// No items counter here: the time per iteration is one whole frame, the copy plus the console's
// update.
void BM_copy_and_update(benchmark::State& state)
{
    Setup s(int(state.range(0)), 400, 300);
    for (auto _ : state) {
        surface_copy(s.surface, s.console);
        console_update(s.console);
    }
}
BENCHMARK(BM_copy_and_update)->Arg(32)->Arg(16);

}  // namespace

BENCHMARK_MAIN();
