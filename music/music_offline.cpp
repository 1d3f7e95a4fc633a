// The offline backend: virtual time driven by the host, no threads, no device.
#include "music_load.h"
#include "music_module.h"
#include "music_player.h"

#include <atomic>

namespace {

MusicModule* module = nullptr;
HMUSIC handle = 0;
HMUSIC last_handle = 0;
bool playing = false;
// Read by other threads only in the program's tests; the offline host itself
// reads it on the thread that advances the clock.
std::atomic<uint32_t> position{0};
std::atomic<uint64_t> event_sample{0};
std::vector<MusicEvent> events;

void unload()
{
    music_module_close(module);
    module = nullptr;
    handle = 0;
    playing = false;
    position = 0;
    event_sample = 0;
    events.clear();
}

int offline_init(int, DWORD)
{
    return 1;
}

HMUSIC offline_load(const char* file, DWORD flags)
{
    unload();
    handle = music_load_module(file, flags, music_sample_rate, &module, &last_handle);
    return handle;
}

int offline_start()
{
    return 1;
}

int offline_play(HMUSIC h)
{
    if (h == 0 || h != handle)
        return 0;
    playing = true;
    return 1;
}

DWORD offline_get_position(HMUSIC h)
{
    if (h == 0 || h != handle)
        return 0xFFFFFFFFu;
    return position.load();
}

int offline_stop()
{
    playing = false;
    return 1;
}

int offline_free()
{
    unload();
    return 1;
}

const MusicBackend backend = {
    "offline", offline_init, offline_load, offline_start,
    offline_play, offline_get_position, offline_stop, offline_free,
};

}  // namespace

const MusicBackend* music_offline_backend()
{
    return &backend;
}

void music_offline_advance_to_frame(uint32_t k, std::vector<int16_t>* audio_out)
{
    if (!playing || !module)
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
    HMUSIC h = handle;
    for (const MusicEvent& e : due) {
        position = e.position;
        event_sample = e.sample;
        if (e.instrument != 0)
            music_note_started(h, e.instrument, e.note);
        if (h != handle)
            return;  // a handler unloaded or replaced the module
    }
    position = music_module_position(module);
}

uint64_t music_offline_event_sample()
{
    return event_sample.load();
}
