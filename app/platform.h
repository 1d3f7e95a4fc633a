// What the portable program needs from the platform it runs on. A driver
// (sdl/ with gtk/ on the desktop, web/ in the browser) fills these in before
// tamblin_main runs. An unset hook means the platform has no such thing: no
// dialog (go with the defaults), no message box (the text goes to stderr only).
#pragma once
#include <cstdint>

struct MusicBackend;

struct PlatformHooks {
    // Runs the setup dialog modally: 1 for go, 0 for no-go, -1 when no dialog
    // could be shown at all (go).
    intptr_t (*setup_dialog)() = nullptr;
    // A modal error box with one button; false when none can be shown.
    bool (*message_box)(const char* text, const char* caption) = nullptr;
    // The music backend of a live show: it decides where syncs are dispatched.
    const MusicBackend* (*live_music)() = nullptr;
    // Plays the live show once the settings are made: the start-up sequence,
    // the frame loop and the end (see entry.h). The desktop blocks in it; the
    // browser schedules the turns and returns.
    void (*play_show)() = nullptr;
};

extern PlatformHooks platform;

// Calls the message box hook when there is one.
bool platform_message_box(const char* text, const char* caption);
