/*
 * Answers every music call on its own through a MusicStandIn, counting each call and keeping a
 * position the test sets, so no module file or sound is needed. Installing resets the counters,
 * the position, the failing loads and the syncs, and a note start runs the matching syncs on the
 * caller's thread.
 */
#include "music_double.h"

#include "music_backend.h"

#include <atomic>

namespace {

constexpr HMUSIC double_handle = 1;

std::atomic<DWORD> position{0};
std::atomic<bool> loads_fail{false};
std::atomic<uint32_t> position_reads{0};
MusicDoubleCalls calls{};

int double_init(int device, DWORD)
{
    calls.init++;
    calls.last_device = device;
    return 1;
}

HMUSIC double_load(const char*, DWORD)
{
    calls.load++;
    // Handle 1 every time, whatever the file, so a reload never changes it.
    return loads_fail ? 0 : double_handle;
}

int double_start()
{
    calls.start++;
    return 1;
}

int double_play(HMUSIC handle)
{
    calls.play++;
    return handle == double_handle;
}

DWORD double_get_position(HMUSIC handle)
{
    position_reads++;
    // Any other handle reads as a failed read, with all bits set.
    return handle == double_handle ? position.load() : 0xFFFFFFFFu;
}

int double_stop()
{
    calls.stop++;
    return 1;
}

int double_free()
{
    calls.free++;
    return 1;
}

const MusicStandIn calls_whole = {
    double_init, double_load, double_start, double_play, double_get_position, double_stop, double_free,
};

// Every device and clock hook is null; each BASS_* call checks stand_in first, so none of them is
// reached.
const MusicBackend backend = {
    "test double", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &calls_whole,
};

}  // namespace

const MusicBackend* music_double_backend()
{
    return &backend;
}

void music_double_install()
{
    music_use_backend(&backend);
    music_clear_syncs();
    position = 0;
    loads_fail = false;
    position_reads = 0;
    calls = MusicDoubleCalls{};
    music_handle = 0;
}

void music_double_set_position(uint32_t order, uint32_t row)
{
    // Order 3, row 5 gives 0x00050003, the layout BASS_ChannelGetPosition reports.
    position = (row << 16) | (order & 0xFFFFu);
}

void music_double_set_raw_position(DWORD p)
{
    position = p;
}

void music_double_fail_loads(bool fail)
{
    loads_fail = fail;
}

void music_double_note(uint32_t instrument, uint32_t note)
{
    music_note_started(double_handle, instrument, note);
}

uint32_t music_double_position_reads()
{
    return position_reads;
}

MusicDoubleCalls music_double_calls()
{
    return calls;
}
