/*
 * Starts and ends the program and its live show. program_begin reads the options and acts on help,
 * version, -C and the trace file. tamblin_main then either renders off-line, or settles the mode
 * from the options or the setup dialog and lets the platform play. A live show runs
 * load_show_music, then the timer and the display with its loading screen, then play_show_music,
 * all sharing music_handle; live_show_end undoes the display and the music device.
 */
#include "entry.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "content_dir.h"
#include "dialog_proc.h"
#include "file_names.h"
#include "platform.h"
#include "music.h"
#include "options.h"
#include "render.h"
#include "settings.h"
#include "setup_show.h"
#include "timeline.h"
#include "timer.h"
#include "trace.h"

namespace {

// Registered after the show's own syncs, so it runs right after the show's
// handler for the same note; the instrument rides in the user value.
void trace_sync_proc(HSYNC, DWORD, DWORD, DWORD instrument)
{
    trace_sync(timer_now(), instrument);
}

}  // namespace

bool load_show_music(int device, bool message_box)
{
    // Retries the device's start up to ten times and stops at the first success.
    for (int attempt = 0; attempt < 10; attempt++) {
        if (BASS_Init(device, 44100, 0, nullptr))
            break;
    }
    music_handle = BASS_MusicLoad(0, "stupid.it", 0, 0, BASS_MUSIC_LOOP);
    if (music_handle == 0) {
        std::fputs("tamblin: .music not found.\n", stderr);
        std::fflush(stderr);
        if (message_box)
            platform_message_box(".music not found.", "zhomba");
        // Frees the device started above, so a caller that gets false has nothing left to end.
        BASS_Free();
        return false;
    }
    return true;
}

void play_show_music(uint32_t (*trace_origin)(), SYNCPROC* trace_sync_proc)
{
    setup_show();
    if (trace_active()) {
        // The low half of the sync's parameter is the instrument and the high half is all ones;
        // the same number goes in as the user value that trace_sync_proc records.
        for (DWORD instrument : {1u, 2u, 7u})
            BASS_ChannelSetSync(music_handle, BASS_SYNC_MUSICINST, 0xFFFF0000u | instrument, trace_sync_proc,
                                instrument);
    }
    trace_set_origin(trace_origin());
    BASS_MusicPlay(music_handle);
}

bool live_show_open(DisplayObjects& display)
{
    if (!load_show_music(audio_device, true))
        return false;
    timer_reset();
    BASS_Start();
    // A display failure is reported, and everything started so far is ended before false is
    // returned.
    try {
        build_display(display);
        show_loading_screen(display);
    } catch (const ptc::DynamicError& error) {
        tear_down_display(display);
        display_report(error);
        live_show_end(display);
        return false;
    }
    return true;
}

void live_show_play()
{
    // timer_now supplies the trace's origin, so trace times share the clock that live_show_open
    // reset.
    play_show_music(timer_now, trace_sync_proc);
}

bool live_show_start(DisplayObjects& display)
{
    if (!live_show_open(display))
        return false;
    live_show_play();
    return true;
}

void live_show_end(DisplayObjects& display)
{
    tear_down_display(display);
    BASS_Stop();
    BASS_Free();
}

bool program_begin(int argc, char** argv, Options& options, int& exit_code)
{
    exit_code = 0;
    std::string error;
    if (!parse_options(argc, argv, options, error)) {
        std::fprintf(stderr, "tamblin: %s\n%s", error.c_str(), usage_text);
        exit_code = 2;
        return false;
    }
    if (options.help) {
        std::fputs(usage_text, stdout);
        return false;
    }
    if (options.version) {
        std::fputs(version_text, stdout);
        return false;
    }
    locate_content(options);
    if (!options.directory.empty()) {
        std::error_code ec;
        // The error_code form reports a failure instead of throwing. The trace opens only after
        // this, so a relative trace path is taken from the new directory.
        std::filesystem::current_path(path_from_utf8(options.directory), ec);
        if (ec) {
            std::fprintf(stderr, "tamblin: cannot change into %s\n%s", options.directory.c_str(), usage_text);
            exit_code = 2;
            return false;
        }
    }
    if (!options.trace_path.empty() && !trace_open(options.trace_path.c_str())) {
        std::fprintf(stderr, "tamblin: cannot write the trace file %s\n", options.trace_path.c_str());
        exit_code = 2;
        return false;
    }
    return true;
}

bool settings_from_options(const Options& options)
{
    // With mode 0 and the music on, nothing is changed here, not even audio_device.
    if (options.mode == 0 && !options.no_music)
        return false;
    if (options.mode != 0)
        select_display_mode(options.mode);
    if (options.no_music)
        play_music = 0;
    // Set after the --no-music override, so --no-music always gives -2; otherwise it follows
    // play_music as it stands.
    audio_device = play_music == 1 ? -1 : -2;
    return true;
}

int tamblin_main(int argc, char** argv)
{
    Options options;
    int code = 0;
    if (!program_begin(argc, argv, options, code))
        return code;

    if (!options.render_path.empty()) {
        code = render_show(options);
        trace_close();
        return code;
    }

    // The dialog runs only when the options chose nothing. Without a setup_dialog,
    // apply_dialog_result gets -1, and its false ends the program with exit code 0.
    if (!settings_from_options(options) &&
        !apply_dialog_result(platform.setup_dialog ? platform.setup_dialog() : -1)) {
        trace_close();
        return 0;
    }

    display_number = options.display;
    music_use_backend(platform.live_music ? platform.live_music() : nullptr);
    if (platform.play_show)
        platform.play_show();
    trace_close();
    return 0;
}
