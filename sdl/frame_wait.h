// The desktop frame loop's wait between a frame's halves: until the frame
// timer counts its first step, 34 ms after the mark.
#pragma once

// Returns once timer_delta() is non-zero; sleeps through all but the last
// moment of the wait and polls the clock only then.
void wait_for_timer_step();
