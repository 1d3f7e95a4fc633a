// compose_frame in the browser, in the states of the native show_bench:
// prints one line per state, "NAME<TAB>microseconds per frame<TAB>frames".
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "composer.h"
#include "show_random.h"
#include "show_states.h"

namespace {

void measure(const char* name, void (*set_state)())
{
    set_state();
    std::vector<uint32_t> frame(400 * 300);
    const uint32_t random_start = show_random_state;
    volatile uint32_t sink = 0;
    // Warm up, then run for about a second.
    for (int i = 0; i < 20; i++) {
        show_random_state = random_start;
        compose_frame(frame.data());
    }
    int frames = 0;
    const double start = emscripten_get_now();
    double now = start;
    while (now - start < 1000.0) {
        show_random_state = random_start;  // same jitter every pass
        compose_frame(frame.data());
        sink = sink + frame[frames % frame.size()];
        frames++;
        now = emscripten_get_now();
    }
    std::printf("%s\t%.1f\t%d\n", name, (now - start) * 1000.0 / frames, frames);
}

}  // namespace

int main()
{
    measure("heaviest", heaviest_state);
    measure("typical", typical_state);
    measure("every_layer", every_layer_state);
    std::printf("done\n");
    return 0;
}
