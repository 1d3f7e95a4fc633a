// The decoder's code tables: canonical prefix codes built from their
// lengths, the block headers that carry those lengths, and symbol by symbol
// reading for everything outside the LZ loop.
#include <cstring>

#include "unpack_codes.h"
#include "walk.h"

namespace {

// Fills `run` entries from `to` with e; run is a power of two and `to`
// starts at a multiple of it, so a run that fills 8 or 16 bytes or more is
// made of whole pieces of that size.
template <typename Entry>
inline void fill_run(Entry* to, Entry e, uint32_t run)
{
    static_assert(sizeof(Entry) == 2 || sizeof(Entry) == 4);
    constexpr uint32_t per_piece = 8 / sizeof(Entry);
    uint64_t piece = sizeof(Entry) == 2 ? e * 0x0001000100010001ull : e * 0x0000000100000001ull;
    if (run >= 2 * per_piece) {
        const uint64_t pair[2] = {piece, piece};
        for (uint32_t j = 0; j < run; j += 2 * per_piece)
            std::memcpy(to + j, pair, 16);
    } else if (run == per_piece) {
        std::memcpy(to, &piece, 8);
    } else {
        for (uint32_t j = 0; j < run; j++)
            to[j] = e;
    }
}

// The look-up of every code of up to quick_bits bits, indexed by the next
// quick_bits bits of the stream, each entry make(symbol, code length); 0
// for the bits of longer codes. All entries of one code length L form one
// stretch (the limits never decrease), and within it each code covers
// 2^(quick_bits - L) entries in a row: the stretches start and end on such
// multiples, as every limit up to quick_bits is a multiple of 2^(16 - L) or
// the clamp 0xFFFF. The codes of a stretch are the symbols from first[L] on,
// one after the other.
template <typename Entry, typename Make>
void fill_quick(const DecodeTable& t, Entry* quick, Make make)
{
    constexpr uint32_t entries = 1u << quick_bits;
    constexpr uint32_t spare_bits = 16 - quick_bits;
    uint32_t p = 0;
    for (uint32_t len = 1; len <= quick_bits; len++) {
        uint32_t end = t.limit[len] == 0xFFFF ? entries : t.limit[len] >> spare_bits;
        uint32_t run = 1u << (quick_bits - len);
        for (uint32_t k = t.first[len]; p < end; p += run, k++)
            fill_run(quick + p, Entry(make(t.symbols[k < t.symbol_count ? k : 0], len)), run);
    }
    if (p < entries)
        std::memset(quick + p, 0, (entries - p) * sizeof(Entry));
}

// The literals' code length whose codes fill the most code space, and
// that share (2^-15 units): a code of length L fills 2^-L of it.
void find_common_literal_bits(const uint8_t* lengths, Unpacker* u)
{
    // Summed in four interleaved sets, as make_code_table counts: with
    // one, each sum waits for the store of the one before.
    uint32_t space[4][16] = {};
    for (uint32_t s = 0; s < 256; s += 4) {
#pragma GCC unroll 4
        for (uint32_t k = 0; k < 4; k++)
            space[k][lengths[s + k] & 15] += 1u << (15 - (lengths[s + k] & 15));
    }
    u->common_literal_bits = 0;
    u->common_literal_share = 0;
    for (uint32_t len = 1; len <= quick_bits; len++) {
        uint32_t share = space[0][len] + space[1][len] + space[2][len] + space[3][len];
        if (share > u->common_literal_share) {
            u->common_literal_bits = len;
            u->common_literal_share = share;
        }
    }
}

}  // namespace

uint32_t peek_bits(const Unpacker* u)
{
    return peek_at(u->in_buf, u->in_addr, u->in_bit);
}

void skip_bits(Unpacker* u, uint32_t n)
{
    u->in_bit += n;
    u->in_addr += u->in_bit >> 3;
    u->in_bit &= 7;
}

uint32_t get_bits(Unpacker* u, uint32_t n)
{
    if (n == 0)
        return 0;
    uint32_t v = peek_bits(u) >> (16 - n);
    skip_bits(u, n);
    return v;
}

uint32_t decode_symbol(Unpacker* u, const DecodeTable* table)
{
    uint32_t len;
    uint32_t s = decode_bits(*table, peek_bits(u), len);
    skip_bits(u, len);
    return s;
}

namespace {

// Limits, first indexes and the symbols in code order; no quick entries.
void make_code_table(const uint8_t* lengths, DecodeTable* table, uint32_t count)
{
    // The symbols are taken in four quarters, each counted and then placed
    // on its own: runs of one length are common, and with a single set each
    // count or place waits for the store of the one before. The last
    // quarter also takes the count % 4 symbols past the others.
    constexpr uint32_t sets = 4;
    const uint32_t q = count / sets;
    uint32_t counts[sets][16] = {};
    for (uint32_t i = 0; i < q; i++) {
#pragma GCC unroll 4
        for (uint32_t k = 0; k < sets; k++)
            counts[k][lengths[k * q + i] & 15]++;
    }
    for (uint32_t i = sets * q; i < count; i++)
        counts[sets - 1][lengths[i] & 15]++;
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
    // The symbols without a code go past the coded ones, where they are
    // then cleared: no branch per symbol. The search may still land there
    // (an incomplete code): those places hold symbol 0. Within a length the
    // symbols stay in order: each quarter's start there is the first index
    // past the quarters before it.
    uint32_t coded = table->first[15] + count_of[15];
    uint32_t next[sets][16];
    for (uint32_t len = 0; len < 16; len++) {
        next[0][len] = len == 0 ? coded : table->first[len];
        for (uint32_t k = 1; k < sets; k++)
            next[k][len] = next[k - 1][len] + counts[k - 1][len];
    }
    for (uint32_t i = 0; i < q; i++) {
#pragma GCC unroll 4
        for (uint32_t k = 0; k < sets; k++) {
            uint32_t s = k * q + i;
            table->symbols[next[k][lengths[s] & 15]++] = s;
        }
    }
    for (uint32_t s = sets * q; s < count; s++)
        table->symbols[next[sets - 1][lengths[s] & 15]++] = s;
    std::memset(table->symbols + coded, 0, (count - coded) * sizeof table->symbols[0]);
    table->symbol_count = count;
}

}  // namespace

void make_decode_table(const uint8_t* lengths, DecodeTable* table, uint32_t count)
{
    make_code_table(lengths, table, count);
    fill_quick(*table, table->quick, [](uint32_t symbol, uint32_t len) { return len << 9 | symbol; });
}

void read_tables(ArchiveWalk* w)
{
    Unpacker* u = &w->unpack;
    uint8_t bitlen_lengths[bitlen_symbols];
    uint8_t new_lengths[max_table_size] = {};

    if (u->in_addr > refill_at_tables)
        refill_input(w, 0);
    // The header and the code lengths come through a 64-bit buffer; the
    // record's in_addr/in_bit are brought up to date around every refill of
    // in_buf and at the end.
    BitBuffer r;
    r.load(u->in_buf, u->in_addr, u->in_bit);
    uint32_t h = uint32_t(r.buf >> 48);
    u->audio_block = (h & 0x8000) != 0;
    if (!(h & 0x4000))
        std::memset(u->old_lengths, 0, sizeof u->old_lengths);
    r.drop(2);

    uint32_t size;
    if (u->audio_block) {
        u->channels = ((h >> 12) & 3) + 1;
        if (u->cur_channel >= u->channels)
            u->cur_channel = 0;
        r.drop(2);
        size = u->channels * audio_symbols;
    } else {
        size = lz_table_size;
    }

    for (uint32_t i = 0; i < bitlen_symbols; i++) {
        if (r.count < 4)
            r.refill(u->in_buf);
        bitlen_lengths[i] = uint8_t(r.bits(4));
    }
    make_decode_table(bitlen_lengths, &u->bitlen_table, bitlen_symbols);

    uint32_t i = 0;
    while (i < size) {
        if (r.byte_pos() > refill_at_length) {
            r.save(&u->in_addr, &u->in_bit);
            refill_input(w, 0);
            r.load(u->in_buf, u->in_addr, u->in_bit);
        }
        if (r.count < length_symbol_bits)
            r.refill(u->in_buf);
        uint32_t len;
        uint32_t s = decode_bits(u->bitlen_table, uint32_t(r.buf >> 48), len);
        r.drop(len);
        if (s < 16) {
            new_lengths[i] = uint8_t((s + u->old_lengths[i]) & 15);
            i++;
        } else if (s == 16) {
            // At position 0 there is no length to repeat; 0 stands in.
            uint32_t n = 3 + r.bits(2);
            uint8_t prev = i > 0 ? new_lengths[i - 1] : 0;
            for (; n > 0 && i < size; n--)
                new_lengths[i++] = prev;
        } else {
            uint32_t n = s == 17 ? 3 + r.bits(3) : 11 + r.bits(7);
            for (; n > 0 && i < size; n--)
                new_lengths[i++] = 0;
        }
    }
    r.save(&u->in_addr, &u->in_bit);

    if (u->audio_block) {
        for (uint32_t k = 0; k < u->channels; k++)
            make_decode_table(new_lengths + k * audio_symbols, &u->audio_tables[k], audio_symbols);
    } else {
        // The literal and distance codes are read through their fast
        // entries only (and the search past them): their quick tables are
        // not built.
        make_code_table(new_lengths, &u->literal_table, literal_symbols);
        make_code_table(new_lengths + literal_symbols, &u->distance_table, distance_symbols);
        make_decode_table(new_lengths + literal_symbols + distance_symbols, &u->rep_length_table,
                          rep_length_symbols);
        fill_quick(u->literal_table, u->literal_fast, [](uint32_t s, uint32_t len) { return literal_entry(s, len); });
        fill_quick(u->distance_table, u->distance_fast,
                   [](uint32_t s, uint32_t len) { return distance_entry(s, len); });
        find_common_literal_bits(new_lengths, u);
    }
    std::memcpy(u->old_lengths, new_lengths, sizeof u->old_lengths);
}

void read_last_tables(ArchiveWalk* w)
{
    Unpacker* u = &w->unpack;
    if (uint32_t(u->read_top) < u->in_addr + 5)
        return;
    if (u->audio_block) {
        if (decode_symbol(u, &u->audio_tables[u->cur_channel]) == 256)
            read_tables(w);
    } else {
        // The literal table has no quick entries (see read_tables); the
        // search gives the same symbols.
        uint32_t len;
        if (search_symbol(u->literal_table, peek_bits(u), len) == 269) {
            skip_bits(u, len);
            read_tables(w);
        }
    }
}
