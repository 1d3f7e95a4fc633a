// The mode settings of a run: the display mode and the music choice, set by
// the setup dialog or the command line before anything starts, read by the
// entry, the display set-up and BASS_Init.
#pragma once
#include <cstdint>

extern int32_t fullscreen;         // 0: the console is a window
extern int32_t window_in_640x480;  // 1: the picture sits centred in a 640 by 480 console
extern int32_t use_16bit;          // 1: the console uses the 5-6-5 format
extern int32_t play_music;         // the music box as read when the dialog was confirmed
extern int32_t audio_device;       // -1: default sound device, -2: no sound
extern int32_t display_number;     // the monitor for full screen, from 0; -1: the one with the pointer

// Back to the values at program start (400x300x32 full screen, music on).
void reset_settings();

// Mode 1 to 5 in the order of the dialog's radio buttons; false for any other number.
bool select_display_mode(int mode);
