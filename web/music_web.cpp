// The music layer's live backend in the browser. Everything runs on the
// page's main thread: between two frames the page calls music_web_pump with
// how much has been heard, which renders the module ahead (to the page's
// audio worklet when there is sound) and then publishes the rows and runs
// the syncs of the notes heard by now, in order.
#include "music_web.h"

#include <cstdio>
#include <deque>
#include <vector>

#include "music_backend.h"
#include "music_module.h"
#include "music_player.h"
#include "page.h"

namespace {

bool with_sound = false;
bool output_on = false;
std::deque<MusicEvent> pending;
std::vector<MusicEvent> fresh;
std::vector<int16_t> rendered;

void set_output()
{
    page_audio_play(music_playing() && output_on);
}

int32_t web_open(int device, DWORD)
{
    with_sound = false;
    if (device != BASS_DEVICE_NOSOUND && device != 0) {
        with_sound = page_audio_available() != 0;
        if (!with_sound) {
            std::fputs("tamblin: no sound output could be opened; the music plays silently\n", stderr);
            page_notice("No sound could be started in this page: the music plays silently.");
        }
    }
    output_on = true;
    return int32_t(music_sample_rate);
}

void web_output(bool on)
{
    output_on = on;
    set_output();
}

void web_play()
{
    set_output();
}

void web_let_go()
{
    pending.clear();
}

void web_close()
{
    set_output();
}

const MusicBackend backend = {
    "web", web_open, web_output, web_play, web_let_go, nullptr, web_close, nullptr,
};

}  // namespace

const MusicBackend* music_web_backend()
{
    return &backend;
}

void music_web_pump(double heard, double ahead)
{
    MusicModule* module = music_loaded_module();
    if (!music_playing() || !module)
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
    const HMUSIC h = music_loaded_handle();
    while (!pending.empty() && double(pending.front().sample) < heard) {
        MusicEvent e = pending.front();
        pending.pop_front();
        if (e.instrument == 0) {
            music_publish_position(e.position);
            continue;
        }
        page_sync_latency((heard - double(e.sample)) * 1000.0 / music_sample_rate);
        music_note_started(h, e.instrument, e.note);
        if (h != music_loaded_handle())
            return;  // a handler unloaded or replaced the module
    }
}
