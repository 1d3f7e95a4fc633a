/*
 * Greedy and lazy LZ parsing over a history buffer. best_at finds the match with the largest
 * estimated gain at one position by trying the four recent distances, then the 4-byte hash chain,
 * then single 3- and 2-byte candidates. lz_parse walks the range and, when the level asks,
 * compares a short match with the best one a byte later. The MatchFinder is shared state: each
 * search first enters every position before it and enters the position itself last. The ring is
 * moved on after each match, so repeat distances are priced as the decoder will see them.
 */
#include "pack_lz.h"

#include <algorithm>

namespace {

constexpr uint32_t no_pos = lz_no_pos;

// Rough bit costs that steer the greedy and lazy parses; the real codes are
// built afterwards from what the parse chose.
constexpr int literal_cost = 7;

// Follows the order in which lz_event picks a symbol: repeat of the last match, a recent distance
// within its length range, a two-byte short-distance match, then a full length and distance; each
// case is a rough symbol size plus the extra bits of its slots.
int match_cost(uint32_t length, uint32_t dist, const LzRing& ring)
{
    if (length == ring.last_length && dist == ring.last_dist)
        return 5;
    for (uint32_t k = 0; k < 4; k++)
        if (ring.dist[k] == dist && length >= 2 + rep_bonus(dist) && length <= 257 + rep_bonus(dist))
            return 7 + length_bits[length_slot(length - 2 - rep_bonus(dist))];
    if (length == 2)
        return 7 + short_dist_bits[short_slot(dist - 1)];
    return 9 + length_bits[length_slot(length - 3 - match_bonus(dist))] +
           dist_bits[distance_slot(dist - 1)];
}

struct Candidate {
    uint32_t length = 0;
    uint32_t dist = 0;
    int gain = 0;
};

// Gain is the bits saved against coding the bytes as literals. Since best starts at gain 0, a
// match that saves nothing is never kept, and ties go to the candidate tried first.
void consider(Candidate* best, uint32_t length, uint32_t dist, const LzRing& ring)
{
    int gain = int(length) * literal_cost - match_cost(length, dist, ring);
    if (gain > best->gain) {
        best->length = length;
        best->dist = dist;
        best->gain = gain;
    }
}

}  // namespace

void MatchFinder::reset(uint32_t reach_bits)
{
    chain_reach = uint32_t(1) << reach_bits;
    // head3 and head2 have 65536 entries because lz_hash3 yields 16 bits and lz_hash2 is the two
    // bytes themselves; prev's size is a power of two, which the masks with chain_reach - 1 rely
    // on.
    head.assign(size_t(1) << lz_hash_bits, no_pos);
    head3.assign(65536, no_pos);
    head2.assign(65536, no_pos);
    prev.assign(chain_reach, no_pos);
    next_insert = 0;
}

void MatchFinder::insert_until(const uint8_t* hist, uint32_t size, uint32_t limit)
{
    // next_insert + 3 < size keeps the four bytes lz_hash4 reads inside the buffer, so the last
    // three positions are never entered.
    while (next_insert < limit && next_insert + 3 < size) {
        uint32_t p = next_insert++;
        uint32_t h = lz_hash4(hist + p);
        prev[p & (chain_reach - 1)] = head[h];
        head[h] = p;
        head3[lz_hash3(hist + p)] = p;
        head2[lz_hash2(hist + p)] = p;
    }
}

void MatchFinder::rebase(uint32_t shift)
{
    for (std::vector<uint32_t>* v : {&head, &head3, &head2, &prev})
        for (uint32_t& pos : *v)
            pos = pos != no_pos && pos >= shift ? pos - shift : no_pos;
    next_insert = next_insert >= shift ? next_insert - shift : 0;
}

LzLevel lz_level(int level)
{
    switch (level) {
    case 1: return {18, 2, 32, 0, 0};
    case 2: return {18, 4, 32, 0, 0};
    case 3: return {18, 4, 32, 16, 4};
    case 4: return {20, 16, 128, 32, 8};
    default: return {20, 256, 258, 258, 258};
    }
}

// Best match at p by estimated gain: the four recent distances first (cheap
// to code), then the hash chain, then a two-byte match at a short distance.
// The result goes through a pointer: returned by value, its three words come
// back through two registers that the caller rebuilds in memory with stores
// of other sizes than its loads, a stall on every call.
static void best_at(Candidate* result, MatchFinder* mf, const uint8_t* hist, uint32_t p,
                    uint32_t end, const LzRing& ring, const LzLevel& lv, uint32_t depth)
{
    Candidate& best = *result;
    best = Candidate{};
    const uint32_t avail = end - p;
    // The next position's chain head is wanted on the next call; the table
    // is larger than the cache, so its line is fetched now.
    if (avail >= 5)
        __builtin_prefetch(&mf->head[lz_hash4(hist + p + 1)]);
    // Because p itself is entered only at the end, every chain candidate lies strictly before p.
    mf->insert_until(hist, end, p);
    if (avail < 2) {
        mf->insert_until(hist, end, p + 1);
        return;
    }
    for (uint32_t k = 0; k < 4; k++) {
        uint32_t d = ring.dist[k];
        if (d == 0 || d > p || d > window_size)
            continue;
        uint32_t limit = std::min(257 + rep_bonus(d), avail);
        uint32_t len = match_length(hist + p - d, hist + p, limit);
        if (len >= 2 + rep_bonus(d))
            consider(&best, len, d, ring);
    }
    if (avail >= 4) {
        uint32_t c = mf->head[lz_hash4(hist + p)];
        uint32_t longest = best.length;
        while (c != no_pos && c < p && depth-- && longest < avail) {
            uint32_t d = p - c;
            if (d > mf->chain_reach)
                break;
            // A candidate that differs at offset longest cannot beat the current longest match, so
            // one byte compare rejects it; longest < avail keeps that read inside the range.
            if (hist[c + longest] == hist[p + longest]) {
                uint32_t limit = std::min(258 + match_bonus(d), avail);
                uint32_t len = match_length(hist + c, hist + p, limit);
                if (len >= 3 + match_bonus(d) && len > longest) {
                    longest = len;
                    consider(&best, len, d, ring);
                    if (len >= lv.nice_length || len == limit)
                        break;
                }
            }
            uint32_t next = mf->prev[c & (mf->chain_reach - 1)];
            // Chain links point to older positions; a link that does not comes from a slot reused
            // by a newer position, so the walk stops.
            if (next >= c)
                break;
            c = next;
        }
    }
    if (best.length < 4 && avail >= 3) {
        uint32_t c = mf->head3[lz_hash3(hist + p)];
        // Below 0x2000 match_bonus is 0, so length 3 is codable; the lz_hash3 bucket may hold
        // another string, hence the compare.
        if (c != no_pos && c < p && p - c < 0x2000) {
            uint32_t len = match_length(hist + c, hist + p, 3);
            if (len == 3)
                consider(&best, 3, p - c, ring);
        }
    }
    if (best.length < 3) {
        uint32_t c = mf->head2[lz_hash2(hist + p)];
        // lz_hash2 is the two bytes themselves, so the newest position with that value matches
        // without a compare.
        if (c != no_pos && c < p && p - c <= 256)
            consider(&best, 2, p - c, ring);
    }
    mf->insert_until(hist, end, p + 1);
}

void lz_parse(MatchFinder* mf, const uint8_t* hist, uint32_t start, uint32_t end, int level,
              LzRing* ring, std::vector<LzToken>* out)
{
    const LzLevel lv = lz_level(level);
    uint32_t p = start;
    Candidate cur;
    bool have_cur = false;
    while (p < end) {
        if (!have_cur)
            best_at(&cur, mf, hist, p, end, *ring, lv, lv.chain_depth);
        have_cur = false;
        if (cur.length == 0) {
            out->push_back({0, hist[p]});
            p++;
            continue;
        }
        // lazy_below is 0 at levels 1 and 2, so those levels parse greedily. A literal leaves the
        // ring unchanged, so the candidate found at p + 1 stays valid and is reused without
        // another search.
        if (cur.length < lv.lazy_below && p + 1 < end) {
            uint32_t depth = cur.length >= lv.good_length ? lv.chain_depth / 4 : lv.chain_depth;
            Candidate next;
            best_at(&next, mf, hist, p + 1, end, *ring, lv, depth);
            if (next.gain > cur.gain) {
                out->push_back({0, hist[p]});
                p++;
                cur = next;
                have_cur = true;
                continue;
            }
        }
        out->push_back({cur.length, cur.dist});
        lz_ring_push(ring, cur.length, cur.dist);
        p += cur.length;
    }
    mf->insert_until(hist, end, end);
}
