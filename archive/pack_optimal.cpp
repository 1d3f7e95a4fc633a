// Near-optimal parse: for a segment of the member, every position's matches
// are gathered once; then a shortest-path search over the positions, with
// bit costs taken from the symbol statistics of an earlier parse, picks the
// cheapest sequence of literals and matches. The search is run twice per
// segment, the second time with the statistics of the first result.
//
// The recent-distance memory depends on the path, so every position keeps
// the memory of the best path reaching it; repeat matches are priced from
// that memory. This is the usual approximation: a slightly dearer path with
// a more useful memory is not kept.
#include <algorithm>
#include <cmath>

#include "pack_lz.h"

namespace {

// Each search covers at most this many positions, and the matches gathered for a segment never
// reach past its end.
constexpr uint32_t segment_length = 1 << 15;
constexpr uint32_t nice_length = 128;    // a match this long is taken without comparing
constexpr uint32_t chain_depth = 48;
constexpr uint32_t good_length = 24;
constexpr uint32_t good_depth = 8;
constexpr uint32_t no_pos = lz_no_pos;
constexpr uint32_t unit = 16;             // costs in 1/16 bit
// Largest cost, so relax replaces it with any real path.
constexpr uint32_t unreached = 0xFFFFFFFFu;

struct Model {
    uint32_t sym[lz_table_size];  // cost of each symbol of the three tables
};

struct Pair {
    uint32_t length;
    uint32_t dist;
};

// cost is counted from the segment start; ring is the decoder's match memory after this step and
// prices the repeat matches that leave the position.
struct Node {
    uint32_t cost;
    uint32_t length;  // of the step that reached this position; 0: literal
    uint32_t dist;
    LzRing ring;
};

// The cost of a symbol is log2(total + 1) - log2(count), clamped to 1..18 bits and rounded to 1/16
// bit; an unseen symbol costs two bits more than log2(total + 1). For example, count 64 of total
// 1023 gives 10 - 6 = 4 bits, or 64 units. Each of the three tables is scaled by its own total.
void model_from_counts(const uint32_t* count, Model* m)
{
    const uint32_t ranges[3][2] = {{0, literal_symbols}, {dist_offset, distance_symbols}, {rep_offset, rep_length_symbols}};
    for (const auto& r : ranges) {
        uint64_t total = 0;
        for (uint32_t i = 0; i < r[1]; i++)
            total += count[r[0] + i];
        double lt = std::log2(double(total) + 1);
        for (uint32_t i = 0; i < r[1]; i++) {
            uint32_t c = count[r[0] + i];
            double bits = c ? lt - std::log2(double(c)) : lt + 2;
            bits = std::clamp(bits, 1.0, 18.0);
            m->sym[r[0] + i] = uint32_t(bits * unit + 0.5);
        }
    }
}

// Before any statistics: literals from the segment's byte counts, matches
// from a rough guess that prefers short lengths and near distances.
void initial_model(const uint8_t* p, uint32_t n, Model* m)
{
    uint32_t count[lz_table_size] = {};
    for (uint32_t i = 0; i < n; i++)
        count[p[i]] += 4;
    for (uint32_t s = 256; s < 270; s++)
        count[s] = n / 64 + 1;
    // Length and repeat-length counts halve every four slots, while distance slots stay flat; with
    // n = 32768, length slots 0..3 get 2048 and slots 4..7 get 1024.
    for (uint32_t s = 0; s < 28; s++) {
        count[270 + s] = (n / 16) >> (s / 4);
        count[rep_offset + s] = 64 >> (s / 4);
    }
    for (uint32_t s = 0; s < 48; s++)
        count[dist_offset + s] = 64;
    model_from_counts(count, m);
}

void model_from_tokens(const std::vector<LzToken>& tokens, size_t from, LzRing ring, Model* m)
{
    // thread_local keeps the lz_table_size counts off the stack and separate for each thread; they
    // are cleared on every call.
    static thread_local uint32_t count[lz_table_size];
    std::fill(count, count + lz_table_size, 0);
    for (size_t i = from; i < tokens.size(); i++) {
        // Tokens are replayed through lz_event with a local copy of the ring, so the counts are of
        // the symbols the writer would choose.
        LzEvent ev = lz_event(ring, tokens[i].length, tokens[i].value);
        count[ev.symbol]++;
        if (ev.sub != 0xFFFF)
            count[ev.sub]++;
        if (tokens[i].length)
            lz_ring_push(&ring, tokens[i].length, tokens[i].value);
    }
    model_from_counts(count, m);
}

inline uint32_t event_cost(const Model& m, const LzEvent& ev)
{
    uint32_t c = m.sym[ev.symbol] + (ev.extra1_bits + ev.extra2_bits) * unit;
    if (ev.sub != 0xFFFF)
        c += m.sym[ev.sub];
    return c;
}

// All matches at p that are longer than every nearer one: for each length
// the nearest (cheapest) distance that reaches it.
uint32_t gather(MatchFinder* mf, const uint8_t* hist, uint32_t p, uint32_t end, std::vector<Pair>* pairs)
{
    // Pairs are pushed in increasing length, so the last one is the longest; the return value
    // stays 1 when no pair is found.
    const uint32_t avail = end - p;
    uint32_t longest = 1;
    mf->insert_until(hist, end, p);
    if (avail >= 2) {
        uint32_t c = mf->head2[lz_hash2(hist + p)];
        if (c != no_pos && c < p && p - c <= 256) {
            // lz_hash2 is exact, so the two bytes match without a compare.
            pairs->push_back({2, p - c});
            longest = 2;
        }
    }
    if (avail >= 3) {
        uint32_t c = mf->head3[lz_hash3(hist + p)];
        if (c != no_pos && c < p && p - c < 0x2000 && match_length(hist + c, hist + p, 3) == 3) {
            pairs->push_back({3, p - c});
            longest = 3;
        }
    }
    if (avail >= 4) {
        uint32_t c = mf->head[lz_hash4(hist + p)];
        uint32_t depth = chain_depth;
        while (c != no_pos && c < p && depth-- && longest < avail) {
            uint32_t d = p - c;
            if (d > mf->chain_reach)
                break;
            if (hist[c + longest] == hist[p + longest]) {
                uint32_t len = match_length(hist + c, hist + p, std::min(258 + match_bonus(d), avail));
                if (len > longest && len >= 3 + match_bonus(d)) {
                    pairs->push_back({len, d});
                    longest = len;
                    if (len >= nice_length)
                        break;
                    // Past a good length, longer matches rarely pay for the walk.
                    if (len >= good_length)
                        depth = std::min(depth, good_depth);
                }
            }
            uint32_t next = mf->prev[c & (mf->chain_reach - 1)];
            if (next >= c)
                break;
            c = next;
        }
    }
    mf->insert_until(hist, end, p + 1);
    return longest;
}

struct Segment {
    std::vector<Node> node;
    // first has n + 1 entries, so first[i + 1] ends the range of position i; positions skipped
    // during gathering get empty ranges.
    std::vector<uint32_t> first;  // per position: index of its first pair
    std::vector<Pair> pairs;
    std::vector<LzToken> path;
};

// Forward shortest path: every edge goes to a later position, so node i is final when the loop
// reaches it. Each node keeps only its cheapest way in, and on equal cost the first edge relaxed
// is kept.
void search(Segment* sg, const uint8_t* hist, uint32_t s, uint32_t n, const LzRing& ring_in, const Model& m)
{
    std::vector<Node>& node = sg->node;
    node.assign(n + 1, Node{unreached, 0, 0, {}});
    node[0].cost = 0;
    node[0].ring = ring_in;
    // Positions inside a long match that was taken are not expanded, even when other edges reach
    // them.
    uint32_t jump_until = 0;
    auto relax = [&](uint32_t to, uint32_t cost, uint32_t len, uint32_t dist, const LzRing& ring) {
        if (cost < node[to].cost) {
            node[to].cost = cost;
            node[to].length = len;
            node[to].dist = dist;
            node[to].ring = ring;
            if (len)
                lz_ring_push(&node[to].ring, len, dist);
        }
    };
    for (uint32_t i = 0; i < n; i++) {
        if (node[i].cost == unreached || i < jump_until)
            continue;
        const uint32_t p = s + i;
        const uint32_t avail = n - i;
        const LzRing ring = node[i].ring;
        const uint32_t base = node[i].cost;

        // A long match at p is taken as it is.
        uint32_t long_len = 0, long_dist = 0;
        for (uint32_t k = 0; k < 4; k++) {
            uint32_t d = ring.dist[k];
            if (d == 0 || d > p || d > window_size)
                continue;
            uint32_t l = match_length(hist + p - d, hist + p, std::min(257 + rep_bonus(d), avail));
            if (l >= nice_length && l > long_len) {
                long_len = l;
                long_dist = d;
            }
        }
        const Pair* pb = sg->pairs.data() + sg->first[i];
        const Pair* pe = sg->pairs.data() + sg->first[i + 1];
        // pe[-1] is the longest gathered pair; it replaces a long repeat match only when it is
        // longer.
        if (pe != pb && std::min(pe[-1].length, avail) >= nice_length && pe[-1].length > long_len) {
            long_len = std::min(pe[-1].length, avail);
            long_dist = pe[-1].dist;
        }
        // A long match is the only edge out of i; no literal or shorter alternative is priced.
        if (long_len) {
            relax(i + long_len, base + event_cost(m, lz_event(ring, long_len, long_dist)), long_len, long_dist, ring);
            jump_until = i + long_len;
            continue;
        }

        relax(i + 1, base + m.sym[hist[p]], 0, hist[p], ring);
        // The repeat of the last match codes only its exact length, which is checked against the
        // bytes, and costs symbol 256 alone.
        if (ring.last_length && ring.last_length <= avail && ring.last_dist <= p &&
            match_length(hist + p - ring.last_dist, hist + p, ring.last_length) == ring.last_length)
            relax(i + ring.last_length, base + m.sym[256], ring.last_length, ring.last_dist, ring);
        for (uint32_t k = 0; k < 4; k++) {
            uint32_t d = ring.dist[k];
            if (d == 0 || d > p || d > window_size)
                continue;
            // lz_event codes a distance through the first ring slot that holds it, so pricing a
            // later duplicate slot would price a symbol that is never written.
            bool seen = false;
            for (uint32_t j = 0; j < k; j++)
                seen |= ring.dist[j] == d;
            if (seen)
                continue;
            const uint32_t bonus = rep_bonus(d);
            uint32_t l = match_length(hist + p - d, hist + p, std::min(257 + bonus, avail));
            const uint32_t head = base + m.sym[257 + k];
            for (uint32_t len = 2 + bonus; len <= l; len++) {
                uint32_t slot = length_slot(len - 2 - bonus);
                relax(i + len, head + m.sym[rep_offset + slot] + length_bits[slot] * unit, len, d, ring);
            }
        }
        // covered is the longest length already offered by a nearer pair, so a farther pair only
        // adds lengths above it. For example, pairs (2,5), (3,40), (9,300) give length 2 from
        // distance 5, length 3 from 40 and lengths 4..9 from 300.
        uint32_t covered = 1;
        for (const Pair* q = pb; q != pe; q++) {
            const uint32_t d = q->dist;
            const uint32_t top = std::min(q->length, avail);
            if (q->length == 2) {
                if (top >= 2) {
                    uint32_t slot = short_slot(d - 1);
                    relax(i + 2, base + m.sym[261 + slot] + short_dist_bits[slot] * unit, 2, d, ring);
                }
                covered = 2;
                continue;
            }
            const uint32_t bonus = match_bonus(d);
            const uint32_t dslot = distance_slot(d - 1);
            const uint32_t head = base + m.sym[dist_offset + dslot] + dist_bits[dslot] * unit;
            // Lengths start at 3 + match_bonus, so a pair at distance 0x2000 or more offers
            // lengths from 4 upward.
            for (uint32_t len = std::max(covered + 1, 3 + bonus); len <= top; len++) {
                uint32_t slot = length_slot(len - 3 - bonus);
                relax(i + len, head + m.sym[270 + slot] + length_bits[slot] * unit, len, d, ring);
            }
            covered = std::max(covered, top);
        }
    }
    sg->path.clear();
    // Walks back from n along the stored steps; a literal step takes its byte from the position
    // just before i.
    for (uint32_t i = n; i > 0;) {
        const Node& nd = node[i];
        if (nd.length == 0) {
            sg->path.push_back({0, hist[s + i - 1]});
            i -= 1;
        } else {
            sg->path.push_back({nd.length, nd.dist});
            i -= nd.length;
        }
    }
    std::reverse(sg->path.begin(), sg->path.end());
}

}  // namespace

void lz_parse_optimal(MatchFinder* mf, const uint8_t* hist, uint32_t start, uint32_t end,
                      LzRing* ring, std::vector<LzToken>* out)
{
    Segment sg;
    Model model;
    bool have_model = false;
    // Each segment gathers its pairs once and then runs search twice. The first search uses the
    // model carried in; its result rebuilds the model for the second search. The model rebuilt
    // from the second result carries into the next segment, which then skips initial_model.
    for (uint32_t s = start; s < end;) {
        const uint32_t n = std::min(segment_length, end - s);
        sg.pairs.clear();
        sg.first.assign(n + 1, 0);
        uint32_t skip_until = s;
        // Matches are gathered against s + n, so none reaches past the segment; positions inside a
        // long match are skipped.
        for (uint32_t i = 0; i < n; i++) {
            sg.first[i] = uint32_t(sg.pairs.size());
            if (s + i < skip_until)
                continue;
            uint32_t longest = gather(mf, hist, s + i, s + n, &sg.pairs);
            if (longest >= nice_length)
                skip_until = s + i + longest;
        }
        sg.first[n] = uint32_t(sg.pairs.size());
        // Skipped positions and the segment's last positions enter the chains, with the whole
        // range as size, before the next segment gathers.
        mf->insert_until(hist, end, s + n);

        if (!have_model)
            initial_model(hist + s, n, &model);
        for (int pass = 0; pass < 2; pass++) {
            search(&sg, hist, s, n, *ring, model);
            model_from_tokens(sg.path, 0, *ring, &model);
        }
        have_model = true;
        // The ring advances over the emitted tokens, so the next segment's search starts from the
        // decoder's memory at s + n.
        for (const LzToken& t : sg.path) {
            out->push_back(t);
            if (t.length)
                lz_ring_push(ring, t.length, t.value);
        }
        s += n;
    }
    // Enters the final positions so that a following call finds the whole range in the chains.
    mf->insert_until(hist, end, end);
}
