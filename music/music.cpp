#include "music.h"

#include <mutex>
#include <vector>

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

int BASS_Init(int device, DWORD freq, DWORD /*flags*/, void* /*win*/)
{
    if (!current_backend || !current_backend->init)
        return 0;
    return current_backend->init(device, freq);
}

HMUSIC BASS_MusicLoad(int mem, const char* file, DWORD offset, DWORD length, DWORD flags)
{
    // Only whole files are loaded; the program never loads from memory.
    if (mem != 0 || offset != 0 || length != 0 || !file)
        return 0;
    if (!current_backend || !current_backend->load)
        return 0;
    return current_backend->load(file, flags);
}

int BASS_Start()
{
    if (!current_backend || !current_backend->start)
        return 0;
    return current_backend->start();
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

int BASS_MusicPlay(HMUSIC handle)
{
    if (!current_backend || !current_backend->play)
        return 0;
    return current_backend->play(handle);
}

DWORD BASS_ChannelGetPosition(DWORD handle)
{
    if (!current_backend || !current_backend->get_position)
        return 0xFFFFFFFFu;
    return current_backend->get_position(handle);
}

int BASS_Stop()
{
    if (!current_backend || !current_backend->stop)
        return 0;
    return current_backend->stop();
}

int BASS_Free()
{
    int result = 0;
    if (current_backend && current_backend->free)
        result = current_backend->free();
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
