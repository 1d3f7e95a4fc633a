// compose_frame: draws one whole 400 by 300 frame (pitch 400) from the show
// state: clear, triangle field, the first picture layers, the scanline tear,
// then the untorn layers on top, in a fixed order. It must run under the show
// lock (timeline.h). It draws two show_random values when group_mode is 1 and
// none otherwise.
#pragma once
#include <cstdint>

void compose_frame(uint32_t* frame);
