// tamblin on Windows: SDL2 for the picture and the sound as on the desktop,
// the dialog manager for the setup dialog and the message box, files for a
// rendering. This is where Windows fills in the table of platform.h. A
// window program (no console opens when it is started from Explorer); its
// text goes where standard_output.h says.
#include "console_sdl.h"
#include "dialog_win32.h"
#include "entry.h"
#include "frame_loop.h"
#include "message_box_win32.h"
#include "music_live.h"
#include "platform.h"
#include "program.h"
#include "standard_output.h"

int windows_program(int argc, char** argv)
{
    platform.name = "windows";
    use_sdl_console(platform);
    platform.setup_dialog = show_setup_dialog_win32;
    platform.message_box = show_message_box_win32;
    platform.live_music = music_live_backend;
    platform.play_show = play_show_blocking;
    platform_use_files(platform);

    standard_output_begin();
    int code = tamblin_main(argc, argv);
    standard_output_end(code);
    return code;
}
