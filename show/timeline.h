// The show's script: the show state, the three note handlers and the
// per-frame timeline update driven by the song position.
//
// Threads: the music layer may run the handlers on a thread of its own. Each
// handler takes the show lock; the main loop holds it around compose_frame and
// around timeline_update, so a note's changes land as a whole between them,
// in order of arrival. A handler that arrives on the thread already holding
// the lock (a backend that plays notes from inside BASS_ChannelGetPosition)
// is queued and applied by show_unlock. With no second thread, the calls cost
// an uncontended lock.
#pragma once
#include <cstdint>

#include "music.h"

// Step counters use -1 for off; flags are 0 for off.
extern int32_t inst1_step;       // plim picture on notes of instrument 1, 0..5
extern float flash;              // brightness of the triangle field, 0..1
extern float swell_phase;        // radians, phase of the triangle swell
extern int32_t pic_select;       // img picture, 0..7
extern int32_t sub_on;           // subtractive overlay
extern int32_t frame_step;       // step in frame_seq, 0..5
extern int32_t vid_step;         // step in vid_seq, 0..7
extern int32_t neo_step;         // step in neo_seq, 0..13
extern int32_t frames_additive;  // frame pictures added under the tear
extern int32_t logo_on;          // logo layer when exactly 1
extern int32_t group_mode;       // 0 none, 1 jittered group, 2 opaque group2
extern int32_t greetz_on;
extern int32_t greetz_y;         // top row of the greetings picture
extern int32_t tasty_on;
extern int32_t doggy_on;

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

void show_lock();
void show_unlock();

// Puts the state above (not the field, the tear or the random source) back
// to its starting values, for a second run in one process.
void reset_show_state();
