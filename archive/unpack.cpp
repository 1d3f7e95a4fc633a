// Decoder of the 2.0 method. The bit reader has no per-read bounds test:
// every read starts at most a few bytes past a point where in_addr was
// checked against a refill threshold, and the thresholds leave room for the
// longest thing read before the next check:
//   decode loop   in_addr <= 8162 before a step; a step reads at most
//                 45 bits between refills, loads stay below byte 8198
//                 (see the LZ steps);
//   read_tables   in_addr <= 8167 on entry; the header and the nineteen
//                 4-bit lengths take 80 bits;
//   each length   in_addr <= 8187; one code-length symbol and its extra
//                 field take at most 15 + 7 bits.
// A refill keeps the last 32 bytes, so a reader at 8160 or beyond carries on
// at the same byte and bit of the moved copy.
//
// When the packed data runs out, refills deliver nothing and the reader
// would walk on over stale bytes; once it is more than the 32 bytes of a
// refill past the end of the data, decoding stops. The walk's checksum then
// reports the member as incomplete.
#include "unpack.h"

#include <cstring>
#if defined(__SSE2__) && !defined(TAMBLIN_NO_SSE2)
#include <emmintrin.h>
#endif

#include "audio.h"
#include "walk.h"

uint8_t in_buf[in_buf_size + 8];
uint32_t in_addr;
uint32_t in_bit;
int32_t read_top;
int32_t in_end;  // end of the packed data in in_buf; goes below 0 once it is used up
int input_overrun;

uint32_t old_dist[4];
uint32_t old_dist_ptr;
uint32_t last_dist;
uint32_t last_length;

int audio_block;
uint32_t channels = 1;
uint32_t cur_channel;
uint8_t old_lengths[max_table_size];

DecodeTable literal_table;
DecodeTable distance_table;
DecodeTable rep_length_table;
DecodeTable bitlen_table;
DecodeTable audio_tables[4];

int continue_solid;
int output_is_final;
int lz_portable_only;
uint32_t window_dirty = window_size;

namespace {

constexpr uint32_t refill_at_step = in_buf_size - 30;
constexpr uint32_t refill_at_tables = in_buf_size - 25;
constexpr uint32_t refill_at_length = in_buf_size - 5;
constexpr uint32_t kept_on_refill = 32;
constexpr uint32_t min_free_window = 270;  // more than the longest match, 260

inline uint32_t peek_at(uint32_t addr, uint32_t bit)
{
    uint32_t word;
    std::memcpy(&word, in_buf + addr, 4);
    return (__builtin_bswap32(word) << bit) >> 16;
}

// Smallest L with v < limit[L], 15 when there is none. The limits never
// decrease with L, so a fixed halving search finds it in four comparisons.
inline uint32_t code_length(const DecodeTable& t, uint32_t v)
{
    if (v < t.limit[8]) {
        if (v < t.limit[4]) {
            if (v < t.limit[2])
                return v < t.limit[1] ? 1 : 2;
            return v < t.limit[3] ? 3 : 4;
        }
        if (v < t.limit[6])
            return v < t.limit[5] ? 5 : 6;
        return v < t.limit[7] ? 7 : 8;
    }
    if (v < t.limit[12]) {
        if (v < t.limit[10])
            return v < t.limit[9] ? 9 : 10;
        return v < t.limit[11] ? 11 : 12;
    }
    if (v < t.limit[14])
        return v < t.limit[13] ? 13 : 14;
    return 15;
}

inline uint32_t search_symbol(const DecodeTable& t, uint32_t bits, uint32_t& length)
{
    uint32_t v = bits & 0xFFFE;
    uint32_t len = code_length(t, v);
    uint32_t k = ((v - t.limit[len - 1]) >> (16 - len)) + t.first[len];
    if (k >= t.symbol_count)
        k = 0;
    length = len;
    return t.symbols[k];
}

// bits: the next 16 bits of the stream. The quick table holds exactly what
// the search gives for every code of up to quick_bits bits: below that
// length every limit is a multiple of 2^(16 - quick_bits) (or the clamp
// 0xFFFF, which no peeked value reaches), so the bits past the first
// quick_bits change neither the length nor the index.
inline uint32_t decode_bits(const DecodeTable& t, uint32_t bits, uint32_t& length)
{
    uint32_t q = t.quick[bits >> (16 - quick_bits)];
    if (q) {
        length = q >> 9;
        return q & 0x1FF;
    }
    return search_symbol(t, bits, length);
}

uint32_t get_bits(uint32_t n)
{
    if (n == 0)
        return 0;
    uint32_t v = peek_bits() >> (16 - n);
    skip_bits(n);
    return v;
}

inline void copy8(uint8_t* d, const uint8_t* s)
{
    uint64_t piece;
    std::memcpy(&piece, s, 8);
    std::memcpy(d, &piece, 8);
}

// Copies a match inside the window. Byte by byte a distance shorter than
// the length repeats the last `distance` bytes; every faster path here
// gives the same bytes. Without wrapping at either end, pieces of 8 bytes
// are safe once the distance is at least 8: each piece reads only bytes
// that are final already (source behind the destination) or bytes this
// copy has not yet written (source ahead of it: a distance within a few
// bytes of the window size, where byte by byte every read finds the old
// window byte, so the copy is a forward memmove). Nothing past the match is
// touched, since older window bytes there may still be the source of a
// later long-distance match.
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

// The copy of a match whose source and destination are both contiguous
// (no wrap at either end); s may lie ahead of d (see above).
void copy_pieces(uint8_t* d, const uint8_t* s, uint32_t distance, uint32_t length)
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

__attribute__((noinline)) void copy_match_general(uint8_t* w, uint32_t pos, uint32_t distance, uint32_t length)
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

inline void copy16(uint8_t* d, const uint8_t* s)
{
    uint8_t piece[16];
    std::memcpy(piece, s, 16);
    std::memcpy(d, piece, 16);
}

#if defined(__SSE2__) && !defined(TAMBLIN_NO_SSE2)
// 16 bytes from first_bytes_mask + 16 - n: n bytes of 0xFF, then zeros.
alignas(32) const uint8_t first_bytes_mask[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
};
#endif

// The common match, inline: the source at least 16 bytes behind the
// destination and neither wrapping at the window's end. Pieces of 16 bytes
// from the start, then one more that ends at the match's end: each reads
// only bytes that are final by then (they lie at least 16 back, so before
// the start of the piece being written, or before the match altogether),
// and the last one rewrites the bytes it shares with the one before with
// the same values. Shorter matches (2..15 bytes) take two overlapping pieces
// of 8, 4 or 2 bytes, both read before either is written (source and
// destination do not overlap: the distance is at least 16). Nothing outside
// the match is written.
inline void copy_match(uint8_t* w, uint32_t pos, uint32_t distance, uint32_t length)
{
    uint32_t src = pos - distance;  // below pos when no wrap: checked next
    if (distance >= 16 && distance <= pos && pos + length <= window_size) {
        uint8_t* d = w + pos;
        const uint8_t* s = w + src;
        if (length >= 16) {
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
        if (pos + 16 <= window_size) {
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
__attribute__((noinline)) void copy_match_out_general(uint8_t* out, uint32_t pos, uint32_t distance,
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

// The common match in output mode, inline: the source at least 16 bytes
// back and inside the member. Pieces of 16 bytes from the start; each reads
// only bytes before the one it writes first (16 or more back), which are
// final: earlier pieces wrote them, and their own bytes past the match are
// read by none of them. The last piece may write up to 15 bytes past the
// match: the caller keeps 16 bytes of room there, and those bytes are
// written again by what follows before anything reads them.
inline void copy_match_out(uint8_t* out, uint32_t pos, uint32_t distance, uint32_t length, uint32_t end)
{
    if (distance >= 16 && distance <= pos) {
        uint8_t* d = out + pos;
        const uint8_t* s = d - distance;
        for (uint32_t i = 0; i < length; i += 16)
            copy16(d + i, s + i);
        return;
    }
    copy_match_out_general(out, pos, distance, length, end);
}

// The LZ loop decodes through entries that say in one word what a code
// stands for, built from the quick tables for each block. The low six bits
// hold how many bits the code and its extra field take together, so one
// shift consumes both; the extra field is the `extra_bits` bits right after
// the code. A literal/length entry is one of
//   literal   bit 31 set, the byte in bits 16..23;
//   length    bit 30 set, the length (base + 3) in bits 16..24, the extra
//             field's width in bits 8..11;
//   other     the symbol (256..269) in bits 16..24;
// a distance entry holds the distance (base + 1) in bits 11..31 and the
// extra field's width in bits 6..10. An entry is 0 where the code is longer
// than quick_bits; the entry then comes from the search, the same one the
// quick tables fall back on.
uint32_t literal_fast[1u << quick_bits];
uint32_t distance_fast[1u << quick_bits];

constexpr uint32_t entry_literal = 0x80000000u;
constexpr uint32_t entry_length = 0x40000000u;

inline uint32_t literal_entry(uint32_t symbol, uint32_t code_length)
{
    if (symbol < 256)
        return entry_literal | symbol << 16 | code_length;
    if (symbol >= 270) {
        uint32_t t = symbol - 270;
        return entry_length | uint32_t(length_base[t] + 3) << 16 | uint32_t(length_bits[t]) << 8 |
               (code_length + length_bits[t]);
    }
    return symbol << 16 | code_length;
}

inline uint32_t distance_entry(uint32_t symbol, uint32_t code_length)
{
    return (dist_base[symbol] + 1) << 11 | uint32_t(dist_bits[symbol]) << 6 | (code_length + dist_bits[symbol]);
}

// A code of length L fills 2^(quick_bits - L) quick entries in a row,
// starting at a multiple of that (see make_decode_table), so each code's
// entry is worked out once and copied along its run.
template <uint32_t (*entry)(uint32_t, uint32_t)>
void make_fast_entries(const DecodeTable& t, uint32_t* fast)
{
    for (uint32_t i = 0; i < (1u << quick_bits);) {
        uint32_t q = t.quick[i];
        if (q == 0) {
            fast[i++] = 0;
            continue;
        }
        uint32_t len = q >> 9;
        uint32_t e = entry(q & 0x1FF, len);
        uint32_t end = i + (1u << (quick_bits - len));
        if (len < quick_bits) {
            // An even run from an even start: pairs of entries at once.
            uint64_t two = e * 0x0000000100000001ull;
            for (; i < end; i += 2)
                std::memcpy(fast + i, &two, 8);
        } else {
            fast[i++] = e;
        }
    }
}

__attribute__((noinline)) uint32_t literal_entry_searched(uint32_t bits)
{
    uint32_t len;
    uint32_t s = search_symbol(literal_table, bits, len);
    return literal_entry(s, len);
}

__attribute__((noinline)) uint32_t distance_entry_searched(uint32_t bits)
{
    uint32_t len;
    uint32_t s = search_symbol(distance_table, bits, len);
    return distance_entry(s, len);
}

// LZ steps with the reader and window state held in locals (the stores into
// the window could otherwise alias the module state and force reloads).
// Runs until the outer loop has something to do: a refill, the end of the
// input or of the member, a window that needs emptying, or an audio block.
//
// The bits come through a 64-bit buffer, the next bit in its top position:
// the top `count` bits are valid, and every bit below them is either zero
// or the stream's own bit at that place. `next` is the first byte of in_buf
// whose bits are not all among the valid ones. A refill ORs in the 8 bytes
// from `next` at the first invalid bit and moves `next` past the whole
// bytes that now fit: the bits it ORs over are zero or already the same
// bits, so nothing needs clearing and no branch decides whether to load.
// After a refill at least 56 bits are valid.
//
// A step refills at its start, and after a match once more when fewer
// than quick_bits bits are left for the next lookup. Between refills a
// step reads at most: three literal codes from the table (3 x 10 bits) and
// the lookup after them (10); or a length code and field (15 + 5) and a distance code and
// field (15 + 16): 51; or a repeat's code, length code and field (15 + 15 +
// 5) and the lookup after it (10): 45; a short distance takes less. All fit
// in 56.
//
// How far the loads reach: a step starts with the reader at or before byte
// 8162 (see decode loop above) and `next` at most 8 bytes past the reader,
// so a refill loads bytes up to 8162 + 8 + 7. After a match the reader has
// moved at most 51 bits and `next` is again within 8 bytes of it: loads
// end by 8162 + 7 + 8 + 7 = 8184. After new tables the reader may stand as
// far as byte 8190 (read_tables refills only past 8187), and the load there
// ends at 8197: in_buf has 8 spare bytes past the data, and the next step's
// test stops the steps before any further load.
//
// Only whole steps are taken, and the module's in_addr/in_bit are brought
// up to date before anything else reads them.
//
// The body is compiled for each mode and twice more (see
// lz_steps_for_this_processor): its chain of table load, shift and next
// load is what bounds the speed, and the shifts by a variable count are
// single instructions with BMI2.
//
// to_output: the steps of output mode, w being out_buffer (see
// copy_match_out_general); `left` then counts down to the member's end
// only, and a step takes the unchecked copies only while at least
// output_room bytes remain: three literals, or a match (260) and the 15 its
// last piece may write past it. The last steps before the end write only
// what falls inside the member.
template <bool to_output>
__attribute__((always_inline)) inline void lz_steps(uint8_t* w)
{
    uint32_t pos = window_pos;
    int64_t left = unpacked_left;
    int32_t stop = in_end + int32_t(kept_on_refill);
    if (stop > int32_t(refill_at_step))
        stop = int32_t(refill_at_step);
    // Every byte stored takes one off `left` and one off the window's free
    // room, so one bound on `left` stands for both ends: the member's end
    // (left < 0) and a window with fewer than min_free_window bytes free
    // (the outer loop then empties it). The outer loop left at least that
    // many free, and a step stores at most three literals or one match
    // (260).
    uint32_t free_room = window_flushed == pos ? window_size : ((window_flushed - pos) & window_mask);
    int64_t left_floor = left - int64_t(free_room - min_free_window);
    if (left_floor < 0 || to_output)
        left_floor = 0;
    constexpr int64_t output_room = 300;
    const int64_t fast_floor = to_output ? output_room : left_floor + 2;
    const uint32_t end = out_capacity;

    // The recent distances and the last match, in locals the window stores
    // cannot alias; written back when the steps end.
    uint32_t ring[4] = {old_dist[0], old_dist[1], old_dist[2], old_dist[3]};
    uint32_t ring_ptr = old_dist_ptr;
    uint32_t match_dist = last_dist;
    uint32_t match_length = last_length;

    uint64_t buf = 0;
    uint32_t count = 0;
    uint32_t next = in_addr;
    auto refill = [&]() __attribute__((always_inline)) {
        uint64_t piece;
        std::memcpy(&piece, in_buf + next, 8);
        buf |= __builtin_bswap64(piece) >> count;
        next += (63 - count) >> 3;
        count |= 56;
    };
    auto drop = [&](uint32_t n) __attribute__((always_inline)) {
        buf <<= n;
        count -= n;
    };
    auto field = [&](uint32_t n) __attribute__((always_inline)) -> uint32_t {
        uint32_t v = uint32_t(buf >> (63 - n) >> 1);  // 0 for n == 0
        drop(n);
        return v;
    };
    auto symbol = [&](const DecodeTable& t) __attribute__((always_inline)) -> uint32_t {
        uint32_t len;
        uint32_t s = decode_bits(t, uint32_t(buf >> 48), len);
        drop(len);
        return s;
    };
    // The extra field of an entry whose code and field take `total` bits.
    auto entry_field = [&](uint32_t total, uint32_t width) __attribute__((always_inline)) -> uint32_t {
        return uint32_t(buf >> (64 - total)) & ((1u << width) - 1);
    };
    // The entry of the next literal/length code; 0 when it is longer than
    // quick_bits, which the literal paths need not test: a literal entry
    // has its top bit set.
    auto literal_lookup = [&]() __attribute__((always_inline)) -> uint32_t {
        return literal_fast[buf >> (64 - quick_bits)];
    };
    // checked: a step of output mode that may reach the member's end.
    auto put_literal = [&](uint32_t e, bool checked) __attribute__((always_inline)) {
        drop(e & 63);
        if (!to_output) {
            w[pos] = uint8_t(e >> 16);
            pos = (pos + 1) & window_mask;
        } else {
            if (!checked || pos < end)
                w[pos] = uint8_t(e >> 16);
            pos++;
        }
        left--;
    };
    auto put_match = [&](uint32_t distance, uint32_t length, bool checked) __attribute__((always_inline)) {
        left -= length;
        if (!to_output) {
            copy_match(w, pos, distance, length);
            pos = (pos + length) & window_mask;
        } else {
            if (checked)
                copy_match_out_general(w, pos, distance, length, end);
            else
                copy_match_out(w, pos, distance, length, end);
            pos += length;
        }
    };
    // The reader's position in bits from the start of in_buf.
    auto bit_pos = [&]() __attribute__((always_inline)) { return next * 8 - count; };
    auto save_reader = [&]() __attribute__((always_inline)) {
        in_addr = bit_pos() >> 3;
        in_bit = bit_pos() & 7;
    };
    auto load_reader = [&]() __attribute__((always_inline)) {
        buf = 0;
        count = 0;
        next = in_addr;
        refill();
        drop(in_bit);
    };
    load_reader();
    int64_t stop_bits = int64_t(stop) * 8 + 7;  // a reader past this bit is past `stop`
    // A step that starts with the reader 30 bits or more before the stop
    // and with `left` at least 2 above its floor (output mode: at least
    // output_room) may take three literals: each of them, and a token after
    // two of them, still starts where a step of its own would (the reader
    // at most 20 bits on, `left` not yet below its floor). Elsewhere a step
    // takes one token, so the steps end on exactly the token where one at a
    // time would: the member may end there, and the next member of a solid
    // stream starts at the window byte after it.

    // The entry of the next code is looked up before the refill that
    // precedes its use, from bits already valid (at least quick_bits of
    // them at every lookup below), so the table load does not wait for the
    // input load. An entry of 0 is searched for after the refill.
    refill();
    uint32_t e = literal_lookup();
    for (;;) {
        // The reader is at or before bit next * 8.
        bool fast = left >= fast_floor && int64_t(next) * 8 + 30 <= stop_bits;
        if (!fast && (left < left_floor || int64_t(bit_pos()) > stop_bits))
            break;
        refill();
        if (e & entry_literal) {
            // Up to three literals from one refill: entries of the table
            // have codes of at most quick_bits, so 30 bits of 56, leaving 26
            // for the lookup that follows.
            put_literal(e, !fast);
            e = literal_lookup();
            if (!fast || !(e & entry_literal))
                continue;
            put_literal(e, false);
            e = literal_lookup();
            if (!(e & entry_literal))
                continue;
            put_literal(e, false);
            e = literal_lookup();
            continue;
        }
        // From here on the step started with a refill: at least 56 bits.
        if (e == 0) {
            e = literal_entry_searched(uint32_t(buf >> 48));
            if (e & entry_literal) {
                put_literal(e, !fast);
                e = literal_lookup();
                continue;
            }
        }
        if (e & entry_length) {
            uint32_t total = e & 63;
            uint32_t length = ((e >> 16) & 0x1FF) + entry_field(total, (e >> 8) & 15);
            drop(total);
            // No refill before the distance: the step's refill left 56 bits,
            // the length took at most 20.
            uint32_t d = distance_fast[buf >> (64 - quick_bits)];
            if (d == 0)
                d = distance_entry_searched(uint32_t(buf >> 48));
            uint32_t dtotal = d & 63;
            uint32_t distance = (d >> 11) + entry_field(dtotal, (d >> 6) & 31);
            drop(dtotal);
            length += uint32_t(distance >= 0x2000) + uint32_t(distance >= 0x40000);
            ring[ring_ptr++ & 3] = distance;
            match_dist = distance;
            match_length = length;
            // With codes of up to quick_bits bits, which most are, the
            // match took at most 10 + 5 + 10 + 16 bits and the next lookup
            // finds its bits without waiting for a refill.
            if (count < quick_bits)
                refill();
            e = literal_lookup();
            put_match(distance, length, !fast);
            continue;
        }
        drop(e & 63);
        {
            uint32_t s = e >> 16;
            if (s == 269) {
                save_reader();
                read_tables();
                load_reader();
                stop = in_end + int32_t(kept_on_refill);
                if (stop > int32_t(refill_at_step))
                    stop = int32_t(refill_at_step);
                stop_bits = int64_t(stop) * 8 + 7;
                if (audio_block)
                    break;
            } else if (s == 256) {
                ring[ring_ptr++ & 3] = match_dist;
                put_match(match_dist, match_length, !fast);
            } else if (s < 261) {
                uint32_t distance = ring[(ring_ptr - (s - 256)) & 3];
                uint32_t t = symbol(rep_length_table);
                uint32_t length = length_base[t] + 2;
                length += field(length_bits[t]);
                if (distance >= 0x101) {
                    length++;
                    if (distance >= 0x2000) {
                        length++;
                        if (distance >= 0x40000)
                            length++;
                    }
                }
                ring[ring_ptr++ & 3] = distance;
                match_dist = distance;
                match_length = length;
                put_match(distance, length, !fast);
            } else {
                uint32_t t = s - 261;
                uint32_t distance = short_dist_base[t] + 1 + field(short_dist_bits[t]);
                ring[ring_ptr++ & 3] = distance;
                match_dist = distance;
                match_length = 2;
                put_match(distance, 2, !fast);
            }
        }
        // 56 bits less at most 15 + 20 (a repeat) remain, or a fresh load
        // after new tables.
        e = literal_lookup();
    }
    save_reader();
    window_pos = pos;
    unpacked_left = left;
    std::memcpy(old_dist, ring, sizeof ring);
    old_dist_ptr = ring_ptr;
    last_dist = match_dist;
    last_length = match_length;
}

template <bool to_output>
void lz_steps_portable(uint8_t* w)
{
    lz_steps<to_output>(w);
}

using LzSteps = void (*)(uint8_t*);
struct LzStepsPair {
    LzSteps window;
    LzSteps output;
};
constexpr LzStepsPair portable_steps = {lz_steps_portable<false>, lz_steps_portable<true>};

// The same steps for processors with BMI2 (the same source, so the same
// bytes); chosen once, at the first member, by what the processor reports.
// Other targets, WebAssembly among them, only have the portable body.
#if defined(__x86_64__) && defined(__GNUC__)
template <bool to_output>
__attribute__((target("bmi2"))) void lz_steps_bmi2(uint8_t* w)
{
    lz_steps<to_output>(w);
}

LzStepsPair lz_steps_for_this_processor()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("bmi2"))
        return {lz_steps_bmi2<false>, lz_steps_bmi2<true>};
    return portable_steps;
}
#else
LzStepsPair lz_steps_for_this_processor()
{
    return portable_steps;
}
#endif

template <bool to_output>
void decode_audio_step(uint8_t* w)
{
    uint32_t s = decode_symbol(&audio_tables[cur_channel]);
    if (s == 256) {
        read_tables();
        return;
    }
    uint8_t b = decode_audio(s);
    if (!to_output) {
        w[window_pos] = b;
        window_pos = (window_pos + 1) & window_mask;
    } else {
        if (window_pos < out_capacity)
            w[window_pos] = b;
        window_pos++;
    }
    if (++cur_channel >= channels)
        cur_channel = 0;
    unpacked_left--;
}

}  // namespace

uint32_t peek_bits()
{
    return peek_at(in_addr, in_bit);
}

void skip_bits(uint32_t n)
{
    in_bit += n;
    in_addr += in_bit >> 3;
    in_bit &= 7;
}

uint32_t decode_symbol(const DecodeTable* table)
{
    uint32_t len;
    uint32_t s = decode_bits(*table, peek_bits(), len);
    skip_bits(len);
    return s;
}

void refill_input(int first)
{
    if (first) {
        read_top = read_packed(in_buf, in_buf_size);
        in_addr = 0;
        in_end = read_top > 0 ? read_top : 0;
    } else {
        std::memmove(in_buf, in_buf + in_buf_size - kept_on_refill, kept_on_refill);
        in_addr &= kept_on_refill - 1;
        int32_t n = read_packed(in_buf + kept_on_refill, in_buf_size - kept_on_refill);
        if (n > 0) {
            read_top = n + int32_t(kept_on_refill);
            in_end = read_top;
        } else {
            read_top = int32_t(in_addr);
            in_end -= int32_t(in_buf_size - kept_on_refill);
        }
    }
    // Bytes past the data are zero rather than left over from earlier reads,
    // so a stream that ends early decodes the same way every time.
    if (in_end >= 0 && in_end < int32_t(in_buf_size))
        std::memset(in_buf + in_end, 0, in_buf_size - uint32_t(in_end));
}

void make_decode_table(const uint8_t* lengths, DecodeTable* table, uint32_t count)
{
    // Counted in four interleaved sets: runs of one length are common, and
    // a single set makes each increment wait for the one before.
    uint32_t counts[4][16] = {};
    uint32_t i4 = 0;
    for (; i4 + 4 <= count; i4 += 4) {
        counts[0][lengths[i4] & 15]++;
        counts[1][lengths[i4 + 1] & 15]++;
        counts[2][lengths[i4 + 2] & 15]++;
        counts[3][lengths[i4 + 3] & 15]++;
    }
    for (; i4 < count; i4++)
        counts[0][lengths[i4] & 15]++;
    uint32_t count_of[16];
    for (uint32_t len = 0; len < 16; len++)
        count_of[len] = counts[0][len] + counts[1][len] + counts[2][len] + counts[3][len];
    count_of[0] = 0;

    table->limit[0] = 0;
    table->first[0] = 0;
    uint32_t n = 0;
    for (uint32_t len = 1; len < 16; len++) {
        n = 2 * (n + count_of[len]);
        uint32_t m = n << (15 - len);
        table->limit[len] = m > 0xFFFF ? 0xFFFF : m;
        table->first[len] = table->first[len - 1] + count_of[len - 1];
    }
    uint32_t next[16];
    std::memcpy(next, table->first, sizeof next);
    std::memset(table->symbols, 0, sizeof table->symbols);
    for (uint32_t i = 0; i < count; i++) {
        uint32_t len = lengths[i] & 15;
        if (len)
            table->symbols[next[len]++] = i;
    }
    table->symbol_count = count;

    // The quick entries, in increasing order of their bits. All entries of
    // one code length L form one stretch (the limits never decrease), and
    // within it each code covers 2^(quick_bits - L) entries in a row: the
    // stretches start and end on such multiples, as every limit up to
    // quick_bits is a multiple of 2^(16 - L) or the clamp 0xFFFF.
    constexpr uint32_t entries = 1u << quick_bits;
    constexpr uint32_t spare_bits = 16 - quick_bits;
    uint32_t p = 0;
    for (uint32_t len = 1; len <= quick_bits; len++) {
        uint32_t end = table->limit[len] == 0xFFFF ? entries : table->limit[len] >> spare_bits;
        uint32_t run = 1u << (quick_bits - len);
        for (; p < end; p += run) {
            uint32_t k = ((p - (table->limit[len - 1] >> spare_bits)) >> (quick_bits - len)) + table->first[len];
            if (k >= count)
                k = 0;
            uint16_t entry = uint16_t(len << 9 | table->symbols[k]);
            if (run >= 4) {
                // p is a multiple of run: whole 8-byte groups.
                uint64_t four = entry * 0x0001000100010001ull;
                for (uint32_t j = 0; j < run; j += 4)
                    std::memcpy(table->quick + p + j, &four, 8);
            } else {
                for (uint32_t j = 0; j < run; j++)
                    table->quick[p + j] = entry;
            }
        }
    }
    for (; p < entries; p++)
        table->quick[p] = 0;
}

void read_tables()
{
    uint8_t bitlen_lengths[bitlen_symbols];
    uint8_t new_lengths[max_table_size] = {};

    if (in_addr > refill_at_tables)
        refill_input(0);
    uint32_t h = peek_bits();
    audio_block = (h & 0x8000) != 0;
    if (!(h & 0x4000))
        std::memset(old_lengths, 0, sizeof old_lengths);
    skip_bits(2);

    uint32_t size;
    if (audio_block) {
        channels = ((h >> 12) & 3) + 1;
        if (cur_channel >= channels)
            cur_channel = 0;
        skip_bits(2);
        size = channels * audio_symbols;
    } else {
        size = lz_table_size;
    }

    for (uint32_t i = 0; i < bitlen_symbols; i++)
        bitlen_lengths[i] = uint8_t(get_bits(4));
    make_decode_table(bitlen_lengths, &bitlen_table, bitlen_symbols);

    uint32_t i = 0;
    while (i < size) {
        if (in_addr > refill_at_length)
            refill_input(0);
        uint32_t s = decode_symbol(&bitlen_table);
        if (s < 16) {
            new_lengths[i] = uint8_t((s + old_lengths[i]) & 15);
            i++;
        } else if (s == 16) {
            // At position 0 there is no length to repeat; 0 stands in.
            uint32_t r = 3 + get_bits(2);
            uint8_t prev = i > 0 ? new_lengths[i - 1] : 0;
            for (; r > 0 && i < size; r--)
                new_lengths[i++] = prev;
        } else {
            uint32_t r = s == 17 ? 3 + get_bits(3) : 11 + get_bits(7);
            for (; r > 0 && i < size; r--)
                new_lengths[i++] = 0;
        }
    }

    if (audio_block) {
        for (uint32_t k = 0; k < channels; k++)
            make_decode_table(new_lengths + k * audio_symbols, &audio_tables[k], audio_symbols);
    } else {
        make_decode_table(new_lengths, &literal_table, literal_symbols);
        make_decode_table(new_lengths + literal_symbols, &distance_table, distance_symbols);
        make_decode_table(new_lengths + literal_symbols + distance_symbols, &rep_length_table,
                          rep_length_symbols);
        make_fast_entries<literal_entry>(literal_table, literal_fast);
        make_fast_entries<distance_entry>(distance_table, distance_fast);
    }
    std::memcpy(old_lengths, new_lengths, sizeof old_lengths);
}

void read_last_tables()
{
    if (uint32_t(read_top) < in_addr + 5)
        return;
    if (audio_block) {
        if (decode_symbol(&audio_tables[cur_channel]) == 256)
            read_tables();
    } else if (decode_symbol(&literal_table) == 269) {
        read_tables();
    }
}

void unpack_init()
{
    in_bit = 0;
    in_addr = 0;
    input_overrun = 0;
    if (continue_solid)
        return;
    std::memset(audio_channels, 0, sizeof audio_channels);
    channel_delta = 0;
    std::memset(old_dist, 0, sizeof old_dist);
    old_dist_ptr = 0;
    last_dist = 0;
    last_length = 0;
    cur_channel = 0;
    std::memset(old_lengths, 0, sizeof old_lengths);
    window_pos = 0;
    window_flushed = 0;
}

void unpack_member(uint8_t* w)
{
    static const LzStepsPair lz_steps_here = lz_steps_for_this_processor();
    const LzStepsPair& steps = lz_portable_only ? portable_steps : lz_steps_here;
    window = w;
    // Output mode needs the member's bytes to start the stream and to go
    // to an empty out_buffer of exactly the member's size, and nothing
    // decoded after it (its window is never built).
    const bool to_output = output_is_final && !continue_solid && member_wanted && out_buffer && *out_size == 0 &&
                           unpacked_left == int64_t(out_capacity);
    unpack_init();
    if (!continue_solid && !to_output) {
        std::memset(window, 0, window_dirty);
        window_dirty = 0;
    }
    uint8_t* const into = to_output ? out_buffer : w;
    const LzSteps decode_lz_steps = to_output ? steps.output : steps.window;
    refill_input(1);
    if (!continue_solid)
        read_tables();
    // Every store into the window takes exactly its length off
    // unpacked_left, so the two together tell how far the stores reached.
    const int64_t start_left = unpacked_left;
    const uint32_t start_pos = window_pos;
    unpacked_left -= 1;
    while (unpacked_left >= 0) {
        if (in_addr > refill_at_step)
            refill_input(0);
        if (int32_t(in_addr) > in_end + int32_t(kept_on_refill)) {
            input_overrun = 1;
            break;
        }
        if (!to_output && ((window_flushed - window_pos) & window_mask) < min_free_window &&
            window_flushed != window_pos)
            write_unpacked();
        if (audio_block)
            to_output ? decode_audio_step<true>(into) : decode_audio_step<false>(into);
        else
            decode_lz_steps(into);
    }
    if (!input_overrun)
        read_last_tables();
    if (to_output) {
        // The window was not used: it keeps what it held, and window_dirty
        // stays true of it.
        *out_size = window_pos < out_capacity ? window_pos : out_capacity;
        window_pos = 0;
        window_flushed = 0;
        return;
    }
    write_unpacked();

    int64_t reached = int64_t(start_pos) + (start_left - 1 - unpacked_left);
    if (reached >= int64_t(window_size))
        window_dirty = window_size;
    else if (reached > int64_t(window_dirty))
        window_dirty = uint32_t(reached);
}
