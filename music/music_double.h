// The test double of the music layer: no sound and no clock. A test sets the
// position that BASS_ChannelGetPosition reports and plays notes by hand; the
// registered syncs run on the thread that calls music_double_note(). It plays
// no module file, so it answers the calls of music.h whole (a MusicStandIn of
// music_backend.h): loads succeed without BASS_Init, always with handle 1.
#pragma once
#include "music.h"

const MusicBackend* music_double_backend();

// Selects the double, resets it (position 0, loads succeed) and forgets all syncs.
void music_double_install();

void music_double_set_position(uint32_t order, uint32_t row);
void music_double_set_raw_position(DWORD position);  // e.g. 0xFFFFFFFF, a failed read
void music_double_fail_loads(bool fail);             // BASS_MusicLoad then returns 0

// Starts a note of the instrument (from 1); note 0..119, any value the syncs may filter on.
void music_double_note(uint32_t instrument, uint32_t note = 60);

// How often the position has been read since the install (any thread may ask).
uint32_t music_double_position_reads();

// What the double has been asked to do, for tests of the call order.
struct MusicDoubleCalls {
    int init, load, start, play, stop, free;
    int last_device;
};
MusicDoubleCalls music_double_calls();
