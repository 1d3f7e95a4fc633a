// The decoder's match copies. Byte by byte, a match of `length` bytes at
// `distance` repeats the last `distance` bytes when the distance is shorter
// than the length; every faster path here gives the same bytes. Two sets:
// inside the circular window, and straight into the caller's buffer (output
// mode, see copy_match_out_general).
#pragma once
#include <cstdint>
#include <cstring>
#if defined(__SSE2__) && !defined(TAMBLIN_NO_SSE2)
#include <emmintrin.h>
#endif

#include "unpack_tables.h"

inline void copy8(uint8_t* d, const uint8_t* s)
{
    uint64_t piece;
    std::memcpy(&piece, s, 8);
    std::memcpy(d, &piece, 8);
}

inline void copy16(uint8_t* d, const uint8_t* s)
{
    uint8_t piece[16];
    std::memcpy(piece, s, 16);
    std::memcpy(d, piece, 16);
}

// A copy of sizeof(Piece) to 2 * sizeof(Piece) bytes whose source and
// destination do not overlap: two pieces, the second ending at the end,
// both read before either is written.
template <typename Piece>
inline void copy_two_pieces(uint8_t* d, const uint8_t* s, uint32_t length)
{
    Piece head, tail;
    std::memcpy(&head, s, sizeof head);
    std::memcpy(&tail, s + length - sizeof tail, sizeof tail);
    std::memcpy(d, &head, sizeof head);
    std::memcpy(d + length - sizeof tail, &tail, sizeof tail);
}

// The copy of a match whose source and destination are both contiguous (no
// wrap at either end); s may lie ahead of d. Without wrapping, pieces of 8
// bytes are safe once the distance is at least 8: each piece reads only
// bytes that are final already (source behind the destination) or bytes
// this copy has not yet written (source ahead of it: a distance within a few
// bytes of the window size, where byte by byte every read finds the old
// window byte, so the copy is a forward memmove). Nothing past the match is
// touched, since older window bytes there may still be the source of a later
// long-distance match.
inline void copy_pieces(uint8_t* d, const uint8_t* s, uint32_t distance, uint32_t length)
{
    if (distance >= 8) {
        if (length >= 8) {
            // The last piece ends at the match's end and may overlap the
            // one before. With the source behind, its source bytes lie
            // at least 8 back and are final once the earlier pieces are
            // written, so it is read after them. With the source ahead
            // (s > d), the earlier pieces overwrite bytes it must read
            // old, so it is read before any of them is written.
            uint64_t last = 0;
            if (s > d)
                std::memcpy(&last, s + length - 8, 8);
            uint32_t i = 0;
            for (; i + 8 <= length; i += 8)
                copy8(d + i, s + i);
            if (s < d)
                std::memcpy(&last, s + length - 8, 8);
            if (i < length && s != d)
                std::memcpy(d + length - 8, &last, 8);
        } else if (length >= 4) {
            // Source and destination do not overlap (distance >= 8 >
            // length).
            copy_two_pieces<uint32_t>(d, s, length);
        } else if (length >= 2) {
            copy_two_pieces<uint16_t>(d, s, length);
        } else if (length == 1) {
            d[0] = s[0];
        }
        return;
    }
    // A short distance repeats a pattern of `distance` bytes. Lay down
    // the first `period` bytes (a multiple of the distance, at least 8)
    // one at a time; from there 8-byte pieces taken `period` back read
    // only final bytes and continue the same pattern.
    uint32_t period = distance == 0 ? 0 : distance * ((8 + distance - 1) / distance);
    if (period == 0 || length < period + 8) {
        for (uint32_t i = 0; i < length; i++)
            d[i] = s[i];
        return;
    }
    uint32_t i = 0;
    for (; i < period; i++)
        d[i] = s[i];
    for (; i + 8 <= length; i += 8)
        copy8(d + i, d + i - period);
    if (i < length)
        copy8(d + length - 8, d + length - 8 - period);
}

__attribute__((noinline)) inline void copy_match_general(uint8_t* w, uint32_t pos, uint32_t distance,
                                                         uint32_t length)
{
    uint32_t src = (pos - distance) & window_mask;
    if (pos + length <= window_size && src + length <= window_size) {
        copy_pieces(w + pos, w + src, distance, length);
        return;
    }
    for (uint32_t i = 0; i < length; i++) {
        w[pos] = w[src];
        pos = (pos + 1) & window_mask;
        src = (src + 1) & window_mask;
    }
}

// The longest match the method codes: the last length slot's base and
// field, the 3 every coded length adds, and 2 more for far distances (a
// repeated match: 2 and up to 3, the same sum).
constexpr uint32_t max_match_length = length_base[27] + ((1u << length_bits[27]) - 1) + 3 + 2;
static_assert(max_match_length == 260);
// Matches shorter than this take one blended store of this many bytes.
constexpr uint32_t blend_piece = 16;

#if defined(__SSE2__) && !defined(TAMBLIN_NO_SSE2)
// 16 bytes from first_bytes_mask + 16 - n: n bytes of 0xFF, then zeros.
alignas(32) inline constexpr uint8_t first_bytes_mask[2 * blend_piece] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
};
#endif

// The common match, inline: the source at least 16 bytes behind the
// destination and neither wrapping at the window's end. Pieces of 16 bytes
// from the start, then one more that ends at the match's end: each reads
// only bytes that are final by then (they lie at least 16 back, so before
// the start of the piece being written, or before the match altogether),
// and the last one rewrites the bytes it shares with the one before with
// the same values. Shorter matches (2..15 bytes) take one blended 16-byte
// store, or two overlapping pieces of 8, 4 or 2 bytes, both read before
// either is written (source and destination do not overlap: the distance is
// at least 16). Nothing outside the match changes.
inline void copy_match(uint8_t* w, uint32_t pos, uint32_t distance, uint32_t length)
{
    uint32_t src = pos - distance;  // below pos when no wrap: checked next
    if (distance >= blend_piece && distance <= pos && pos + length <= window_size) {
        uint8_t* d = w + pos;
        const uint8_t* s = w + src;
        if (length >= blend_piece) {
            uint32_t i = 0;
            for (; i + 16 <= length; i += 16)
                copy16(d + i, s + i);
            if (i < length)
                copy16(d + length - 16, s + length - 16);
            return;
        }
#if defined(__SSE2__) && !defined(TAMBLIN_NO_SSE2)
        // One 16-byte store whatever the length: the bytes past the match
        // are read first and written back with their own values, so the
        // window is left as the piecewise copies below leave it.
        if (pos + blend_piece <= window_size) {
            __m128i in_match = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first_bytes_mask + 16 - length));
            __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            __m128i kept = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                             _mm_or_si128(_mm_and_si128(in_match, from), _mm_andnot_si128(in_match, kept)));
            return;
        }
#endif
        if (length >= 8) {
            copy_two_pieces<uint64_t>(d, s, length);
            return;
        }
        if (length >= 4) {
            copy_two_pieces<uint32_t>(d, s, length);
            return;
        }
        if (length >= 2) {
            copy_two_pieces<uint16_t>(d, s, length);
            return;
        }
    }
    copy_match_general(w, pos, distance, length);
}

// Output mode: a member that starts a stream and is the last thing the
// walk decodes goes straight into out_buffer, without the window. Position
// p of the member is out[p] where the window would hold index p & mask; a
// source before the member's start is a window byte never written, 0, and
// a distance of 0 names the index being written, the byte a whole window
// back (a fresh one too: 0). So a match reads out[p - d] with d the
// distance taken as 1..window_size, or 0 where p < d.
//
// Every byte of a match at or past `end` (the member's size) is dropped,
// as the window's copy to out_buffer drops it; no later byte of this
// member reads it.
__attribute__((noinline)) inline void copy_match_out_general(uint8_t* out, uint32_t pos, uint32_t distance,
                                                             uint32_t length, uint32_t end)
{
    uint32_t d = ((distance - 1) & window_mask) + 1;
    if (d <= pos && pos + length <= end) {
        copy_pieces(out + pos, out + pos - d, d, length);
        return;
    }
    for (uint32_t i = 0; i < length && pos + i < end; i++) {
        uint32_t p = pos + i;
        out[p] = p >= d ? out[p - d] : 0;
    }
}

// How far past a match copy_match_out may write: its last 16-byte piece
// starts inside the match.
constexpr uint32_t out_overrun = 16 - 1;

// The common match in output mode, inline: the source at least 16 bytes
// back and inside the member. Pieces of 16 bytes from the start; each reads
// only bytes before the one it writes first (16 or more back), which are
// final: earlier pieces wrote them, and their own bytes past the match are
// read by none of them. The last piece may write up to out_overrun bytes
// past the match: the caller keeps that much room there, and those bytes
// are written again by what follows before anything reads them.
inline void copy_match_out(uint8_t* out, uint32_t pos, uint32_t distance, uint32_t length, uint32_t end)
{
    if (distance >= 16 && distance <= pos) {
        uint8_t* d = out + pos;
        const uint8_t* s = d - distance;
        // The first piece goes unconditionally: for any length it writes
        // only the match and bytes past it that out_overrun allows.
        uint32_t i = 0;
        do {
            copy16(d + i, s + i);
            i += 16;
        } while (i < length);
        return;
    }
    // A short distance whose match does not overlap its source (a length 2
    // at a few bytes back, common in sampled sound): one piece of 16 reads
    // only bytes before the match.
    if (distance >= length && distance <= pos) {
        copy16(out + pos, out + pos - distance);
        return;
    }
    copy_match_out_general(out, pos, distance, length, end);
}
