// The four picture blits. Each clips the image against the 400 by 300 frame
// (pitch 400 pixels) at signed position (x, y) of its top-left pixel and
// combines the visible pixels with the frame's, four 8-bit lanes per pixel:
//   blit_copy  d = s (the top byte becomes the picture's 0xFF)
//   blit_half  (s >> 1) + (d >> 1) per lane, each half truncated
//   blit_add   d + s per lane, saturated at 255
//   blit_sub   d - s per lane, saturated at 0
// An empty image, or one that misses the frame, touches nothing.
#pragma once
#include <cstdint>

#include "image.h"
#include "pixel_rows.h"

constexpr int32_t frame_width = 400;
constexpr int32_t frame_height = 300;

void blit_copy(uint32_t* frame, int32_t x, int32_t y, const Image& image);
void blit_half(uint32_t* frame, int32_t x, int32_t y, const Image& image);
void blit_add(uint32_t* frame, int32_t x, int32_t y, const Image& image);
void blit_sub(uint32_t* frame, int32_t x, int32_t y, const Image& image);

// The shared clipping with a given row rule; the blits above pass pixel_rows'.
// Only frame rows from band_top up to band_bottom (exclusive) are drawn, so a
// frame can be composed band by band while each band stays in the cache.
void blit_rows(RowKernel* rule, uint32_t* frame, int32_t x, int32_t y, const Image& image,
               int32_t band_top = 0, int32_t band_bottom = frame_height);
