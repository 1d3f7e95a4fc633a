// The calls from the program into the page: implemented by library_page.js,
// which hands them to the page's own script (tamblin-page.js).
#pragma once
#include <cstdint>

extern "C" {
// The picture: a canvas of width by height console pixels.
void page_console_open(int width, int height, int windowed, int bits16, const char* title);
void page_console_show(const uint8_t* rgba, int width, int height);
// 1 once a key, a click on the picture or leaving full screen asked the show to end.
int page_key_pending();
void page_console_close();

void page_message_box(const char* text, const char* caption);

// The setup dialog's controls, by id.
void page_dialog_set_check(int id, int checked);
int page_dialog_get_check(int id);
void page_dialog_set_text(int id, const char* text);
void page_dialog_end(int result);

// Sound: 1 when the page's audio context runs; interleaved 16-bit stereo at
// 44100 Hz to the worklet; the clock that says what has been heard runs
// while play is on (without sound it is the page's clock).
int page_audio_available();
void page_audio_push(const int16_t* samples, int frames);
void page_audio_play(int on);
void page_notice(const char* text);
// A note's sync ran this late after its row was heard.
void page_sync_latency(double ms);

// A rendered frame as a PNG picture in the page, named by the snapshot's path.
void page_snapshot(const uint8_t* rgba, int width, int height, const char* name);
}
