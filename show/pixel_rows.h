// Row kernels behind the blits and the additive span: each combines count
// pixels as four independent 8-bit lanes (the top byte included), with no
// carry between lanes. Two sets exist: a portable scalar one, and on x86-64 an
// SSE2 one that handles four pixels per step with identical results. The
// drawing code uses pixel_rows, chosen at compile time; tests run both.
#pragma once
#include <cstdint>

#if defined(__SSE2__) && !defined(TAMBLIN_NO_SSE2)
#define TAMBLIN_HAVE_SSE2 1
#else
#define TAMBLIN_HAVE_SSE2 0
#endif

// dst[i] = rule(dst[i], src[i]) for i < count; dst and src never overlap.
typedef void RowKernel(uint32_t* dst, const uint32_t* src, int32_t count);
// dst[i] = rule(dst[i], colour) for i < count.
typedef void ColourKernel(uint32_t* dst, uint32_t colour, int32_t count);
// Coverage rows, for the triangle field: pixel i is covered n_i = counts[0] +
// ... + counts[i] times (never negative) and takes the colour added n_i times
// over, min(n_i * lane, 255) per lane, which colour_for_count[n] holds for
// every count the row reaches. The counts are left zero.
typedef void CountKernel(uint32_t* dst, int16_t* counts, int32_t count,
                         const uint32_t* colour_for_count);

struct PixelRows {
    const char* name;
    RowKernel* copy;  // d = s
    RowKernel* half;  // (s >> 1) + (d >> 1) per lane, each half truncated
    RowKernel* add;   // d + s per lane, saturated at 255
    RowKernel* add_thrice;  // add three times over, each saturating: min(d + 3s, 255)
    RowKernel* sub;   // d - s per lane, saturated at 0
    ColourKernel* add_colour;  // d + colour per lane, saturated at 255
    CountKernel* put_counts;   // d = the colour for the count
    CountKernel* add_counts;   // d + the colour for the count per lane, saturated at 255
};

extern const PixelRows pixel_rows_scalar;
#if TAMBLIN_HAVE_SSE2
extern const PixelRows pixel_rows_sse2;
#endif
extern const PixelRows& pixel_rows;

// One 32-bit word as four lanes, without lane carries. The carry out of each
// lane's top bit is the majority of the two operand bits and the carry into
// that bit, which the sum of the low seven bits leaves in bit 7.
inline uint32_t lanes_add_saturated(uint32_t a, uint32_t b)
{
    const uint32_t high = 0x80808080u;
    uint32_t low_sum = (a & ~high) + (b & ~high);
    uint32_t carry = ((a & b) | ((a | b) & low_sum)) & high;
    uint32_t wrapped = low_sum ^ ((a ^ b) & high);
    return wrapped | ((carry >> 7) * 0xFFu);
}

// max(a - b, 0) per lane is 255 - min((255 - a) + b, 255).
inline uint32_t lanes_sub_saturated(uint32_t a, uint32_t b)
{
    return ~lanes_add_saturated(~a, b);
}

inline uint32_t lanes_half(uint32_t d, uint32_t s)
{
    // Each half is at most 127, so the sum never leaves its lane.
    return ((s >> 1) & 0x7F7F7F7Fu) + ((d >> 1) & 0x7F7F7F7Fu);
}

inline void add_colour_scalar(uint32_t* dst, uint32_t colour, int32_t count)
{
    for (int32_t i = 0; i < count; i++)
        dst[i] = lanes_add_saturated(dst[i], colour);
}

#if TAMBLIN_HAVE_SSE2
#include <emmintrin.h>

// Inline for the triangle spans, which are short and many: four pixels per
// saturating byte add, the remainder by the word rule.
inline void add_colour_sse2(uint32_t* dst, uint32_t colour, int32_t count)
{
    const __m128i c = _mm_set1_epi32(static_cast<int32_t>(colour));
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m128i d0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        __m128i d1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_adds_epu8(d0, c));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 4), _mm_adds_epu8(d1, c));
    }
    if (i + 4 <= count) {
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_adds_epu8(d, c));
        i += 4;
    }
    for (; i < count; i++)
        dst[i] = lanes_add_saturated(dst[i], colour);
}
#endif

// The compiled-in choice of the two above.
inline void add_colour_span(uint32_t* dst, uint32_t colour, int32_t count)
{
#if TAMBLIN_HAVE_SSE2
    add_colour_sse2(dst, colour, count);
#else
    add_colour_scalar(dst, colour, count);
#endif
}
