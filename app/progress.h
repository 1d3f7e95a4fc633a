// The renderer's progress line on standard error, redrawn in place about ten
// times a second: order and row, frames, elapsed time and an estimate of the
// time left. Silent when standard error is not a terminal.
#pragma once
#include <cstdint>

// end: the song position at which the rendering stops.
void progress_start(uint32_t end);
void progress_frame(uint32_t frames, uint32_t position);
// Draws the last state and ends the line.
void progress_finish();
// One line of its own, on a terminal only (for steps that take a while
// after the last frame).
void progress_note(const char* text);
