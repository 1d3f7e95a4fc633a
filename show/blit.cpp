/*
 * Clips an image against the frame and against a band of rows, then passes each visible row span
 * to a row kernel. The four named blits are blit_rows with pixel_rows' copy, half, add and sub
 * kernels over the whole frame.
 */
#include "blit.h"

#include <algorithm>

void blit_rows(RowKernel* rule, uint32_t* frame, int32_t x, int32_t y, const Image& image,
               int32_t band_top, int32_t band_bottom)
{
    // 64-bit edges: a picture near the limits of int32 must clip, not wrap.
    const int64_t w = image.width;
    const int64_t h = image.height;
    if (w <= 0 || h <= 0 || !image.pixels)
        return;
    if (x + w < 0 || x > frame_width - 1 || y > frame_height - 1 || y + h < 0)
        return;
    // A picture starting left of the frame skips its hidden columns: x = -30 gives dst_x 0 and
    // src_x 30.
    const int64_t dst_x = std::max<int64_t>(x, 0);
    const int64_t src_x = std::max<int64_t>(-static_cast<int64_t>(x), 0);
    const int64_t cols = std::min<int64_t>(x + w, frame_width) - dst_x;
    const int64_t top = std::max<int64_t>(band_top, 0);
    const int64_t bottom = std::min<int64_t>(band_bottom, frame_height);
    // The band narrows the vertical clip: with y = 10 and a band of 16 to 32, dst_y is 16, src_y
    // is 6 and rows is min(10 + h, 32) - 16.
    const int64_t dst_y = std::max<int64_t>(y, top);
    const int64_t src_y = dst_y - y;
    const int64_t rows = std::min<int64_t>(y + h, bottom) - dst_y;
    if (cols <= 0 || rows <= 0)
        return;

    uint32_t* dst = frame + dst_y * frame_width + dst_x;
    // The source advances by the image width and the destination by frame_width.
    const uint32_t* src = image.pixels + src_y * w + src_x;
    for (int64_t i = 0; i < rows; i++) {
        rule(dst, src, static_cast<int32_t>(cols));
        dst += frame_width;
        src += w;
    }
}

void blit_copy(uint32_t* frame, int32_t x, int32_t y, const Image& image)
{
    blit_rows(pixel_rows.copy, frame, x, y, image);
}

void blit_half(uint32_t* frame, int32_t x, int32_t y, const Image& image)
{
    blit_rows(pixel_rows.half, frame, x, y, image);
}

void blit_add(uint32_t* frame, int32_t x, int32_t y, const Image& image)
{
    blit_rows(pixel_rows.add, frame, x, y, image);
}

void blit_sub(uint32_t* frame, int32_t x, int32_t y, const Image& image)
{
    blit_rows(pixel_rows.sub, frame, x, y, image);
}
