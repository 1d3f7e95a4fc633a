// tamblin on the desktop: SDL2 for the picture and the sound, GTK 3 for the
// setup dialog and the message box, files for a rendering. This is where the
// desktop fills in the table of platform.h.
#include "console_sdl.h"
#include "dialog_gtk.h"
#include "entry.h"
#include "frame_loop.h"
#include "message_box.h"
#include "music_live.h"
#include "platform.h"

int main(int argc, char** argv)
{
    platform.name = "desktop";
    use_sdl_console(platform);
    platform.setup_dialog = show_setup_dialog;
    platform.message_box = show_message_box;
    platform.live_music = music_live_backend;
    platform.play_show = play_show_blocking;
    platform_use_files(platform);
    return tamblin_main(argc, argv);
}
