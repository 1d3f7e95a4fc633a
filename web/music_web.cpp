// The music layer's live backend in the browser. Everything runs on the
// page's main thread: between two frames the page calls music_web_pump with
// how much has been heard, which renders the module ahead (to the page's
// audio worklet when there is sound) and then publishes the rows and runs
// the syncs of the notes heard by now, in order.
#include "music_web.h"

#include <cstdio>
#include <deque>
#include <vector>

#include "music_load.h"
#include "music_module.h"
#include "music_player.h"
#include "page.h"

namespace {

bool initialised = false;
bool with_sound = false;
bool playing = false;
bool output_on = false;
MusicModule* module = nullptr;
HMUSIC handle = 0;
HMUSIC last_handle = 0;
uint32_t position = 0;
std::deque<MusicEvent> pending;
std::vector<MusicEvent> fresh;
std::vector<int16_t> rendered;

void unload()
{
    music_module_close(module);
    module = nullptr;
    handle = 0;
    playing = false;
    position = 0;
    pending.clear();
}

void set_output()
{
    page_audio_play(playing && output_on);
}

int web_init(int device, DWORD)
{
    if (initialised)
        return 0;
    with_sound = false;
    if (device != BASS_DEVICE_NOSOUND && device != 0) {
        with_sound = page_audio_available() != 0;
        if (!with_sound) {
            std::fputs("tamblin: no sound output could be opened; the music plays silently\n", stderr);
            page_notice("No sound could be started in this page: the music plays silently.");
        }
    }
    initialised = true;
    output_on = true;
    return 1;
}

HMUSIC web_load(const char* file, DWORD flags)
{
    if (!initialised)
        return 0;
    unload();
    handle = music_load_module(file, flags, music_sample_rate, &module, &last_handle);
    return handle;
}

int web_start()
{
    if (!initialised)
        return 0;
    output_on = true;
    set_output();
    return 1;
}

int web_play(HMUSIC h)
{
    if (h == 0 || h != handle)
        return 0;
    playing = true;
    set_output();
    return 1;
}

DWORD web_get_position(HMUSIC h)
{
    if (h == 0 || h != handle)
        return 0xFFFFFFFFu;
    return position;
}

int web_stop()
{
    if (!initialised)
        return 0;
    output_on = false;
    set_output();
    return 1;
}

int web_free()
{
    if (!initialised)
        return 0;
    unload();
    set_output();
    initialised = false;
    return 1;
}

const MusicBackend backend = {
    "web", web_init, web_load, web_start, web_play, web_get_position, web_stop, web_free,
};

}  // namespace

const MusicBackend* music_web_backend()
{
    return &backend;
}

void music_web_pump(double heard, double ahead)
{
    if (!playing || !module)
        return;
    const uint64_t done = music_module_frames(module);
    const double target = heard + ahead;
    if (target > double(done)) {
        // Whole reads of the scanner, so the rows are placed as on the desktop.
        size_t frames = (size_t(target - double(done)) / music_scan_frames + 1) * music_scan_frames;
        rendered.resize(2 * frames);
        fresh.clear();
        music_module_render(module, rendered.data(), frames, &fresh);
        if (with_sound)
            page_audio_push(rendered.data(), int(frames));
        pending.insert(pending.end(), fresh.begin(), fresh.end());
    }
    // A row is published before its notes, so a handler that reads the
    // position sees the row of its note.
    const HMUSIC h = handle;
    while (!pending.empty() && double(pending.front().sample) < heard) {
        MusicEvent e = pending.front();
        pending.pop_front();
        if (e.instrument == 0) {
            position = e.position;
            continue;
        }
        page_sync_latency((heard - double(e.sample)) * 1000.0 / music_sample_rate);
        music_note_started(h, e.instrument, e.note);
        if (h != handle)
            return;  // a handler unloaded or replaced the module
    }
}
