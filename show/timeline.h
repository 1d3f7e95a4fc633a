// The show's script: the three note handlers and the per-frame timeline
// update driven by the song position, over the show state (show_state.h).
// Each handler takes the show lock (show_lock.h).
#pragma once
#include <cstdint>

#include "music.h"
#include "show_lock.h"
#include "show_state.h"

// The show state (flash, pic_select, the step counters, the flags, ...) is
// listed in show_state.h.

// Step counter to picture index.
extern const int32_t frame_seq[6];
extern const int32_t vid_seq[8];
extern const int32_t neo_seq[14];

// Sync procedures for instruments 1, 2 and 7.
void on_instrument1(HSYNC handle, DWORD channel, DWORD data, DWORD user);
void on_instrument2(HSYNC handle, DWORD channel, DWORD data, DWORD user);
void on_instrument7(HSYNC handle, DWORD channel, DWORD data, DWORD user);

// Registers the three handlers on music_handle, any note.
void register_show_syncs();

// Reads the song position and advances the show by delta timer steps.
void timeline_update(int32_t delta);

