// The one seam between the portable program and the platform it runs on.
//
// The portable program is app/ (with show/, music/ and assets/ below it);
// a platform is one folder beside it (sdl/ with gtk/ on the desktop, web/ in
// the browser, win32/ with the parts of sdl/ that fit on Windows) that
// supplies exactly this list, and nothing else crosses between the two:
//
//   1. Its program: a CMake target in its folder that links `app` (and
//      `app_files` when it writes files, see 5) with its own sources.
//   2. An entry that fills in `platform` below from its own parts and then
//      runs the program: `main` calling tamblin_main (entry.h), or, where the
//      host must not block (the page), its own exported calls that run the
//      pieces of entry.h and render.h.
//   3. The console: the four console calls below, which show a Console
//      (console.h) in a window, a canvas, or the whole screen.
//   4. The viewer's side: the setup dialog and the message box (the dialog's
//      procedure and template are portable: dialog_proc.h, dialog_template.h).
//   5. The live show: the music backend that plays it (music_backend.h: a
//      device and a clock; the music layer keeps the module) and the driver
//      of the frame loop (entry.h: blocking, or one turn per host callback);
//      where --render and --snapshot go: the five file calls below, which
//      `app_files` supplies (png_out.h, video_out.h) to a platform that
//      writes files.
//
// A member left null means the platform has no such thing: no console (the
// console cannot open), no dialog (go with the defaults), no message box (the
// text goes to standard error only), no live music (every music call fails),
// no live show (the program ends after the dialog), no snapshot or video
// files (a rendering fails with a reason).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct Console;
struct MusicBackend;
struct VideoFormat;

struct Platform {
    const char* name = nullptr;

    // ---- 3. the console (display.h; console.h says what each call gets)
    // Width, height and format are set; opens the window (or page element)
    // and sets console->platform. Raises ptc::DynamicError with the reason.
    void (*console_open)(Console* console, const char* title) = nullptr;
    // Shows the console's pixels; raises ptc::DynamicError.
    void (*console_update)(Console* console) = nullptr;
    // Sets key_pending when a key was pressed or the viewer asked to close.
    void (*console_poll)(Console* console) = nullptr;
    // Undoes console_open.
    void (*console_close)(Console* console) = nullptr;

    // ---- 4. the viewer's side
    // Runs the setup dialog modally: 1 for go, 0 for no-go, -1 when no dialog
    // could be shown at all (go).
    intptr_t (*setup_dialog)() = nullptr;
    // A modal error box with one button (and the error icon); false when
    // none can be shown.
    bool (*message_box)(const char* text, const char* caption) = nullptr;

    // ---- 5. the live show, and where a rendering goes
    // The music backend of a live show: it decides where syncs are dispatched.
    const MusicBackend* (*live_music)() = nullptr;
    // Plays the live show once the settings are made: the start-up sequence,
    // the frame loop and the end (see entry.h). The desktop blocks in it; the
    // browser schedules the turns itself and leaves it null.
    void (*play_show)() = nullptr;
    // A --snapshot picture of a frame (png_out.h).
    bool (*write_snapshot)(const char* path, const uint32_t* frame, int width, int height,
                           std::string& error) = nullptr;
    // The --render output (video_out.h).
    bool (*video_open)(const std::string& path, const VideoFormat& format, std::string& error) = nullptr;
    bool (*video_write)(const uint32_t* frame, int copies, const int16_t* sound, size_t sound_frames,
                        std::string& error) = nullptr;
    bool (*video_close)(std::string& error) = nullptr;
    void (*video_abort)() = nullptr;
};

// What the program runs on; filled in by the platform's entry (2 above).
extern Platform platform;

// Calls the message box when there is one.
bool platform_message_box(const char* text, const char* caption);

// The file calls of `app_files` (png_out.h, video_out.h) into a platform's
// table, for a platform that writes files (5 above).
void platform_use_files(Platform& p);
