// The desktop's frame loop: the turns of frame_turn.h one after another on the
// main thread, with the wait of frame_wait.h between their halves.
#pragma once
#include <cstdint>

#include "entry.h"
#include "frame_turn.h"

// Runs frames until a key is pending or the song position read at the end of
// a turn is 1856 (order 29) or more; returns the number of frames composed.
uint32_t run_frame_loop(DisplayObjects& display);

// The live show from start to end, blocking (the desktop's play_show in platform.h).
void play_show_blocking();
