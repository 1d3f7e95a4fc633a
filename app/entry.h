// The program's entry and its frame loop, in pieces that a renderer driving
// the same show off-line can reuse: the display objects with their set-up,
// present and tear-down, the loading screen, and one turn of the frame loop.
#pragma once
#include <cstdint>

#include "display.h"

// Built in this order, destroyed in the reverse; null until built.
struct DisplayObjects {
    Console* console = nullptr;
    Format* surface_format = nullptr;
    Format* console_format = nullptr;
    Area* destination = nullptr;
    Surface* surface = nullptr;
};

// Opens the console in the mode of the mode settings and makes the surface.
// Raises ptc::DynamicError; whatever was built stays in display for tear-down.
void build_display(DisplayObjects& display);
// Copies the surface to the console (into the middle of a 640 by 480 one) and updates it.
void present(DisplayObjects& display);
// Destroys what was built, in reverse order; safe on a partly built set.
void tear_down_display(DisplayObjects& display);

// Loads "nnn\loaddah.jpg", draws it at (0, 0) and presents it.
void show_loading_screen(DisplayObjects& display);

// BASS_Init with audio_device (up to ten tries), then the module "stupid.it".
// On a failed load tells the viewer (".music not found.") and returns false.
bool start_music_device();

// One turn's results, for the trace and the off-line renderer.
struct FrameTurn {
    uint32_t mark;      // tick count at the frame's mark
    int32_t delta;      // steps handed to timeline_update
    uint32_t position;  // song position read at the end of the turn
};

// Marks the timer, composes into frame (the locked surface) under the show's lock.
void compose_turn(uint32_t* frame, FrameTurn& turn);
// After presenting: waits out the frame (at least one timer step after the
// mark, polling the clock) and then advances the turn by the steps elapsed.
void finish_turn(FrameTurn& turn);
// Advances the timeline by delta steps under the show's lock and reads the
// song position; an off-line renderer calls it with its own step count.
void advance_turn(FrameTurn& turn, int32_t delta);

// The show state as the trace writes it, in the order of trace_state_names.
void read_show_state(double state[14]);

// Runs frames until a key is pending or the song position read at the end of
// a turn is 1856 (order 29) or more; returns the number of frames composed.
uint32_t run_frame_loop(DisplayObjects& display);

// The whole program: the command line, the dialog, the show. Returns the exit code.
int tamblin_main(int argc, char** argv);
