/*
 * Portable row kernels. Each one applies the per-lane word rules from pixel_rows.h to one pixel at
 * a time, and pixel_rows_scalar gathers them into a table. In a build without SSE2 that table is
 * also the pixel_rows the drawing code uses.
 */
#include <cstring>

#include "pixel_rows.h"

namespace {

void copy_row(uint32_t* dst, const uint32_t* src, int32_t count)
{
    std::memcpy(dst, src, static_cast<size_t>(count) * sizeof(uint32_t));
}

void half_row(uint32_t* dst, const uint32_t* src, int32_t count)
{
    for (int32_t i = 0; i < count; i++)
        dst[i] = lanes_half(dst[i], src[i]);
}

void add_row(uint32_t* dst, const uint32_t* src, int32_t count)
{
    for (int32_t i = 0; i < count; i++)
        dst[i] = lanes_add_saturated(dst[i], src[i]);
}

// Each add saturates on its own. With lane d = 200 and s = 20 the steps give 220, 240, then 255.
void add_thrice_row(uint32_t* dst, const uint32_t* src, int32_t count)
{
    for (int32_t i = 0; i < count; i++)
        dst[i] = lanes_add_saturated(lanes_add_saturated(lanes_add_saturated(dst[i], src[i]), src[i]),
                                     src[i]);
}

void sub_row(uint32_t* dst, const uint32_t* src, int32_t count)
{
    for (int32_t i = 0; i < count; i++)
        dst[i] = lanes_sub_saturated(dst[i], src[i]);
}

void add_colour_row(uint32_t* dst, uint32_t colour, int32_t count)
{
    add_colour_scalar(dst, colour, count);
}

// The template parameter chooses, at compile time, between adding the colour to the pixel and
// storing it in place.
template <bool add>
void counts_row(uint32_t* dst, int16_t* counts, int32_t count, const uint32_t* colour_for_count)
{
    // n is the running sum of the counts: counts {1, 0, -1} give n = 1, 1, 0, so pixels 0 and 1
    // take colour_for_count[1] and pixel 2 takes colour_for_count[0].
    int32_t n = 0;
    for (int32_t i = 0; i < count; i++) {
        n += counts[i];
        dst[i] = add ? lanes_add_saturated(dst[i], colour_for_count[n]) : colour_for_count[n];
    }
    // Cleared afterwards in one wide fill rather than a store per pixel.
    std::memset(counts, 0, static_cast<size_t>(count) * sizeof(int16_t));
}

}  // namespace

// The entries follow the member order of PixelRows, so put_counts is counts_row<false> and
// add_counts is counts_row<true>.
const PixelRows pixel_rows_scalar = {"scalar", copy_row,       half_row,          add_row,         add_thrice_row,
                                     sub_row,  add_colour_row, counts_row<false>, counts_row<true>};

#if !TAMBLIN_HAVE_SSE2
const PixelRows& pixel_rows = pixel_rows_scalar;
#endif
