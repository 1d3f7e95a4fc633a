// The program's entry and its frame loop, in pieces that the platform drivers
// and the off-line renderer share: the display objects with their set-up,
// present and tear-down, the loading screen, the live show's start and end,
// and one turn of the frame loop in two halves around the wait, which belongs
// to the driver (a busy poll on the desktop, a timer in the browser).
#pragma once
#include <cstdint>

#include "display.h"
#include "options.h"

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
// Advances the timeline by delta steps under the show's lock and reads the
// song position; an off-line renderer calls it with its own step count.
void advance_turn(FrameTurn& turn, int32_t delta);

// The show state as the trace writes it, in the order of trace_state_names.
void read_show_state(double state[14]);

// The live show's start: the music device and module, the timer, the display
// with the loading screen, the show's syncs (and the trace's), then play.
// False when it did not start: the viewer has been told and everything that
// was started is ended again.
bool live_show_start(DisplayObjects& display);
// The same in two halves, for a host that must let the loading screen be
// seen: up to the loading screen (false as above), then the rest.
bool live_show_open(DisplayObjects& display);
void live_show_play();
// The live show's end: the display torn down, the music stopped and freed.
void live_show_end(DisplayObjects& display);

// The frame loop's state between turns.
struct FrameLoopState {
    uint32_t index = 0;     // frames composed so far
    uint32_t position = 0;  // song position read at the end of the last turn
    FrameTurn turn;
};
// The first half of a turn: false when the show ends (a key is pending, or
// the position read at the end of the last turn is 1856, order 29, or more);
// else composes and presents. The driver then waits until timer_delta() is at
// least 1 and calls frame_turn_finish with it.
bool frame_turn_start(DisplayObjects& display, FrameLoopState& loop);
// The second half: advances the timeline by delta, reads the position and
// writes the frame's trace line.
void frame_turn_finish(FrameLoopState& loop, int32_t delta);

// The command line and what it asks for before the show: the usage text,
// help, version, -C and the trace file. False when the program ends here,
// with the exit code.
bool program_begin(int argc, char** argv, Options& options, int& exit_code);
// --mode and --no-music as the mode settings; false when neither was given
// (the setup dialog decides).
bool settings_from_options(const Options& options);

// The whole program: the command line, the dialog, the show (through the
// platform hooks of platform.h). Returns the exit code.
int tamblin_main(int argc, char** argv);
