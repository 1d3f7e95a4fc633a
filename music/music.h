// The music layer: the eight calls through which the program plays its module,
// named and typed as the module-player library the show was first written for,
// and the global music_handle.
//
// The layer itself keeps the loaded module: its handle, whether it plays, the
// position heard, loading and letting go. Behind the calls sit interchangeable
// backends chosen at run time with music_use_backend(), which do only the
// device and clock work (music_backend.h): live output or silent real time
// (the platform layers'), offline virtual time (music_player.h) and a test
// double (music_double.h). Backends report note starts through
// music_note_started(), which calls the procedures registered with
// BASS_ChannelSetSync.
#pragma once
#include <cstdint>

typedef uint32_t DWORD;
typedef uint32_t HMUSIC;
typedef uint32_t HSYNC;

// A sync procedure: sync handle, channel, event data, user value.
typedef void SYNCPROC(HSYNC handle, DWORD channel, DWORD data, DWORD user);

constexpr DWORD BASS_SYNC_MUSICINST = 1;  // sync type: an instrument starts a note
constexpr DWORD BASS_MUSIC_LOOP = 4;      // BASS_MusicLoad flag: loop forever
constexpr int BASS_DEVICE_DEFAULT = -1;   // BASS_Init: the default output device
constexpr int BASS_DEVICE_NOSOUND = -2;   // BASS_Init: no sound, real time all the same

int BASS_Init(int device, DWORD freq, DWORD flags, void* win);
HMUSIC BASS_MusicLoad(int mem, const char* file, DWORD offset, DWORD length, DWORD flags);
int BASS_Start();
// param: instrument (from 1) in the low 16 bits, note in the high 16 (0xFFFF: any).
HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, DWORD param, SYNCPROC* proc, DWORD user);
int BASS_MusicPlay(HMUSIC handle);
// Order being heard in the low 16 bits, row in the high 16; all bits set on failure.
DWORD BASS_ChannelGetPosition(DWORD handle);
int BASS_Stop();
int BASS_Free();

extern HMUSIC music_handle;

// order * 64 + row from a position value, in unsigned 32-bit arithmetic.
inline uint32_t song_position(DWORD p)
{
    return (p >> 16) + ((p & 0xFFFFu) << 6);
}

// A backend (music_backend.h): where the music is heard and on which clock.
struct MusicBackend;

// Selects the backend for every later call; null selects none (all calls fail).
void music_use_backend(const MusicBackend* backend);
const MusicBackend* music_current_backend();

// Called by a backend when a note starts: runs every registered sync whose
// instrument matches and whose note is 0xFFFF or equal, in registration order,
// on the caller's thread. Never call it while holding a lock of the backend's.
void music_note_started(HMUSIC handle, uint32_t instrument, uint32_t note);

// Forgets every registered sync (BASS_Free does it too).
void music_clear_syncs();
