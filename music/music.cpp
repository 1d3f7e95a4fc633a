#include "music.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "music_backend.h"
#include "music_module.h"

HMUSIC music_handle = 0;

namespace {

struct Sync {
    HSYNC id;
    HMUSIC handle;
    uint32_t instrument;
    uint32_t note;  // 0xFFFF: any note
    SYNCPROC* proc;
    DWORD user;
};

const MusicBackend* current_backend = nullptr;

// The loaded module and its bookkeeping (music_backend.h).
bool initialised = false;
int32_t rate = 0;  // what the backend's open returned
MusicModule* module = nullptr;
HMUSIC handle = 0;
HMUSIC last_handle = 0;
bool playing = false;
std::atomic<uint32_t> position{0};

const MusicStandIn* stand_in()
{
    return current_backend ? current_backend->stand_in : nullptr;
}

// Lets go of the module and everything rendered from it.
void unload()
{
    current_backend->let_go();
    music_module_close(module);
    module = nullptr;
    handle = 0;
    playing = false;
    position = 0;
}

// Registration happens on the main thread while note starts arrive on a
// backend's thread; the list is copied under the lock and the procedures are
// called without it, so a procedure that waits for the show cannot hold up
// a later registration or another note.
std::mutex sync_lock;
std::vector<Sync> syncs;
HSYNC next_sync_id = 1;

}  // namespace

void music_use_backend(const MusicBackend* backend)
{
    current_backend = backend;
}

const MusicBackend* music_current_backend()
{
    return current_backend;
}

MusicModule* music_loaded_module()
{
    return module;
}

HMUSIC music_loaded_handle()
{
    return handle;
}

bool music_playing()
{
    return playing;
}

void music_publish_position(uint32_t p)
{
    position.store(p, std::memory_order_release);
}

int BASS_Init(int device, DWORD freq, DWORD /*flags*/, void* /*win*/)
{
    if (const MusicStandIn* s = stand_in())
        return s->init(device, freq);
    if (!current_backend || initialised)
        return 0;
    rate = current_backend->open(device, freq);
    if (rate == 0)
        return 0;
    initialised = true;
    return 1;
}

HMUSIC BASS_MusicLoad(int mem, const char* file, DWORD offset, DWORD length, DWORD flags)
{
    // Only whole files are loaded; the program never loads from memory.
    if (mem != 0 || offset != 0 || length != 0 || !file)
        return 0;
    if (const MusicStandIn* s = stand_in())
        return s->load(file, flags);
    if (!current_backend || !initialised)
        return 0;
    unload();
    module = music_module_open(file, (flags & BASS_MUSIC_LOOP) != 0, rate);
    if (!module)
        return 0;
    // Never 0 and never reused, so a stale handle cannot reach a newer module.
    if (++last_handle == 0)
        ++last_handle;
    handle = last_handle;
    return handle;
}

int BASS_Start()
{
    if (const MusicStandIn* s = stand_in())
        return s->start();
    if (!current_backend || !initialised)
        return 0;
    current_backend->output(true);
    return 1;
}

HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, DWORD param, SYNCPROC* proc, DWORD user)
{
    if (type != BASS_SYNC_MUSICINST || !proc || handle == 0)
        return 0;
    std::lock_guard<std::mutex> guard(sync_lock);
    Sync s{next_sync_id++, handle, param & 0xFFFFu, param >> 16, proc, user};
    syncs.push_back(s);
    return s.id;
}

int BASS_MusicPlay(HMUSIC h)
{
    if (const MusicStandIn* s = stand_in())
        return s->play(h);
    if (!current_backend || h == 0 || h != handle)
        return 0;
    if (playing)
        return 1;
    playing = true;
    current_backend->play();
    return 1;
}

DWORD BASS_ChannelGetPosition(DWORD h)
{
    if (const MusicStandIn* s = stand_in())
        return s->get_position(h);
    if (!current_backend || h == 0 || h != handle)
        return 0xFFFFFFFFu;
    if (current_backend->read)
        current_backend->read();
    return position.load(std::memory_order_acquire);
}

int BASS_Stop()
{
    if (const MusicStandIn* s = stand_in())
        return s->stop();
    if (!current_backend || !initialised)
        return 0;
    current_backend->output(false);
    return 1;
}

int BASS_Free()
{
    int result = 0;
    if (const MusicStandIn* s = stand_in()) {
        result = s->free();
    } else if (current_backend && initialised) {
        unload();
        current_backend->close();
        initialised = false;
        result = 1;
    }
    music_clear_syncs();
    return result;
}

void music_note_started(HMUSIC handle, uint32_t instrument, uint32_t note)
{
    std::vector<Sync> matched;
    {
        std::lock_guard<std::mutex> guard(sync_lock);
        for (const Sync& s : syncs) {
            if (s.handle == handle && s.instrument == instrument &&
                (s.note == 0xFFFFu || s.note == note))
                matched.push_back(s);
        }
    }
    for (const Sync& s : matched)
        s.proc(s.id, handle, note, s.user);
}

void music_clear_syncs()
{
    std::lock_guard<std::mutex> guard(sync_lock);
    syncs.clear();
}
