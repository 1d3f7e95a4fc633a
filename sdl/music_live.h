// The music layer's live backend on the desktop (select it with
// music_use_backend()): BASS_Init(-1) opens the default output device at
// 44100 Hz stereo through SDL2; BASS_Init(-2) (or 0) plays without sound in
// real time, with the same position and syncs. When no output device can be
// opened at all, BASS_Init still succeeds, plays silently and writes one
// notice to standard error. Syncs run on a thread of the layer's own when
// their row is heard.
#pragma once
#include "music.h"

const MusicBackend* music_live_backend();
