// The scanline tear: 75 offsets, one per band of four frame rows. A negative
// offset -n shifts its band's rows n pixels to the left; the rightmost n + 1
// pixels of such a row keep what stood there. Notes scramble the offsets, and
// every timeline update lets them drift back towards zero.
#pragma once
#include <cstdint>

constexpr int32_t tear_band_count = 75;
extern int32_t tear_offsets[tear_band_count];

void clear_tear();                         // all offsets 0
void scramble_tear();                      // 75 show_random draws
void relax_tear(int32_t delta);            // one or two draws per non-zero offset
void draw_scanline_tear(uint32_t* frame);  // shifts the torn rows in place
// The same for frame rows top up to bottom (exclusive) only.
void draw_scanline_tear_rows(uint32_t* frame, int32_t top, int32_t bottom);
