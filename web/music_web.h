// The music layer's live backend in the page (select it with
// music_use_backend()): the module plays through the page's audio worklet
// when the page has sound and BASS_Init asked for it, else silently on the
// page's clock; position and syncs are the same either way.
#pragma once
#include "music.h"

const MusicBackend* music_web_backend();

// Between frames: heard is the stereo frames of the module heard so far (by
// the audio clock less the output latency, or the page's clock), ahead how
// far past that the module should be rendered. Publishes the rows heard and
// runs their syncs on this thread, in order.
void music_web_pump(double heard, double ahead);
