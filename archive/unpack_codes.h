// Inside the decoder: reading prefix codes from in_buf, and the limits that
// let the bit reader go without a bounds test per read.
//
// Every read starts at most a few bytes past a point where in_addr was
// checked against a refill threshold, and each threshold leaves room for
// the longest thing read before the next check (the static_asserts below
// and in unpack_lz.cpp hold the sums). A refill keeps the last
// kept_on_refill bytes, so a reader at or beyond in_buf_size -
// kept_on_refill carries on at the same byte and bit of the moved copy.
#pragma once
#include <cstdint>
#include <cstring>

#include "unpack.h"

constexpr uint32_t kept_on_refill = 32;
// The longest code of any table, the widest extra fields, and what a peek
// loads at once.
constexpr uint32_t max_code_bits = 15;
constexpr uint32_t max_length_field_bits = 5;
constexpr uint32_t max_distance_field_bits = 16;
constexpr uint32_t max_bitlen_field_bits = 7;
constexpr uint32_t peek_load_bytes = 4;

// The LZ loop refills before a step when in_addr is past refill_at_step.
constexpr uint32_t refill_at_step = in_buf_size - 30;
// read_tables refills on entry past refill_at_tables: the block header (4
// bits) and the nineteen 4-bit code-length lengths follow.
constexpr uint32_t refill_at_tables = in_buf_size - 25;
constexpr uint32_t table_header_bits = 4 + bitlen_symbols * 4;
static_assert(refill_at_tables + (table_header_bits + 7) / 8 + peek_load_bytes <= in_buf_size);
// ... and before each code length past refill_at_length: one code-length
// symbol and its extra field.
constexpr uint32_t refill_at_length = in_buf_size - 5;
constexpr uint32_t length_symbol_bits = max_code_bits + max_bitlen_field_bits;
static_assert(refill_at_length + (length_symbol_bits + 7) / 8 + peek_load_bytes <= in_buf_size + in_buf_spare);
static_assert(refill_at_step >= in_buf_size - kept_on_refill && refill_at_length >= in_buf_size - kept_on_refill,
              "a refill must keep every byte a reader past a threshold still stands on");

// A 64-bit bit buffer over in_buf, the next bit in its top position: the
// top `count` bits are valid, every bit below them is zero or the stream's
// own bit there, and `next` is the first byte not wholly among the valid
// bits (so at most 8 bytes past the reader). A refill ORs in the 8 bytes
// from `next` and leaves at least 56 bits valid. The LZ loop keeps the same
// buffer in locals of its own.
struct BitBuffer {
    uint64_t buf;
    uint32_t count;
    uint32_t next;

    void refill(const uint8_t* in_buf)
    {
        uint64_t piece;
        std::memcpy(&piece, in_buf + next, 8);
        buf |= __builtin_bswap64(piece) >> count;
        next += (63 - count) >> 3;
        count |= 56;
    }
    void drop(uint32_t n)
    {
        buf <<= n;
        count -= n;
    }
    uint32_t bits(uint32_t n)  // n <= 32; 0 for n == 0
    {
        uint32_t v = uint32_t(buf >> (63 - n) >> 1);
        drop(n);
        return v;
    }
    uint32_t byte_pos() const { return (next * 8 - count) >> 3; }
    void load(const uint8_t* in_buf, uint32_t in_addr, uint32_t in_bit)
    {
        buf = 0;
        count = 0;
        next = in_addr;
        refill(in_buf);
        drop(in_bit);
    }
    void save(uint32_t* in_addr, uint32_t* in_bit) const
    {
        *in_addr = (next * 8 - count) >> 3;
        *in_bit = (next * 8 - count) & 7;
    }
};
constexpr uint32_t bit_buffer_load_bytes = 8;
constexpr uint32_t bits_after_refill = 56;
// read_tables reads through one: a load at `next`, at most 8 bytes past a
// reader that stands at or before refill_at_length, stays in in_buf.
static_assert(refill_at_length + 8 + bit_buffer_load_bytes <= in_buf_size + in_buf_spare);
static_assert(refill_at_tables + (table_header_bits + 7) / 8 + 8 + bit_buffer_load_bytes <=
              in_buf_size + in_buf_spare);
static_assert(length_symbol_bits <= bits_after_refill);

// The window is emptied when fewer than min_free_window bytes are free:
// more than the longest match.
constexpr uint32_t min_free_window = 270;

inline uint32_t peek_at(const uint8_t* in_buf, uint32_t addr, uint32_t bit)
{
    uint32_t word;
    std::memcpy(&word, in_buf + addr, peek_load_bytes);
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

// The LZ loop decodes through entries that say in one word what a code
// stands for, built from the quick tables for each block. A literal/length
// entry is one of
//   literal   bit 31 set, the code's length in bits 24..29, the byte in bits
//             16..23, and in bits 0..15 what picks the next code's entry out
//             of the bit buffer before this code is taken off it: the next
//             quick_bits bits start 64 - quick_bits - length bits above the
//             buffer's bottom (bits 0..7) and are quick_bits wide (bits
//             8..15), the operand of one BEXTR;
//   length    bit 30 set, the length (base + 3) in bits 16..24, the extra
//             field's width in bits 25..27 (the field is that many bits
//             right after the code), and in bits 0..15 what picks the
//             distance code's entry out of the buffer before the length's
//             code and field are dropped, as for a literal: the distance
//             code starts 64 - quick_bits - (code and field) bits above the
//             buffer's bottom;
//   other     the symbol (256..269) in bits 16..24, the code's length in
//             bits 0..5;
// a distance entry holds the distance (base + 1) in bits 11..31, the extra
// field's width in bits 6..10 and the bits of code and field in bits 0..5.
// An entry is 0 where the code is longer than quick_bits; the entry then
// comes from the search, the same one the quick tables fall back on.
constexpr uint32_t entry_literal = 0x80000000u;
constexpr uint32_t entry_length = 0x40000000u;
constexpr uint32_t literal_length_shift = 24;
constexpr uint32_t length_width_shift = 25;
static_assert(max_length_field_bits < 8 && length_base[27] + 3 < (1u << (length_width_shift - 16)),
              "a length entry's field width and length fit their bits");
static_assert(quick_bits + max_code_bits + max_length_field_bits <= 64,
              "a length entry's distance start is 0..63");
static_assert(max_code_bits + max_distance_field_bits < 64, "a code and its field fit the low six bits");
static_assert(dist_base[distance_symbols - 1] + 1 < (1u << (32 - 11)), "a distance base fits bits 11..31");
static_assert(quick_bits + max_code_bits <= 64 && max_code_bits < 64,
              "a literal's next-code start is 0..63 (bits 6 and 7 clear, so also a shift count) and its "
              "length fits bits 24..29");

// An entry less its code length's part, per symbol, and what one bit of
// code length adds to it: a table's entries are made without a branch on
// the kind of symbol.
struct EntryBases {
    uint32_t literal[literal_symbols];
    uint32_t literal_per_bit[literal_symbols];
    uint32_t distance[distance_symbols];
};
inline constexpr EntryBases entry_bases = [] {
    EntryBases b{};
    for (uint32_t s = 0; s < literal_symbols; s++) {
        b.literal_per_bit[s] = 1;
        if (s < 256) {
            b.literal[s] = entry_literal | s << 16 | quick_bits << 8 | (64 - quick_bits);
            b.literal_per_bit[s] = (1u << literal_length_shift) - 1;
        } else if (s >= 270) {
            uint32_t t = s - 270;
            b.literal[s] = entry_length | uint32_t(length_base[t] + 3) << 16 |
                           uint32_t(length_bits[t]) << length_width_shift | quick_bits << 8 |
                           (64 - quick_bits - length_bits[t]);
            b.literal_per_bit[s] = ~0u;  // the start moves down a bit per code bit
        } else {
            b.literal[s] = s << 16;
        }
    }
    for (uint32_t s = 0; s < distance_symbols; s++)
        b.distance[s] = (dist_base[s] + 1) << 11 | uint32_t(dist_bits[s]) << 6 | dist_bits[s];
    return b;
}();

inline uint32_t literal_entry(uint32_t symbol, uint32_t code_length)
{
    return entry_bases.literal[symbol] + code_length * entry_bases.literal_per_bit[symbol];
}

inline uint32_t distance_entry(uint32_t symbol, uint32_t code_length)
{
    return entry_bases.distance[symbol] + code_length;
}
