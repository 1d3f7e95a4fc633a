/*
 * Holds the mode settings as globals; reset_settings repeats these start values and must be kept
 * in step with them.
 */
#include "settings.h"

int32_t fullscreen = 1;
int32_t window_in_640x480 = 0;
int32_t use_16bit = 0;
int32_t play_music = 1;
int32_t audio_device = -1;
int32_t display_number = -1;

void reset_settings()
{
    fullscreen = 1;
    window_in_640x480 = 0;
    use_16bit = 0;
    play_music = 1;
    audio_device = -1;
    display_number = -1;
}

bool select_display_mode(int mode)
{
    // fullscreen, window_in_640x480, use_16bit for each radio button, top to bottom.
    static const int32_t modes[5][3] = {{1, 0, 0}, {1, 0, 1}, {0, 0, 0}, {1, 1, 0}, {1, 1, 1}};
    // Mode 3, for instance, gives a window without the 640 by 480 border and without 16-bit
    // colour.
    if (mode < 1 || mode > 5)
        return false;
    fullscreen = modes[mode - 1][0];
    window_in_640x480 = modes[mode - 1][1];
    use_16bit = modes[mode - 1][2];
    return true;
}
