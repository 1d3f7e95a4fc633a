// tamblin in a web page. The page's script (tamblin-page.js) calls these
// between its own events: the program never blocks, so the setup dialog
// ends through page_dialog_end, the live show runs one turn per timer
// callback and the offline rendering a few frames per callback.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console_web.h"
#include "dialog_proc.h"
#include "dialog_template.h"
#include "entry.h"
#include "frame_turn.h"
#include "music_web.h"
#include "options.h"
#include "page.h"
#include "platform.h"
#include "png_out.h"
#include "render.h"
#include "settings.h"
#include "timer.h"
#include "trace.h"
#include "video_out.h"

namespace {

Options options;
DisplayObjects display;
FrameLoopState loop;
bool show_running = false;

bool message_box(const char* text, const char* caption)
{
    page_message_box(text, caption);
    return true;
}

// The dialog's controls are the page's form elements, by id.
struct PageDialog final : DialogControls {
    intptr_t send_item_message(int id, uint32_t message, uintptr_t wparam, intptr_t) override
    {
        if (message == BM_SETCHECK)
            page_dialog_set_check(id, wparam != 0);
        else if (message == BM_GETCHECK)
            return page_dialog_get_check(id);
        return 0;
    }
    void set_item_text(int id, const char* text) override { page_dialog_set_text(id, text); }
    void end_dialog(intptr_t result) override { page_dialog_end(int(result)); }
};
PageDialog page_dialog;

std::string dialog_json;

void append_json_string(std::string& out, const char* text)
{
    out += '"';
    for (const char* c = text; *c; c++) {
        if (*c == '"' || *c == '\\')
            out += '\\';
        out += *c;
    }
    out += '"';
}

const char* const kind_names[] = {"default_button", "button", "radio", "check", "edit"};

// The page's table of platform.h. The page drives the live show itself
// (web_show_open, the turns), so there is no play_show; snapshots become
// pictures in the page and a rendering writes nothing (snapshot_web.cpp,
// video_web.cpp).
void use_web_platform()
{
    platform = Platform{};
    platform.name = "web";
    use_web_console(platform);
    platform.message_box = message_box;
    platform.live_music = music_web_backend;
    platform.write_snapshot = write_frame_png;
    platform.video_open = video_open;
    platform.video_write = video_write;
    platform.video_close = video_close;
    platform.video_abort = video_abort;
}

// What web_begin returns, named once for both sides: the page reads the
// names and numbers from web_begin_outcomes().
#define WEB_BEGIN_OUTCOMES(X)                                              \
    X(ended, 0)  /* the program has ended (help, version, bad arguments) */ \
    X(render, 1) /* --render: the page runs the rendering */                 \
    X(dialog, 2) /* the setup dialog decides */                              \
    X(play, 3)   /* the settings are made: ready to play */

enum WebBegin : int {
#define WEB_BEGIN_ENUM(name, value) web_begin_##name = value,
    WEB_BEGIN_OUTCOMES(WEB_BEGIN_ENUM)
#undef WEB_BEGIN_ENUM
};

std::string web_begin_outcomes_json()
{
    std::string json;
#define WEB_BEGIN_JSON(name, value) json += std::string(json.empty() ? "{" : ",") + "\"" #name "\":" #value;
    WEB_BEGIN_OUTCOMES(WEB_BEGIN_JSON)
#undef WEB_BEGIN_JSON
    return json + "}";
}

void end_show()
{
    show_running = false;
    live_show_end(display);
    trace_close();
}

}  // namespace

extern "C" {

// The names and numbers of what web_begin returns, as JSON: {"ended":0,...}.
EMSCRIPTEN_KEEPALIVE const char* web_begin_outcomes()
{
    static const std::string json = web_begin_outcomes_json();
    return json.c_str();
}

// The command line as the page builds it from its query (arguments separated
// by newlines); one of WEB_BEGIN_OUTCOMES.
EMSCRIPTEN_KEEPALIVE int web_begin(const char* arguments)
{
    use_web_platform();
    std::vector<std::string> words{"tamblin"};
    std::string word;
    for (const char* c = arguments; *c; c++) {
        if (*c == '\n') {
            words.push_back(word);
            word.clear();
        } else {
            word += *c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int code = 0;
    if (!program_begin(int(words.size()), argv.data(), options, code))
        return web_begin_ended;
    if (!options.render_path.empty())
        return web_begin_render;
    return settings_from_options(options) ? web_begin_play : web_begin_dialog;
}

// The dialog's template as JSON for the page to build its form from.
EMSCRIPTEN_KEEPALIVE const char* web_dialog_template()
{
    const DialogTemplate& t = setup_dialog_template;
    dialog_json = "{\"caption\":";
    append_json_string(dialog_json, t.caption);
    dialog_json += ",\"width\":" + std::to_string(t.width) + ",\"height\":" + std::to_string(t.height) +
                   ",\"controls\":[";
    for (int i = 0; i < t.control_count; i++) {
        const DialogControl& c = t.controls[i];
        dialog_json += i ? ",{" : "{";
        dialog_json += "\"id\":" + std::to_string(c.id) + ",\"kind\":\"" + kind_names[int(c.kind)] + "\",\"text\":";
        append_json_string(dialog_json, c.text);
        dialog_json += ",\"x\":" + std::to_string(c.x) + ",\"y\":" + std::to_string(c.y) +
                       ",\"width\":" + std::to_string(c.width) + ",\"height\":" + std::to_string(c.height) +
                       ",\"tabstop\":" + ((c.extra_style & WS_TABSTOP) ? "true" : "false") +
                       ",\"readonly\":" + ((c.extra_style & ES_READONLY) ? "true" : "false") + "}";
    }
    dialog_json += "]}";
    return dialog_json.c_str();
}

EMSCRIPTEN_KEEPALIVE void web_dialog_init()
{
    setup_dialog_proc(page_dialog, WM_INITDIALOG, 0, 0);
}

EMSCRIPTEN_KEEPALIVE void web_dialog_command(int id)
{
    setup_dialog_proc(page_dialog, WM_COMMAND, uintptr_t(id), 0);
}

// The dialog's result as the mode settings: 1 go, 0 the program ends.
EMSCRIPTEN_KEEPALIVE int web_dialog_apply(int result)
{
    if (apply_dialog_result(result))
        return 1;
    trace_close();
    return 0;
}

// 1 with sound asked for (the page then starts its audio before the show).
EMSCRIPTEN_KEEPALIVE int web_wants_sound()
{
    return audio_device == -1;
}

EMSCRIPTEN_KEEPALIVE int web_fullscreen()
{
    return fullscreen;
}

// The live show up to its loading screen; 0 when it could not start (the
// viewer was told). The page lets the loading screen be seen, then plays.
EMSCRIPTEN_KEEPALIVE int web_show_open()
{
    music_use_backend(platform.live_music());
    display = DisplayObjects{};
    loop = FrameLoopState{};
    if (!live_show_open(display)) {
        trace_close();
        return 0;
    }
    show_running = true;
    return 1;
}

EMSCRIPTEN_KEEPALIVE void web_show_play()
{
    live_show_play();
}

// The first half of a turn; 0 when the show has ended (and is torn down).
EMSCRIPTEN_KEEPALIVE int web_turn_start()
{
    if (!show_running)
        return 0;
    try {
        if (frame_turn_start(display, loop))
            return 1;
    } catch (const ptc::DynamicError& error) {
        tear_down_display(display);
        display_report(error);
    }
    end_show();
    return 0;
}

// Milliseconds still to wait before the turn may finish (0: now).
EMSCRIPTEN_KEEPALIVE int web_turn_wait()
{
    if (timer_delta() > 0)
        return 0;
    uint32_t since = timer_now() - timer_mark_ticks();
    return since >= 34 ? 1 : int(34 - since);
}

EMSCRIPTEN_KEEPALIVE void web_turn_finish()
{
    frame_turn_finish(loop, timer_delta());
}


EMSCRIPTEN_KEEPALIVE void web_music_pump(double heard, double ahead)
{
    music_web_pump(heard, ahead);
}

// The offline rendering: begin (0: nothing to render), steps, end (exit code).
EMSCRIPTEN_KEEPALIVE int web_render_begin()
{
    int code = 0;
    if (render_begin(options, code))
        return 1;
    trace_close();
    return 0;
}

EMSCRIPTEN_KEEPALIVE int web_render_step(int frames)
{
    return render_step(uint32_t(frames)) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int web_render_end()
{
    int code = render_end();
    trace_close();
    return code;
}

// Makes what was traced so far readable in the page's file system.
EMSCRIPTEN_KEEPALIVE void web_flush()
{
    std::fflush(nullptr);
}

}  // extern "C"
