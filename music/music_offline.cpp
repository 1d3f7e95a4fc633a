// The offline backend: virtual time driven by the host, no threads, no device.
#include "music_backend.h"
#include "music_module.h"
#include "music_player.h"

#include <atomic>

namespace {

// Between BASS_Init or BASS_Start and BASS_Stop: the clock moves.
bool running = false;
// Read by other threads only in the program's tests; the offline host itself
// reads it on the thread that advances the clock.
std::atomic<uint64_t> event_sample{0};
std::vector<MusicEvent> events;

int32_t offline_open(int, DWORD)
{
    running = true;
    return int32_t(music_sample_rate);
}

void offline_output(bool on)
{
    running = on;
}

void offline_play()
{
}

void offline_let_go()
{
    event_sample = 0;
    events.clear();
}

void offline_close()
{
    running = false;
}

const MusicBackend backend = {
    "offline", offline_open, offline_output, offline_play, offline_let_go, nullptr, offline_close, nullptr,
};

}  // namespace

const MusicBackend* music_offline_backend()
{
    return &backend;
}

void music_offline_advance_to_frame(uint32_t k, std::vector<int16_t>* audio_out)
{
    MusicModule* module = music_loaded_module();
    if (!running || !music_playing() || !module)
        return;
    uint64_t target = music_offline_frame_sample(k);
    uint64_t done = music_module_frames(module);
    if (target <= done)
        return;
    size_t frames = static_cast<size_t>(target - done);
    int16_t* out = nullptr;
    if (audio_out) {
        size_t old = audio_out->size();
        audio_out->resize(old + 2 * frames);
        out = audio_out->data() + old;
    }
    events.clear();
    music_module_render(module, out, frames, &events);

    // A sync may call back into the layer (even BASS_Free), so the events are
    // walked in a vector of their own, which a nested call cannot touch.
    std::vector<MusicEvent> due;
    due.swap(events);
    const HMUSIC h = music_loaded_handle();
    for (const MusicEvent& e : due) {
        music_publish_position(e.position);
        event_sample = e.sample;
        if (e.instrument != 0)
            music_note_started(h, e.instrument, e.note);
        if (h != music_loaded_handle())
            return;  // a handler unloaded or replaced the module
    }
    music_publish_position(music_module_position(module));
}

uint64_t music_offline_event_sample()
{
    return event_sample.load();
}
