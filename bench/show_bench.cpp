// Frame composition speed in the states of show_states.h.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "composer.h"
#include "show_random.h"
#include "show_states.h"
#include "triangle_field.h"

namespace {

// Runs one of the show_states setters once, outside the timing, then times compose_frame into a
// 400 by 300 buffer (120000 pixels). show_random_state is read only after set_state, because the
// setters set it themselves.
void BM_ComposeFrame(benchmark::State& state, void (*set_state)())
{
    set_state();
    std::vector<uint32_t> frame_pixels(400 * 300);
    const uint32_t random_start = show_random_state;
    for (auto _ : state) {
        show_random_state = random_start;  // same jitter every pass
        compose_frame(frame_pixels.data());
        // DoNotOptimize and ClobberMemory make the buffer's writes count as used, so the compiler
        // cannot drop the composition.
        benchmark::DoNotOptimize(frame_pixels.data());
        benchmark::ClobberMemory();
    }
}
// BENCHMARK_CAPTURE passes the setter as the extra argument, giving runs named heaviest, typical
// and every_layer.
BENCHMARK_CAPTURE(BM_ComposeFrame, heaviest, heaviest_state)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ComposeFrame, typical, typical_state)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ComposeFrame, every_layer, every_layer_state)->Unit(benchmark::kMicrosecond);

// Clears the same buffer and nothing else, as a floor to set the composed frames against.
void BM_FrameClear(benchmark::State& state)
{
    std::vector<uint32_t> frame_pixels(400 * 300);
    for (auto _ : state) {
        std::memset(frame_pixels.data(), 0, frame_pixels.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(frame_pixels.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameClear)->Unit(benchmark::kMicrosecond);

// The field alone at full flash and largest swell: the bulk of a heavy frame.
void BM_DrawTriangleField(benchmark::State& state)
{
    start_show(static_cast<float>(M_PI / 2));
    std::vector<uint32_t> frame_pixels(400 * 300);
    for (auto _ : state) {
        draw_triangle_field(frame_pixels.data(), 1.0f);
        benchmark::DoNotOptimize(frame_pixels.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawTriangleField)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
