// One turn of the live show's frame loop, in two halves around the wait,
// which belongs to the platform's driver (a sleep and a poll on the desktop,
// a timer in the browser).
#pragma once
#include <cstdint>

#include "display.h"

// One turn's results, for the trace and the off-line renderer.
struct FrameTurn {
    uint32_t mark;      // tick count at the frame's mark
    int32_t delta;      // steps handed to timeline_update
    uint32_t position;  // song position read at the end of the turn
};

// Marks the timer, composes into frame (the locked surface) under the show's lock.
void compose_turn(uint32_t* frame, FrameTurn& turn);
// Advances the timeline by delta steps under the show's lock and reads the
// song position; an off-line renderer calls it with its own step count.
void advance_turn(FrameTurn& turn, int32_t delta);

// The frame loop's state between turns.
struct FrameLoopState {
    uint32_t index = 0;     // frames composed so far
    uint32_t position = 0;  // song position read at the end of the last turn
    FrameTurn turn;
};
// The first half of a turn: false when the show ends (a key is pending, or
// the position read at the end of the last turn is show_end_position or more);
// else composes and presents. The driver then waits until timer_delta() is at
// least 1 and calls frame_turn_finish with it.
bool frame_turn_start(DisplayObjects& display, FrameLoopState& loop);
// The second half: advances the timeline by delta, reads the position and
// writes the frame's trace line.
void frame_turn_finish(FrameLoopState& loop, int32_t delta);
