/*
 * Enlarges a picture by a whole factor: each output row is filled from its source row, then copied
 * scale - 1 times below it.
 */
#include "frame_scale.h"

#include <algorithm>

void scale_frame(const uint32_t* frame, int width, int height, int scale, uint32_t* out)
{
    const int out_width = width * scale;
    for (int y = 0; y < height; y++) {
        uint32_t* row = out + size_t(y) * scale * out_width;
        for (int x = 0; x < width; x++)
            std::fill_n(row + x * scale, scale, frame[y * width + x]);
        for (int copy = 1; copy < scale; copy++)
            std::copy_n(row, out_width, row + size_t(copy) * out_width);
    }
}
