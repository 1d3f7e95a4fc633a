// BASS_MusicLoad as every backend that plays a module file does it, once it
// has let go of the module it had: opens the file and gives it a new handle.
#pragma once
#include "music.h"
#include "music_module.h"

// Opens `file` at `rate` (looped forever when flags hold BASS_MUSIC_LOOP) into
// *module and returns its handle, counted on from *last_handle: never 0 and
// never reused, so a stale handle cannot reach a newer module. Returns 0, with
// *module null, when the file cannot be played.
HMUSIC music_load_module(const char* file, DWORD flags, int32_t rate, MusicModule** module, HMUSIC* last_handle);
