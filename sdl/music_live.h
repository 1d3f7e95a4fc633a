// The music layer's live backend on the desktop (select it with
// music_use_backend()): BASS_Init(-1) opens the default output device at
// 44100 Hz stereo through SDL2; BASS_Init(-2) (or 0) plays without sound in
// real time, with the same position and syncs. When no output device can be
// opened at all, BASS_Init still succeeds, plays silently and writes one
// notice to standard error. Syncs run on a thread of the layer's own when
// their row is heard. An output device that goes away during the show is
// noticed on the next position read: the music goes on silently in real time
// from where it was heard, with one notice, and the device is tried again
// every second until it is back.
#pragma once
#include "music.h"

const MusicBackend* music_live_backend();

#ifdef TAMBLIN_TEST_SWITCHES
// Only in the tests' build of the backend (tests/music): pretends the output
// device is unplugged (true; it stops taking sound and cannot be opened
// again) or plugged back in (false).
void music_live_test_unplug(bool gone);
// True while the music is heard through an output device, false while silent.
bool music_live_heard_through_device();
#endif
