// The program renders the whole show (to position 1856) with --render null,
// with the pictures and the module that make-content makes: pictures loaded,
// every frame composed, the module rendered, nothing written. The counter
// real_time_factor is the show's own length (its frames times 34 ms) divided
// by the wall time of the whole run; it must stay at 100 or more.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string content;

void remove_content()
{
    std::filesystem::remove_all(content);
}

bool run(const std::string& command)
{
    int status = std::system(command.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Frames in a whole render, counted from its trace; 0 on failure.
size_t count_frames()
{
    std::string trace = content + "/trace.tsv";
    if (!run("'" TAMBLIN_BUILD_DIR "/tamblin' -C '" + content + "' --render null --trace '" + trace + "'"))
        return 0;
    std::ifstream in(trace);
    std::string line;
    size_t frames = 0;
    while (std::getline(in, line))
        frames += line.rfind("frame\t", 0) == 0;
    return frames;
}

void BM_RenderWholeShow(benchmark::State& state)
{
    if (content.empty()) {
        char pattern[] = "/tmp/tamblin-render-bench-XXXXXX";
        if (!mkdtemp(pattern) || !run("'" TAMBLIN_BUILD_DIR "/make-content' '" + std::string(pattern) + "'")) {
            state.SkipWithError("make-content failed");
            return;
        }
        content = pattern;
        std::atexit(remove_content);
    }
    static const size_t frames = count_frames();
    if (frames == 0) {
        state.SkipWithError("the render failed");
        return;
    }
    const std::string command = "'" TAMBLIN_BUILD_DIR "/tamblin' -C '" + content + "' --render null";
    double wall = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        bool ok = run(command);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok) {
            state.SkipWithError("the render failed");
            return;
        }
        state.SetIterationTime(seconds);
        wall += seconds;
    }
    const double show_seconds = double(frames) * 0.034;
    state.counters["show_seconds"] = show_seconds;
    state.counters["real_time_factor"] = show_seconds * double(state.iterations()) / wall;
}
BENCHMARK(BM_RenderWholeShow)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
