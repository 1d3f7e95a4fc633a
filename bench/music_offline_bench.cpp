// The offline backend renders a real module frame by frame (34 ms a frame),
// with the show's three syncs registered; the counter real_time_factor is
// seconds of music per second of wall time. The whole show must render at
// least 100 times faster than real time, pictures included, so the music's
// share has to stay well above that.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include "music_player.h"

namespace {

const char* const module_path = "/usr/share/games/biniax2/music/biniax_common05.it";
int notes = 0;

void count_note(HSYNC, DWORD, DWORD, DWORD)
{
    notes++;
}

void BM_OfflineRender(benchmark::State& state)
{
    struct stat st;
    if (stat(module_path, &st) != 0) {
        state.SkipWithError("the module of biniax2-data is missing (make deps installs it)");
        return;
    }
    const uint32_t frames = 60000 / 34;  // a minute of music
    const bool keep_audio = state.range(0) != 0;
    std::vector<int16_t> audio;
    for (auto _ : state) {
        music_use_backend(music_offline_backend());
        BASS_Init(-1, 44100, 0, nullptr);
        HMUSIC h = BASS_MusicLoad(0, module_path, 0, 0, BASS_MUSIC_LOOP);
        for (DWORD inst : {1u, 2u, 7u})
            BASS_ChannelSetSync(h, BASS_SYNC_MUSICINST, 0xFFFF0000u | inst, count_note, 0);
        BASS_MusicPlay(h);
        for (uint32_t k = 1; k <= frames; k++) {
            audio.clear();
            music_offline_advance_to_frame(k, keep_audio ? &audio : nullptr);
        }
        BASS_Free();
    }
    double seconds_of_music = double(music_offline_frame_sample(frames)) / music_sample_rate;
    state.counters["real_time_factor"] =
        benchmark::Counter(seconds_of_music * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OfflineRender)->Arg(1)->Arg(0)->ArgName("keep_audio")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
