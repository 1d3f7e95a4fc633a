// The program's start-up sequence, in pieces that the platforms' drivers and
// the off-line renderer share: the command line, the music's start, the live
// show's start and end, and the whole program. The display objects that the
// live show builds are display.h's; the frame loop's turn is frame_turn.h's.
#pragma once
#include <cstdint>

#include "display.h"
#include "music.h"
#include "options.h"

// Order 29, row 0: the show ends here, live and rendered.
constexpr uint32_t show_end_position = 29 * 64;

// The music's start, live and rendered alike: BASS_Init with device (up to
// ten tries), then the module "stupid.it". On a failed load tells the viewer
// (".music not found." on standard error, and in the message box when
// message_box is true), frees the music again and returns false.
bool load_show_music(int device, bool message_box);
// Then, once the output runs: the show's set-up (setup_show), the trace's
// syncs on instruments 1, 2 and 7 when tracing (after the show's own, so
// each runs right after the show's handler for the same note, with the
// instrument as its user value), the trace's origin (read once the set-up is
// done), and BASS_MusicPlay.
void play_show_music(uint32_t (*trace_origin)(), SYNCPROC* trace_sync_proc);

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

// The command line and what it asks for before the show: the usage text,
// help, version, -C and the trace file. False when the program ends here,
// with the exit code.
bool program_begin(int argc, char** argv, Options& options, int& exit_code);
// --mode and --no-music as the mode settings; false when neither was given
// (the setup dialog decides).
bool settings_from_options(const Options& options);

// The whole program: the command line, the dialog, the show (through the
// platform of platform.h). Returns the exit code.
int tamblin_main(int argc, char** argv);
