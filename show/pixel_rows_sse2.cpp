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

// Eight coverage counts per step. The running sum is a prefix sum within the
// register (three shifted adds) plus the sum carried from the step before,
// kept in every 16-bit lane. The colour is then computed rather than looked
// up: with n clamped to 255, n * lane fits 16 bits unsigned, and a saturating
// add of 0xFF00 leaves min(n * lane, 255) in the low byte, which is the lane
// added n times over. Colours whose top byte is set (the field's never is)
// take the table, as does the remainder of the row.
template <bool add>
void counts_row(uint32_t* dst, int16_t* counts, int32_t count, const uint32_t* colour_for_count)
{
    const uint32_t colour = colour_for_count[1];
    int32_t n = 0;
    int32_t i = 0;
    if ((colour >> 24) == 0) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i limit = _mm_set1_epi16(255);
        const __m128i high = _mm_set1_epi16(static_cast<int16_t>(0xFF00));
        const __m128i low = _mm_set1_epi16(0xFF);
        const __m128i blue = _mm_set1_epi16(static_cast<int16_t>(colour & 0xFF));
        const __m128i green = _mm_set1_epi16(static_cast<int16_t>((colour >> 8) & 0xFF));
        const __m128i red = _mm_set1_epi16(static_cast<int16_t>((colour >> 16) & 0xFF));
        __m128i carried = zero;
        for (; i + 8 <= count; i += 8) {
            __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(counts + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(counts + i), zero);
            c = _mm_add_epi16(c, _mm_slli_si128(c, 2));
            c = _mm_add_epi16(c, _mm_slli_si128(c, 4));
            c = _mm_add_epi16(c, _mm_slli_si128(c, 8));
            c = _mm_add_epi16(c, carried);
            carried = _mm_shuffle_epi32(_mm_shufflehi_epi16(c, 0xFF), 0xFF);
            const __m128i n8 = _mm_min_epi16(c, limit);
            const __m128i b = _mm_and_si128(_mm_adds_epu16(_mm_mullo_epi16(n8, blue), high), low);
            const __m128i g = _mm_slli_epi16(_mm_adds_epu16(_mm_mullo_epi16(n8, green), high), 8);
            const __m128i r = _mm_and_si128(_mm_adds_epu16(_mm_mullo_epi16(n8, red), high), low);
            const __m128i bg = _mm_or_si128(b, g);
            __m128i p0 = _mm_unpacklo_epi16(bg, r);
            __m128i p1 = _mm_unpackhi_epi16(bg, r);
            if (add) {
                p0 = _mm_adds_epu8(p0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i)));
                p1 = _mm_adds_epu8(p1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i + 4)));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), p0);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 4), p1);
        }
        n = static_cast<int16_t>(_mm_cvtsi128_si32(carried));
    }
    for (; i < count; i++) {
        n += counts[i];
        counts[i] = 0;
        dst[i] = add ? lanes_add_saturated(dst[i], colour_for_count[n]) : colour_for_count[n];
    }
}

}  // namespace

const PixelRows pixel_rows_sse2 = {"sse2",  copy_row,       half_row,          add_row,          add_thrice_row,
                                   sub_row, add_colour_row, counts_row<false>, counts_row<true>};
const PixelRows& pixel_rows = pixel_rows_sse2;

#endif
