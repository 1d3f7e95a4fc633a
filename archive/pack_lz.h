// LZ parsing for the packer: hash-chain match finder over the window, and
// the parsers that turn a member's bytes into literals and matches, from a
// greedy parse (level 1) to a cost-driven near-optimal one (level 5).
// A match (length, distance) is only produced when some symbol of the 2.0
// method expresses it with the decoder state at that point (see lz_fits).
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "unpack_tables.h"

// length 0: a literal byte in value; otherwise a match of value = distance.
struct LzToken {
    uint32_t length;
    uint32_t value;
};

// The decoder's match memory: the four recent distances, most recent first,
// and the last match that was not a repeat of the last match.
struct LzRing {
    uint32_t dist[4];
    uint32_t last_dist;
    uint32_t last_length;
};

inline void lz_ring_push(LzRing* r, uint32_t length, uint32_t dist)
{
    r->dist[3] = r->dist[2];
    r->dist[2] = r->dist[1];
    r->dist[1] = r->dist[0];
    r->dist[0] = dist;
    r->last_dist = dist;
    r->last_length = length;
}

// The decoder lengthens matches at far distances; these give the amounts.
inline uint32_t match_bonus(uint32_t dist) { return (dist >= 0x2000) + (dist >= 0x40000); }
inline uint32_t rep_bonus(uint32_t dist) { return (dist >= 0x101) + match_bonus(dist); }

constexpr uint32_t max_match_length = 260;

// One coded LZ item: its literal-table symbol, an extra field, a symbol of
// the distance or repeat-length table (index into the 374 combined lengths:
// distance slots from 298, repeat-length slots from 346), and a second extra
// field, written in that order.
struct LzEvent {
    uint16_t symbol;
    uint16_t sub;  // 0xFFFF: none
    uint8_t extra1_bits;
    uint8_t extra2_bits;
    uint32_t extra1;
    uint32_t extra2;
};
constexpr uint32_t dist_offset = literal_symbols;
constexpr uint32_t rep_offset = literal_symbols + distance_symbols;

// Hash chains of 4-byte strings over positions of the history buffer
// (4 bytes keep the chains to candidates worth comparing; 3- and 2-byte
// matches come from single newest-position tables); prev is indexed by
// position modulo its reach, so an entry farther back than the reach may
// have been overwritten: walks stop there.
constexpr uint32_t lz_hash_bits = 17;
constexpr uint32_t lz_no_pos = 0xFFFFFFFFu;
inline uint32_t lz_hash4(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return (v * 2654435761u) >> (32 - lz_hash_bits);
}
inline uint32_t lz_hash3(const uint8_t* p)
{
    uint32_t v = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    return (v * 2654435761u) >> (32 - 16);
}
inline uint32_t lz_hash2(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

struct MatchFinder {
    std::vector<uint32_t> head;    // 4-byte hash -> newest position
    std::vector<uint32_t> head3;   // 3-byte hash -> newest position
    std::vector<uint32_t> head2;   // 2-byte value -> newest position
    std::vector<uint32_t> prev;
    uint32_t chain_reach = 0;      // prev holds this many positions: the farthest match
    uint32_t next_insert = 0;      // positions below this are in the chains

    // A short reach keeps prev small enough to stay in cache (fast levels).
    void reset(uint32_t reach_bits);
    // Enters every position below limit whose 4 bytes lie below size.
    void insert_until(const uint8_t* hist, uint32_t size, uint32_t limit);
    // The history dropped its first shift bytes (a multiple of the chain
    // reach, so prev's slots stay put): positions move down with it, and
    // those that were dropped are forgotten.
    void rebase(uint32_t shift);
};

struct LzLevel {
    uint32_t reach_bits;   // chains reach back 2^reach_bits bytes
    uint32_t chain_depth;
    uint32_t nice_length;  // a match this long ends the search
    uint32_t lazy_below;   // a shorter match is compared with the one a byte later
    uint32_t good_length;  // beyond this, the later search walks a quarter of the chain
};
LzLevel lz_level(int level);

// Parses hist[start, end) (hist[0, start) is history the decoder's window
// holds) into tokens, appended to out; ring is the decoder's match memory
// at start and is moved on past the tokens. No match reaches past end.
void lz_parse(MatchFinder* mf, const uint8_t* hist, uint32_t start, uint32_t end, int level,
              LzRing* ring, std::vector<LzToken>* out);
void lz_parse_optimal(MatchFinder* mf, const uint8_t* hist, uint32_t start, uint32_t end,
                      LzRing* ring, std::vector<LzToken>* out);

// Length of the common prefix of a and b, at most limit; compares eight
// bytes at a time while eight remain below the limit, so it never reads
// past a + limit or b + limit.
inline uint32_t match_length(const uint8_t* a, const uint8_t* b, uint32_t limit)
{
    uint32_t n = 0;
    while (n + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y)
            return n + uint32_t(__builtin_ctzll(x ^ y) >> 3);
        n += 8;
    }
    while (n < limit && a[n] == b[n])
        n++;
    return n;
}

// Slot of a length value 0..255 and of a distance - 1 (0..0xFFFFF).
inline uint32_t length_slot(uint32_t v)
{
    if (v < 8)
        return v;
    uint32_t hb = 31 - __builtin_clz(v);  // 3..7
    return 4 * hb - 4 + ((v >> (hb - 2)) & 3);
}
inline uint32_t distance_slot(uint32_t v)
{
    if (v < 4)
        return v;
    if (v >= 0x40000)
        return 36 + ((v - 0x40000) >> 16);
    uint32_t hb = 31 - __builtin_clz(v);
    return 2 * hb + ((v >> (hb - 1)) & 1);
}
inline uint32_t short_slot(uint32_t v)  // v = distance - 1, 0..255
{
    if (v < 8)
        return v >> 2;
    uint32_t hb = 31 - __builtin_clz(v);  // 3..7
    return hb < 7 ? hb - 1 : 6 + ((v >> 6) & 1);
}

// The cheapest symbol for a literal (length 0, value the byte) or a match
// with the decoder's match memory as ring holds it. Every match moves that
// memory the same way whatever symbol codes it (the repeat of the last
// match pushes the same distance and leaves the same last match), so the
// choice never changes what later tokens mean. The parsers only produce
// matches that one of these symbols expresses.
inline LzEvent lz_event(const LzRing& ring, uint32_t len, uint32_t d)
{
    LzEvent ev{0, 0xFFFF, 0, 0, 0, 0};
    if (len == 0) {
        ev.symbol = uint16_t(d);
        return ev;
    }
    int rep = -1;
    for (int k = 0; k < 4; k++)
        if (ring.dist[k] == d) {
            rep = k;
            break;
        }
    if (len == ring.last_length && d == ring.last_dist) {
        ev.symbol = 256;
    } else if (rep >= 0 && len >= 2 + rep_bonus(d) && len <= 257 + rep_bonus(d)) {
        uint32_t v = len - 2 - rep_bonus(d);
        uint32_t slot = length_slot(v);
        ev.symbol = uint16_t(257 + rep);
        ev.sub = uint16_t(rep_offset + slot);
        ev.extra2_bits = length_bits[slot];
        ev.extra2 = v - length_base[slot];
    } else if (len == 2) {
        uint32_t v = d - 1;
        uint32_t slot = short_slot(v);
        ev.symbol = uint16_t(261 + slot);
        ev.extra1_bits = short_dist_bits[slot];
        ev.extra1 = v - short_dist_base[slot];
    } else {
        uint32_t v = len - 3 - match_bonus(d);
        uint32_t slot = length_slot(v);
        uint32_t dv = d - 1;
        uint32_t dslot = distance_slot(dv);
        ev.symbol = uint16_t(270 + slot);
        ev.extra1_bits = length_bits[slot];
        ev.extra1 = v - length_base[slot];
        ev.sub = uint16_t(dist_offset + dslot);
        ev.extra2_bits = dist_bits[dslot];
        ev.extra2 = dv - dist_base[dslot];
    }
    return ev;
}
