// Whole-factor enlargement of a picture for videos and snapshots: every pixel
// becomes a square of scale by scale copies of itself, with no smoothing, so
// the picture's hard edges stay hard after a video site resamples it.
#pragma once
#include <cstdint>

// out holds width * scale by height * scale words.
void scale_frame(const uint32_t* frame, int width, int height, int scale, uint32_t* out);
