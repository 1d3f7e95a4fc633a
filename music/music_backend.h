// What a music backend supplies to the layer of music.h, and what the layer
// keeps for it. The layer owns the loaded module and its bookkeeping (the
// handle, counted on and never reused; whether it plays; the position heard;
// nothing works before BASS_Init or after BASS_Free); a backend does only the
// device and clock work around it: it opens and closes its output, turns it
// on and off, starts the module playing, and publishes what is heard.
//
// The main thread makes every BASS_* call and so every call below; a backend's
// own threads may read the module and publish positions while it plays.
#pragma once
#include "music.h"

struct MusicModule;

// The calls of music.h as a test double answers them on its own, without a
// module file: a backend that sets MusicBackend::stand_in is handed the calls
// whole and the layer keeps nothing for it (music_double.h).
struct MusicStandIn {
    int (*init)(int device, DWORD freq);
    HMUSIC (*load)(const char* file, DWORD flags);
    int (*start)();
    int (*play)(HMUSIC handle);
    DWORD (*get_position)(HMUSIC handle);
    int (*stop)();
    int (*free)();
};

struct MusicBackend {
    const char* name;
    // BASS_Init: opens the output (device as BASS_Init takes it; freq asked
    // for) and turns it on. Returns the sample rate to render the module at,
    // or 0 when the output cannot be opened (BASS_Init then fails).
    int32_t (*open)(int device, DWORD freq);
    // BASS_Start (true) and BASS_Stop (false).
    void (*output)(bool on);
    // BASS_MusicPlay, once per loaded module: the module begins playing.
    void (*play)();
    // Before the layer lets go of the module (a new load, BASS_Free): stop
    // reading it and forget everything rendered from it.
    void (*let_go)();
    // Before every position read of the loaded module; may be null.
    void (*read)();
    // BASS_Free, after let_go: closes the output.
    void (*close)();
    // Null but for a test double (see MusicStandIn).
    const MusicStandIn* stand_in;
};

// The loaded module (null when none), its handle (0 when none), and whether
// BASS_MusicPlay has started it.
MusicModule* music_loaded_module();
HMUSIC music_loaded_handle();
bool music_playing();

// The position heard (order in the low 16 bits, row in the high 16), as
// BASS_ChannelGetPosition reports it; 0 on a new load. Any thread.
void music_publish_position(uint32_t position);
