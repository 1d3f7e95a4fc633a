#include "pixel_rows.h"

#if TAMBLIN_HAVE_SSE2
#include <emmintrin.h>

#include <cstring>

// Four pixels per step with unaligned loads and stores (frame rows and picture
// rows start anywhere); the last count % 4 pixels take the scalar word rules,
// which give the same lanes. The byte-wise saturating instructions are the
// lane rules themselves, so no lane carries into another.

namespace {

void copy_row(uint32_t* dst, const uint32_t* src, int32_t count)
{
    std::memcpy(dst, src, static_cast<size_t>(count) * sizeof(uint32_t));
}

void half_row(uint32_t* dst, const uint32_t* src, int32_t count)
{
    // A 16-bit shift lets each high byte's low bit into the byte below; the
    // mask drops it, which leaves exactly each lane shifted on its own.
    const __m128i mask = _mm_set1_epi8(0x7F);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i hd = _mm_and_si128(_mm_srli_epi16(d, 1), mask);
        __m128i hs = _mm_and_si128(_mm_srli_epi16(s, 1), mask);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_add_epi8(hd, hs));
    }
    for (; i < count; i++)
        dst[i] = lanes_half(dst[i], src[i]);
}

void add_row(uint32_t* dst, const uint32_t* src, int32_t count)
{
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m128i d0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        __m128i d1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i + 4));
        __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_adds_epu8(d0, s0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 4), _mm_adds_epu8(d1, s1));
    }
    for (; i + 4 <= count; i += 4) {
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_adds_epu8(d, s));
    }
    for (; i < count; i++)
        dst[i] = lanes_add_saturated(dst[i], src[i]);
}

// One load and store of the destination for three saturating adds.
void add_thrice_row(uint32_t* dst, const uint32_t* src, int32_t count)
{
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        d = _mm_adds_epu8(_mm_adds_epu8(_mm_adds_epu8(d, s), s), s);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), d);
    }
    for (; i < count; i++)
        dst[i] = lanes_add_saturated(lanes_add_saturated(lanes_add_saturated(dst[i], src[i]), src[i]),
                                     src[i]);
}

void sub_row(uint32_t* dst, const uint32_t* src, int32_t count)
{
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_subs_epu8(d, s));
    }
    for (; i < count; i++)
        dst[i] = lanes_sub_saturated(dst[i], src[i]);
}

void add_colour_row(uint32_t* dst, uint32_t colour, int32_t count)
{
    add_colour_sse2(dst, colour, count);
}

}  // namespace

const PixelRows pixel_rows_sse2 = {"sse2", copy_row, half_row, add_row, add_thrice_row, sub_row, add_colour_row};
const PixelRows& pixel_rows = pixel_rows_sse2;

#endif
