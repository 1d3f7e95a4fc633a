/*
 * Generates random streams of the 2.0 compression format and decodes them again with an
 * independent reference decoder. Generator takes every decision from Choices, which reads script
 * bytes first and then a seeded generator. While writing tables and symbols, it keeps a model of
 * what the decoder will hold: old code lengths, codes, the last four distances, the window
 * position and the audio channel. This model ensures that each symbol it writes is one the decoder
 * can read and that no match runs past a member's end. Members split the total size, and a solid
 * member continues the state that the one before left. RefDecoder replays the members in order,
 * models input refills and the end look-ahead, and records each output, its end bit position and
 * the first fault.
 */
#include "stream_model.h"

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

namespace stream_model {

namespace {

// Window positions in both the generator and the decoder wrap with this mask.
constexpr uint32_t window_bytes = 1u << 20;
constexpr uint32_t window_mask_ = window_bytes - 1;
// One LZ table set holds 374 lengths in this order: 298 main symbols, 48 distance slots, 28
// rep-length slots. Offsets 298 and 346 below index into it.
constexpr uint32_t lz_size = 298 + 48 + 28;
constexpr uint32_t audio_size = 257;
// The largest table set, four audio channels of 257 symbols each, bounds every lengths array.
constexpr uint32_t max_size = 4 * 257;

// The constant tables of the 2.0 format, restated independently of unpack_tables.h.
constexpr uint32_t len_base[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,   10,  12,  14,  16,  20,
                                   24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
// Slot t covers lengths len_base[t] to len_base[t] + 2^len_bits[t] - 1. Example: slot 27 covers
// 224 to 255.
constexpr uint32_t len_bits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
// Extra bits of distance slot u. Examples: slot 4 has 1 bit, slot 35 has 16, and slots 36 to 47
// all have 16.
constexpr uint32_t slot_bits(uint32_t u) { return u < 4 ? 0 : u < 36 ? u / 2 - 1 : 16; }
// Base of distance - 1 for slot u. Examples: slot 4 is 4, slot 5 is 6, slot 35 is 196608, slot 36
// is 262144. Slot 47 ends at 983040 + 65535 = 1048575, the last value inside the 1 MiB window.
constexpr uint32_t slot_base(uint32_t u)
{
    if (u < 4)
        return u;
    if (u < 36)
        return (2u + (u & 1)) << (u / 2 - 1);
    return 262144 + (u - 36) * 65536;
}
// Short slot t covers distance - 1 from sd_base[t] over 2^sd_bits[t] values. Slot 7 covers 192 to
// 255, so short matches reach 256 at most.
constexpr uint32_t sd_base[8] = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr uint32_t sd_bits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// Linear search for the first slot whose range holds d. Values past 1048575 fit no slot and throw.
uint32_t distance_slot(uint32_t d)  // d = distance - 1
{
    for (uint32_t u = 0; u < 48; u++)
        if (d >= slot_base(u) && d - slot_base(u) < (1u << slot_bits(u)))
            return u;
    throw std::logic_error("distance out of range");
}

// Advances the state held by the caller and mixes it, so the same starting state always yields the
// same sequence.
uint64_t splitmix(uint64_t& s)
{
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Most significant bit first.
class BitWriter {
public:
    // Bits collect in acc_ and a byte is emitted every 8. bits_ counts all bits put, including
    // those still held in acc_.
    void put(uint32_t value, uint32_t bits)
    {
        for (uint32_t i = bits; i-- > 0;) {
            acc_ = acc_ << 1 | ((value >> i) & 1);
            if (++n_ == 8) {
                out_.push_back(uint8_t(acc_));
                acc_ = 0;
                n_ = 0;
            }
        }
        bits_ += bits;
    }
    uint64_t bits() const { return bits_; }
    // Leaves the writer unchanged. A partial byte is shifted to the top and padded with zero bits,
    // then `tail` zero bytes follow.
    Bytes finish(size_t tail)
    {
        Bytes b = out_;
        if (n_)
            b.push_back(uint8_t(acc_ << (8 - n_)));
        b.insert(b.end(), tail, 0);
        return b;
    }

private:
    Bytes out_;
    uint32_t acc_ = 0, n_ = 0;
    uint64_t bits_ = 0;
};

// Canonical codes of a set of lengths, shorter codes first, then by symbol.
struct Code {
    std::vector<uint8_t> lengths;
    std::vector<uint32_t> codes;
    // Same numbering as PrefixCode. Lengths of 0 or above 15 get no code.
    void build(const uint8_t* l, uint32_t n)
    {
        lengths.assign(l, l + n);
        codes.assign(n, 0);
        uint32_t code = 0;
        for (uint32_t len = 1; len < 16; len++) {
            for (uint32_t s = 0; s < n; s++)
                if (lengths[s] == len)
                    codes[s] = code++;
            code <<= 1;
        }
    }
    // Symbols past the table or of length 0 have no code, and put throws for them.
    bool has(uint32_t s) const { return s < lengths.size() && lengths[s] != 0; }
    void put(BitWriter& bw, uint32_t s) const
    {
        if (!has(s))
            throw std::logic_error("symbol without a code");
        bw.put(codes[s], lengths[s]);
    }
};

// Holds references to Params and Choices, which must outlive it. run moves out_ away, so each
// Generator produces one stream.
class Generator {
public:
    Generator(const Params& p, Choices& c) : p_(p), c_(c) {}
    Stream run();

private:
    const Params& p_;
    Choices& c_;
    Stream out_;
    BitWriter bw_;
    // True for a member over 65536 bytes. It forces the longest length, distance and rep slots and
    // symbols 269 and 256 into every table, so long matches and table changes stay possible.
    bool big_ = false;

    // What the decoder will hold.
    bool audio_ = false;
    uint32_t channels_ = 1, cur_channel_ = 0;
    std::array<uint8_t, max_size> old_{};
    // How many entries the last table set defined. A delta table is only written when its size
    // fits, because the decoder reports deltas against undefined lengths as a fault.
    uint32_t old_defined_ = max_size;  // entries of old_ that are defined
    Code lit_, dist_, rep_;
    Code aud_[4];
    // Symbols that have a code in the current tables. Length, distance and rep slots are kept as
    // slot numbers, with the table offsets removed, so that only readable symbols are picked.
    std::vector<uint32_t> literals_, controls_, length_slots_, dist_slots_, rep_slots_;
    std::vector<uint32_t> deltas_[4];
    // The same ring of four distances, last match and window position that the decoder keeps.
    // audio_left_ counts audio bytes down to a forced table change.
    uint32_t old_dist_[4] = {}, old_dist_ptr_ = 0, last_dist_ = 0, last_length_ = 0;
    uint32_t pos_ = 0;
    uint32_t audio_left_ = 0;

    template <class V>
    uint32_t pick(const V& v)
    {
        // One element at an index drawn from Choices.
        return v[c_.below(uint32_t(v.size()))];
    }
    std::vector<uint8_t> code_lengths(uint32_t n);
    void subset(std::vector<uint32_t>& to, uint32_t from, uint32_t count, uint32_t share, uint32_t forced_from);
    void assign_lengths(uint8_t* lengths, const std::vector<uint32_t>& present);
    bool flat_literal_lengths(uint8_t* lengths, const std::vector<uint32_t>& main);
    void write_tables(bool audio);
    void member(uint32_t unp_size, bool fresh, bool more_follow);
    void reset();
    void lz_step(uint32_t& left);
    void audio_step(uint32_t& left);
    void copy(uint32_t distance, uint32_t length, uint32_t& left);
    bool pick_distance(uint32_t length_hint, uint32_t& distance);
};

// Lengths of a prefix code of n codes, at most 15 bits: a random binary tree
// grown leaf by leaf, sometimes balanced and sometimes a long chain, with a
// few leaves left unused now and then (an incomplete code).
std::vector<uint8_t> Generator::code_lengths(uint32_t n)
{
    // A single code is usually 1 bit long, otherwise any length from 1 to 15.
    if (n == 1)
        return {uint8_t(c_.chance(200) ? 1 : 1 + c_.below(15))};
    uint32_t extra = c_.chance(40) ? 1 + c_.below(3) : 0;
    if (extra)
        out_.stats.incomplete_codes++;
    uint32_t chain = c_.below(4) * 70;  // of 256: grow the newest leaf
    // Leaf depths of a tree. Splitting leaf i deepens it and adds a sibling of the same depth, so
    // the code stays complete until extra leaves are dropped. Example: {0} becomes {1,1}, then
    // {2,1,2}.
    std::vector<uint8_t> depth = {0};
    while (depth.size() < n + extra) {
        size_t i = c_.chance(chain) ? depth.size() - 1 : c_.below(uint32_t(depth.size()));
        // Leaves at depth 15 cannot split. A few random retries come first, then a scan for the
        // first leaf below 15.
        for (int tries = 0; depth[i] >= 15 && tries < 8; tries++)
            i = c_.below(uint32_t(depth.size()));
        if (depth[i] >= 15) {
            i = 0;
            while (depth[i] >= 15)
                i++;
        }
        depth[i]++;
        depth.push_back(depth[i]);
    }
    // A shuffle, so that depths are not tied to symbol order. The resize then drops the surplus
    // leaves, leaving that code space unused.
    for (size_t i = depth.size(); i > 1; i--)
        std::swap(depth[i - 1], depth[c_.below(uint32_t(i))]);
    depth.resize(n);
    return depth;
}

// Chooses which of the symbols from..from+count-1 get a code: all, a random
// share, or a few; those at or past forced_from always do.
void Generator::subset(std::vector<uint32_t>& to, uint32_t from, uint32_t count, uint32_t share,
                       uint32_t forced_from)
{
    to.clear();
    // Passing forced_from = from + count forces nothing. Literals use 256 this way.
    for (uint32_t s = from; s < from + count; s++)
        if (s >= forced_from || c_.chance(share))
            to.push_back(s);
}

// Now and then most literals get one code length, as in data that barely
// compresses: m literals of length g fill 3/4 to all of the code space,
// and the other symbols share what is left, a few to each free code of
// length g (below it, balanced). The decoder guesses literal lengths in
// such blocks; literals picked evenly then come with that length mostly,
// but not always.
bool Generator::flat_literal_lengths(uint8_t* lengths, const std::vector<uint32_t>& main)
{
    if (!c_.chance(40) || literals_.size() < 32)
        return false;
    // Example: g = 5 gives 32 slots and 1 to 8 free codes, so 24 to 31 literals get 5 bits.
    uint32_t g = 5 + c_.below(4);  // 5..8
    uint32_t slots = 1u << g;
    uint32_t free = 1 + c_.below(slots / 4);
    uint32_t m = slots - free;
    if (m > literals_.size())
        return false;
    std::vector<uint32_t> rest;
    // main starts with the literals and m does not exceed their number, so its first m entries are
    // literals and the rest go under free codes.
    for (uint32_t i = 0; i < main.size(); i++)
        if (i >= m)
            rest.push_back(main[i]);
    std::vector<std::vector<uint32_t>> under(free);
    for (uint32_t s : rest)
        under[c_.below(free)].push_back(s);
    // depth[k] is the smallest depth with 2^depth at least the count under free code k. Example: 5
    // symbols give depth 3, so they get length g + 3. A free code with no symbols stays unused.
    std::vector<uint32_t> depth(free, 0);  // of the balanced subtree below each free code
    for (uint32_t k = 0; k < free; k++) {
        while ((1u << depth[k]) < under[k].size())
            depth[k]++;
        // Over 15 bits it gives up before any length is written, and the caller falls back to
        // code_lengths.
        if (g + depth[k] > 15)
            return false;
    }
    for (uint32_t i = 0; i < m; i++)
        lengths[main[i]] = uint8_t(g);
    for (uint32_t k = 0; k < free; k++)
        for (uint32_t s : under[k])
            lengths[s] = uint8_t(g + depth[k]);
    out_.stats.flat_literal_tables++;
    return true;
}

// Only the present symbols are written. All other entries keep their value, which is zero in the
// arrays passed in.
void Generator::assign_lengths(uint8_t* lengths, const std::vector<uint32_t>& present)
{
    if (present.empty())
        return;
    std::vector<uint8_t> l = code_lengths(uint32_t(present.size()));
    for (size_t i = 0; i < present.size(); i++)
        lengths[present[i]] = l[i];
}

uint32_t share_of(Choices& c)
{
    // One of five share values, with 256 taking two of the five picks.
    static const uint32_t shares[] = {256, 256, 128, 32, 8};
    return shares[c.below(5)];
}

// Chooses the symbols and code lengths of a new table set and writes them as code-length tokens
// under a fresh code-length code. It then installs the same codes and old lengths that the decoder
// will build from them.
void Generator::write_tables(bool audio)
{
    std::array<uint8_t, max_size> lengths{};
    uint32_t size;
    uint32_t channels = 1;
    if (audio) {
        channels = 1 + c_.below(4);
        size = channels * audio_size;
        for (uint32_t k = 0; k < channels; k++) {
            uint32_t share = share_of(c_);
            // Each channel has its own deltas. An empty set gets one random delta so the channel
            // can still emit bytes.
            subset(deltas_[k], 0, 256, share, 256);
            if (deltas_[k].empty())
                deltas_[k].push_back(c_.below(256));
            std::vector<uint32_t> present = deltas_[k];
            // Symbol 256 is the table change. Big members always keep it, so audio_step and
            // member() can leave the block.
            if (big_ || c_.chance(240))
                present.push_back(256);
            std::vector<uint8_t> l(audio_size, 0);
            assign_lengths(l.data(), present);
            std::copy(l.begin(), l.end(), lengths.begin() + k * audio_size);
        }
        out_.stats.audio_tables++;
    } else {
        size = lz_size;
        subset(literals_, 0, 256, share_of(c_), 256);
        if (literals_.empty())
            literals_.push_back(c_.below(256));
        uint32_t control_share = share_of(c_);
        controls_.clear();
        for (uint32_t s = 256; s < 269; s++)
            if (c_.chance(control_share))
                controls_.push_back(s);
        // In big members the last length slots from 20 on, the distance slots from 36 on
        // (distances over 262144) and the rep slots from 20 on always get a code.
        subset(length_slots_, 270, 28, share_of(c_), big_ ? 290 : 298);
        subset(dist_slots_, 298, 48, big_ ? 256 : share_of(c_), big_ ? 298 + 36 : 346);
        subset(rep_slots_, 346, 28, share_of(c_), big_ ? 346 + 20 : 374);
        std::vector<uint32_t> main = literals_;
        main.insert(main.end(), controls_.begin(), controls_.end());
        // Keeping 269 lets lz_step change tables and lets member() switch away from tables that
        // lack long matches.
        if (big_ || c_.chance(240))
            main.push_back(269);
        main.insert(main.end(), length_slots_.begin(), length_slots_.end());
        if (!flat_literal_lengths(lengths.data(), main))
            assign_lengths(lengths.data(), main);
        assign_lengths(lengths.data(), dist_slots_);
        assign_lengths(lengths.data(), rep_slots_);
        // Back to slot numbers, which lz_step indexes into len_base and slot_base with.
        for (uint32_t& s : length_slots_)
            s -= 270;
        for (uint32_t& s : dist_slots_)
            s -= 298;
        for (uint32_t& s : rep_slots_)
            s -= 346;
        out_.stats.lz_tables++;
    }

    // The header, then the lengths as code-length symbols: changes against
    // the old lengths (or zeros), runs of the length before, runs of zeros.
    bool keep_old = size <= old_defined_ && c_.chance(p_.delta_share);
    if (keep_old)
        out_.stats.delta_tables++;
    struct Token {
        uint32_t symbol, extra;
    };
    std::vector<Token> tokens;
    uint32_t runs = c_.below(256);  // of 256: take a run when one is possible
    for (uint32_t i = 0; i < size;) {
        uint32_t zeros = 0, same = 0;
        // zeros counts zero lengths from i on, and same counts lengths equal to the one before i.
        // same is 0 at i = 0, so symbol 16 never starts a table.
        while (i + zeros < size && lengths[i + zeros] == 0)
            zeros++;
        while (i > 0 && i + same < size && lengths[i + same] == lengths[i - 1])
            same++;
        bool at_end_z = i + zeros == size, at_end_s = i + same == size;
        // Symbol 18: a zero run of 11 to 138 with 7 extra bits. Example: 20 zeros give r = 11 +
        // below(10), that is 11 to 20. At the end of the table a run may overshoot size, since the
        // decoder stops filling at size.
        if (zeros >= 11 && c_.chance(runs)) {
            uint32_t r = std::min<uint32_t>(138, zeros);
            r = 11 + c_.below(r - 10);
            if (at_end_z && c_.chance(64))
                r = std::max(r, std::min<uint32_t>(138, 11 + c_.below(128)));
            tokens.push_back({18, r - 11});
            out_.stats.bitlen_runs[2]++;
            i += r;
        } else if (zeros >= 3 && c_.chance(runs)) {
            // Symbol 17: 3 to 10 zeros with 3 extra bits, again allowed to overshoot at the end.
            uint32_t r = 3 + c_.below(std::min<uint32_t>(10, zeros) - 2);
            if (at_end_z && c_.chance(64))
                r = 3 + c_.below(8);
            tokens.push_back({17, r - 3});
            out_.stats.bitlen_runs[1]++;
            i += r;
        } else if (same >= 3 && c_.chance(runs)) {
            // Symbol 16: 3 to 6 copies of the previous length with 2 extra bits.
            uint32_t r = 3 + c_.below(std::min<uint32_t>(6, same) - 2);
            if (at_end_s && c_.chance(64))
                r = 3 + c_.below(4);
            tokens.push_back({16, r - 3});
            out_.stats.bitlen_runs[0]++;
            i += r;
        } else {
            uint32_t ref = keep_old ? old_[i] : 0;
            // A single length as its change mod 16. Example: length 3 over old 7 gives symbol 12,
            // and the decoder's (12 + 7) % 16 restores 3.
            tokens.push_back({uint32_t(lengths[i] - ref) & 15, 0});
            i++;
        }
    }
    std::vector<uint32_t> used;
    for (const Token& t : tokens)
        if (std::find(used.begin(), used.end(), t.symbol) == used.end())
            used.push_back(t.symbol);
    // Random unused symbols are added to the code-length code to vary its shape. They get codes
    // but are never written.
    for (uint32_t s = 0; s < 19; s++)
        if (c_.chance(16) && std::find(used.begin(), used.end(), s) == used.end())
            used.push_back(s);
    uint8_t bitlen_lengths[19] = {};
    assign_lengths(bitlen_lengths, used);
    Code bitlen;
    bitlen.build(bitlen_lengths, 19);

    bw_.put(audio ? 1 : 0, 1);
    bw_.put(keep_old ? 1 : 0, 1);
    if (audio)
        bw_.put(channels - 1, 2);
    // Nineteen lengths of 4 bits each. code_lengths keeps them at 15 or below.
    for (uint8_t l : bitlen_lengths)
        bw_.put(l, 4);
    for (const Token& t : tokens) {
        bitlen.put(bw_, t.symbol);
        if (t.symbol == 16)
            bw_.put(t.extra, 2);
        else if (t.symbol == 17)
            bw_.put(t.extra, 3);
        else if (t.symbol == 18)
            bw_.put(t.extra, 7);
    }

    // The lengths just sent become the reference for the next delta table, as they do in the
    // decoder.
    std::copy(lengths.begin(), lengths.begin() + size, old_.begin());
    old_defined_ = size;
    audio_ = audio;
    if (audio) {
        channels_ = channels;
        if (cur_channel_ >= channels_)
            cur_channel_ = 0;
        for (uint32_t k = 0; k < channels; k++)
            aud_[k].build(lengths.data() + k * audio_size, audio_size);
        // A countdown of audio bytes. When it reaches zero, audio_step changes tables if 256 has a
        // code.
        audio_left_ = c_.chance(200) ? 1 + c_.below(64) : 1 + c_.below(4000);
    } else {
        lit_.build(lengths.data(), 298);
        dist_.build(lengths.data() + 298, 48);
        rep_.build(lengths.data() + 346, 28);
    }
}

// Clears the decoder-state model for a fresh member. The codes themselves are rebuilt by the
// write_tables call that follows. Zeroed old lengths count as defined over the full size, as the
// decoder treats them.
void Generator::reset()
{
    audio_ = false;
    cur_channel_ = 0;
    old_.fill(0);
    old_defined_ = max_size;
    std::fill(std::begin(old_dist_), std::end(old_dist_), 0);
    old_dist_ptr_ = 0;
    last_dist_ = 0;
    last_length_ = 0;
    pos_ = 0;
}

// Only the window position and edge counts are tracked; the reference decoder produces the bytes.
// Example: pos_ 1048570 with length 10 counts a destination wrap and leaves pos_ at 4.
void Generator::copy(uint32_t distance, uint32_t length, uint32_t& left)
{
    uint32_t src = (pos_ - distance) & window_mask_;
    if (length > 0 && src + length > window_bytes)
        out_.stats.source_wraps++;
    if (pos_ + length > window_bytes)
        out_.stats.destination_wraps++;
    if (distance + 9 >= window_bytes)
        out_.stats.near_window_distances++;
    if (length == 260)
        out_.stats.max_length_matches++;
    pos_ = (pos_ + length) & window_mask_;
    left -= length;
}

// A distance whose slot has a code: often one at an edge (a few bytes short
// of the window, the ends of a slot, a short one for a long match, a source
// that wraps at the window's end), else anything.
bool Generator::pick_distance(uint32_t length_hint, uint32_t& distance)
{
    // A distance is usable only if its slot has a code. Edge choices without one fall through to a
    // random slot.
    auto has_slot = [&](uint32_t d) {
        return std::find(dist_slots_.begin(), dist_slots_.end(), distance_slot(d - 1)) != dist_slots_.end();
    };
    if (dist_slots_.empty())
        return false;
    if (c_.chance(p_.edge_share)) {
        uint32_t d = 0;
        switch (c_.below(4)) {
        case 0:
            // Distances from window_bytes - 9 up to window_bytes, each counted by copy as near the
            // window's end.
            d = window_bytes - c_.below(10);
            break;
        case 1: {
            uint32_t u = pick(dist_slots_);
            // Either the lowest or the highest distance of a slot that has a code.
            d = slot_base(u) + 1 + (c_.chance(128) ? 0 : (1u << slot_bits(u)) - 1);
            break;
        }
        case 2:
            d = 1 + c_.below(c_.chance(128) ? 8 : 24);
            break;
        default: {
            // A source in the window's last length_hint bytes, so the copy wraps. Example: pos_
            // 100 and src 1048575 give d = 101. d is 0 only when src equals pos_, and that becomes
            // a full-window distance.
            uint32_t src = window_bytes - 1 - c_.below(std::max<uint32_t>(1, length_hint));
            d = (pos_ - src) & window_mask_;
            if (d == 0)
                d = window_bytes;
        }
        }
        if (has_slot(d)) {
            distance = d;
            return true;
        }
    }
    uint32_t u = pick(dist_slots_);
    // Any distance of a random slot that has a code.
    distance = slot_base(u) + 1 + c_.below(1u << slot_bits(u));
    return true;
}

void Generator::lz_step(uint32_t& left)
{
    if (lit_.has(269) && c_.below(1024) < p_.table_change) {
        lit_.put(bw_, 269);
        write_tables(c_.chance(p_.audio_share));
        return;
    }
    auto has = [&](uint32_t s) { return lit_.has(s); };
    // Adding 1 to each weight keeps every kind possible. Example: all weights 0 give each kind 1
    // in 5. The loop below maps r to a kind by subtracting weights in turn.
    uint32_t weights[5] = {p_.literal_weight, p_.match_weight, p_.rep_weight, p_.last_weight, p_.short_weight};
    uint32_t total = 0;
    for (uint32_t w : weights)
        total += w + 1;
    uint32_t r = c_.below(total);
    uint32_t kind = 0;
    while (kind < 4 && r >= weights[kind] + 1) {
        r -= weights[kind] + 1;
        kind++;
    }
    // Up to three tries when a match would run past the member's end. A missing code breaks out to
    // a literal instead.
    for (int attempt = 0; attempt < 3; attempt++) {
        if (kind == 1 && !length_slots_.empty()) {
            // Big members mostly take the longest forced slot to fill their size with few symbols.
            uint32_t t = c_.chance(big_ ? 200 : 30) ? length_slots_.back() : pick(length_slots_);
            uint32_t extra = c_.chance(p_.edge_share) ? (c_.chance(128) ? 0 : (1u << len_bits[t]) - 1)
                                                      : c_.below(1u << len_bits[t]);
            uint32_t length = len_base[t] + 3 + extra;
            uint32_t distance;
            if (!pick_distance(length, distance))
                break;
            // The same bonus the decoder adds for far distances. Example: slot 0 with no extra at
            // distance 0x40000 gives length 5.
            length += (distance >= 0x2000) + (distance >= 0x40000);
            if (length > left)
                continue;
            lit_.put(bw_, 270 + t);
            bw_.put(extra, len_bits[t]);
            uint32_t d = distance - 1, u = distance_slot(d);
            dist_.put(bw_, u);
            bw_.put(d - slot_base(u), slot_bits(u));
            // The ring advances as in the decoder: this store, then the pointer moves on.
            old_dist_[old_dist_ptr_++ & 3] = distance;
            last_dist_ = distance;
            last_length_ = length;
            out_.stats.matches++;
            copy(distance, length, left);
            return;
        }
        if (kind == 2 && !rep_slots_.empty()) {
            std::vector<uint32_t> reps;
            for (uint32_t s = 257; s <= 260; s++)
                if (has(s))
                    reps.push_back(s);
            if (reps.empty())
                break;
            uint32_t s = pick(reps);
            // Symbol 257 takes the newest distance and 260 the oldest of the four.
            uint32_t distance = old_dist_[(old_dist_ptr_ - (s - 256)) & 3];
            uint32_t t = pick(rep_slots_);
            uint32_t extra = c_.chance(p_.edge_share) ? (c_.chance(128) ? 0 : (1u << len_bits[t]) - 1)
                                                      : c_.below(1u << len_bits[t]);
            // Rep matches add one more bonus from distance 0x101 on, matching the decoder's 257
            // threshold.
            uint32_t length = len_base[t] + 2 + extra + (distance >= 0x101) + (distance >= 0x2000) +
                              (distance >= 0x40000);
            if (length > left)
                continue;
            lit_.put(bw_, s);
            rep_.put(bw_, t);
            bw_.put(extra, len_bits[t]);
            old_dist_[old_dist_ptr_++ & 3] = distance;
            last_dist_ = distance;
            last_length_ = length;
            out_.stats.rep_matches++;
            copy(distance, length, left);
            return;
        }
        // Repeats the last match. As in the decoder, the ring takes its distance but last_dist_
        // and last_length_ stay unchanged. A last length of 0 copies nothing.
        if (kind == 3 && has(256) && last_length_ <= left) {
            lit_.put(bw_, 256);
            old_dist_[old_dist_ptr_++ & 3] = last_dist_;
            out_.stats.last_repeats++;
            copy(last_dist_, last_length_, left);
            return;
        }
        // Short matches have length 2, so at least 2 bytes must be left.
        if (kind == 4 && left >= 2) {
            std::vector<uint32_t> shorts;
            for (uint32_t s = 261; s <= 268; s++)
                if (has(s))
                    shorts.push_back(s);
            if (shorts.empty())
                break;
            uint32_t t = pick(shorts) - 261;
            uint32_t extra = c_.below(1u << sd_bits[t]);
            uint32_t distance = sd_base[t] + 1 + extra;
            lit_.put(bw_, 261 + t);
            bw_.put(extra, sd_bits[t]);
            old_dist_[old_dist_ptr_++ & 3] = distance;
            last_dist_ = distance;
            last_length_ = 2;
            out_.stats.short_matches++;
            copy(distance, 2, left);
            return;
        }
        break;
    }
    // The fallback when no match fits: a literal that has a code.
    lit_.put(bw_, pick(literals_));
    out_.stats.literals++;
    pos_ = (pos_ + 1) & window_mask_;
    left--;
}

void Generator::audio_step(uint32_t& left)
{
    // Bytes rotate over the channels, so the current channel's code decides the next symbol.
    const Code& code = aud_[cur_channel_];
    if (code.has(256) && (audio_left_ == 0 || c_.below(1024) < p_.table_change)) {
        code.put(bw_, 256);
        // Halving the share makes a new block less likely to be audio again.
        write_tables(c_.chance(p_.audio_share / 2));
        return;
    }
    code.put(bw_, pick(deltas_[cur_channel_]));
    if (++cur_channel_ >= channels_)
        cur_channel_ = 0;
    if (audio_left_)
        audio_left_--;
    out_.stats.audio_bytes++;
    pos_ = (pos_ + 1) & window_mask_;
    left--;
}

void Generator::member(uint32_t unp_size, bool fresh, bool more_follow)
{
    // Each member starts a new bit stream. For solid members, the decoder-state model carries
    // over.
    bw_ = BitWriter();
    big_ = unp_size > 65536;
    // Fresh members get new tables. Solid ones start with those in force, including any sent by
    // the previous member's look-ahead.
    if (fresh) {
        reset();
        write_tables(c_.chance(p_.audio_share / 2));
    } else if (big_) {
        // Tables made for a small member may lack the long matches (or,
        // in an audio block, any way out): change them when possible.
        if (audio_ && aud_[cur_channel_].has(256)) {
            aud_[cur_channel_].put(bw_, 256);
            write_tables(false);
        } else if (!audio_ && lit_.has(269)) {
            lit_.put(bw_, 269);
            write_tables(false);
        }
    }
    uint32_t left = unp_size;
    while (left > 0) {
        if (audio_)
            audio_step(left);
        else
            lz_step(left);
    }
    Member m;
    m.unp_size = unp_size;
    m.solid = !fresh;
    // The bit position after the member's last byte, before the look-ahead symbol. It corresponds
    // to the reference decoder's data_bits.
    m.data_bits = bw_.bits();
    // The end look-ahead reads one more symbol: a table change, which the
    // next member then uses, or any other symbol, which is dropped.
    bool change = c_.chance(more_follow ? 128 : 32);
    if (audio_) {
        const Code& code = aud_[cur_channel_];
        if (change && code.has(256)) {
            code.put(bw_, 256);
            write_tables(c_.chance(p_.audio_share));
            out_.stats.look_ahead_tables++;
        } else {
            code.put(bw_, pick(deltas_[cur_channel_]));
        }
    } else if (change && lit_.has(269)) {
        lit_.put(bw_, 269);
        write_tables(c_.chance(p_.audio_share));
        out_.stats.look_ahead_tables++;
    } else {
        lit_.put(bw_, pick(literals_));
    }
    // Zero padding: the decoder peeks a little past the data, and the walk
    // refuses members that expand more than 2100 times. At least 40 bytes,
    // so that the data never ends within 32 bytes of a refill point: a
    // refill there would deliver nothing, read_top would drop to in_addr
    // and the end look-ahead would be skipped, although the
    // generator counts on it.
    size_t tail = std::max<size_t>(40, unp_size / 2000 + 1);
    m.packed = bw_.finish(tail);
    if (!fresh)
        out_.stats.solid_members++;
    out_.members.push_back(std::move(m));
}

Stream Generator::run()
{
    // One to four members. Each but the last takes a random part of what is left, sometimes 0, and
    // the last takes the rest. Example: total 100 with two members gives below(101) and the
    // remainder.
    uint32_t n = std::max<uint32_t>(1, std::min<uint32_t>(4, p_.members));
    std::vector<uint32_t> sizes(n, 0);
    uint32_t left = p_.total_size;
    for (uint32_t i = 0; i + 1 < n; i++) {
        sizes[i] = c_.chance(32) ? 0 : c_.below(left + 1);
        left -= sizes[i];
    }
    sizes[n - 1] = left;
    for (uint32_t i = 0; i < n; i++)
        member(sizes[i], i == 0 || c_.chance(p_.non_solid_share), i + 1 < n);
    return std::move(out_);
}

// ---------------------------------------------------------------------------
// The reference decoder of the 2.0 format (LZ and audio), one bit and one byte at a time.

struct RefTable {
    // limit[l] is the 16-bit left-aligned bound of the codes up to length l, and first[l] is the
    // index in symbols of the first symbol of length l. symbols is sorted by length, then by
    // symbol.
    uint32_t count = 0;
    uint32_t limit[16] = {};
    uint32_t first[16] = {};
    std::vector<uint32_t> symbols;
};

struct RefChannel {
    // Predictor weights k, the last four deltas, the 11 error sums that steer the weights, and the
    // channel's last byte.
    int32_t k[5] = {};
    int32_t d1 = 0, d2 = 0, d3 = 0, d4 = 0;
    int32_t last_delta = 0;
    uint32_t error_sum[11] = {};
    uint32_t byte_count = 0;
    uint8_t last_byte = 0;
};

class RefDecoder {
public:
    RefDecoder() : window_(window_bytes, 0) {}
    void member(const Member& m, bool fresh, Reference& r);

private:
    std::vector<uint8_t> window_;
    uint32_t window_pos_ = 0;
    // The input: in_buf[j] stands for packed[base + j]; bytes past the
    // data are zero.
    const Bytes* packed_ = nullptr;
    // base_ is the data offset of buffer index 0 and delivered_ the bytes handed over so far.
    // read_top_ marks the end of valid buffer bytes.
    uint64_t base_ = 0, delivered_ = 0;
    uint32_t in_addr_ = 0, in_bit_ = 0;
    int64_t read_top_ = 0;

    uint32_t old_dist_[4] = {}, old_dist_ptr_ = 0, last_dist_ = 0, last_length_ = 0;
    bool audio_block_ = false;
    uint32_t channels_ = 1, cur_channel_ = 0;
    uint8_t old_lengths_[max_size] = {};
    uint32_t old_defined_ = max_size;
    RefTable literal_, distance_, rep_length_, bitlen_, audio_[4];
    RefChannel channel_[4];
    int32_t channel_delta_ = 0;
    std::string* fault_ = nullptr;

    // Past the data every byte reads as zero.
    uint32_t byte_at(uint32_t j) const
    {
        uint64_t a = base_ + j;
        return a < packed_->size() ? (*packed_)[size_t(a)] : 0;
    }
    uint32_t peek() const
    {
        // The next 16 bits, starting in_bit_ bits into the byte at in_addr_. Example: with in_bit_
        // 3 the 24-bit value is shifted right by 5.
        uint32_t v = byte_at(in_addr_) << 16 | byte_at(in_addr_ + 1) << 8 | byte_at(in_addr_ + 2);
        return (v >> (8 - in_bit_)) & 0xFFFF;
    }
    void skip(uint32_t n)
    {
        in_bit_ += n;
        in_addr_ += in_bit_ / 8;
        in_bit_ %= 8;
    }
    uint32_t field(uint32_t n)
    {
        // A field of 0 bits reads no input. This is used by slots without extra bits.
        if (n == 0)
            return 0;
        uint32_t v = peek() >> (16 - n);
        skip(n);
        return v;
    }
    void refill(bool first)
    {
        // The first fill delivers up to 8192 bytes.
        if (first) {
            base_ = 0;
            delivered_ = std::min<uint64_t>(8192, packed_->size());
            read_top_ = int64_t(delivered_);
            in_addr_ = 0;
            return;
        }
        if (in_addr_ < 8160)
            *fault_ = "refill below 8160";
        // Later fills move the buffer by 8160 and keep the last 32 bytes, so base_ + in_addr_
        // stays the same. Example: in_addr_ 8170 becomes 10. When nothing new is delivered,
        // read_top_ drops to in_addr_, which read_last_tables then reports.
        base_ += 8160;
        in_addr_ %= 32;
        uint64_t n = std::min<uint64_t>(8160, packed_->size() - delivered_);
        delivered_ += n;
        read_top_ = n > 0 ? int64_t(n + 32) : int64_t(in_addr_);
    }
    // Example: lengths {1,2,2} give limit[1] = 0x8000 and limit[2] capped at 0xFFFF, first[2] = 1,
    // and symbols {0,1,2}. Counts of length 0 are not coded.
    void make_table(const uint8_t* lengths, RefTable& t, uint32_t count)
    {
        uint32_t count_of[16] = {};
        for (uint32_t i = 0; i < count; i++)
            count_of[lengths[i]]++;
        count_of[0] = 0;
        t.limit[0] = 0;
        t.first[0] = 0;
        uint32_t n = 0;
        for (uint32_t l = 1; l <= 15; l++) {
            n = 2 * (n + count_of[l]);
            uint32_t m = n << (15 - l);
            t.limit[l] = m > 0xFFFF ? 0xFFFF : m;
            t.first[l] = t.first[l - 1] + count_of[l - 1];
        }
        t.symbols.assign(count, 0);
        uint32_t next[16];
        std::copy(std::begin(t.first), std::end(t.first), next);
        for (uint32_t i = 0; i < count; i++)
            if (lengths[i] != 0)
                t.symbols[next[lengths[i]]++] = i;
        t.count = count;
    }
    uint32_t decode(const RefTable& t)
    {
        // The low bit is cleared, so v stays below a limit capped at 0xFFFF. Example with the
        // table above: v 0xC000 gives length 2 and k = ((0xC000 - 0x8000) >> 14) + 1 = 2, so
        // symbol 2.
        uint32_t v = peek() & 0xFFFE;
        uint32_t l = 1;
        while (l < 15 && !(v < t.limit[l]))
            l++;
        skip(l);
        uint32_t k = ((v - t.limit[l - 1]) >> (16 - l)) + t.first[l];
        // An index past the table falls back to entry 0.
        if (k >= t.count)
            k = 0;
        return t.symbols[k];
    }
    void read_tables();
    void read_last_tables()
    {
        // The look-ahead needs 5 buffered bytes past in_addr_. Otherwise the fault records the
        // position. If present, one more symbol is decoded, and new tables are read only when that
        // symbol is the table change.
        if (!(uint32_t(read_top_) >= in_addr_ + 5)) {
            *fault_ = "no end look-ahead: in_addr " + std::to_string(in_addr_) + ", read_top " +
                      std::to_string(read_top_) + ", base " + std::to_string(base_) + " of " +
                      std::to_string(packed_->size());
            return;
        }
        if (audio_block_) {
            if (decode(audio_[cur_channel_]) == 256)
                read_tables();
        } else if (decode(literal_) == 269) {
            read_tables();
        }
    }
    uint8_t decode_audio(uint32_t delta);
    void put(uint8_t b, Bytes& out)
    {
        window_[window_pos_] = b;
        window_pos_ = (window_pos_ + 1) & window_mask_;
        out.push_back(b);
    }
};

void RefDecoder::read_tables()
{
    // Refills first when the position is past 8167.
    if (in_addr_ > 8167)
        refill(false);
    uint32_t h = peek();
    audio_block_ = (h & 0x8000) != 0;
    bool keep = (h & 0x4000) != 0;
    // Without the keep bit, lengths are decoded against zeros rather than the previous tables.
    if (!keep) {
        std::fill(std::begin(old_lengths_), std::end(old_lengths_), 0);
        old_defined_ = max_size;
    }
    skip(2);
    uint32_t size = lz_size;
    if (audio_block_) {
        // The channel count sits in two header bits. A current channel beyond the new count
        // restarts at 0.
        channels_ = ((h >> 12) & 3) + 1;
        if (cur_channel_ >= channels_)
            cur_channel_ = 0;
        skip(2);
        size = channels_ * audio_size;
    }
    // Example: a kept 4-channel audio header right after an LZ table, asking for 1028 lengths when
    // only 374 are defined.
    if (size > old_defined_)
        *fault_ = "deltas against undefined lengths";
    uint8_t bl[19];
    for (uint8_t& l : bl)
        l = uint8_t(field(4));
    make_table(bl, bitlen_, 19);
    uint8_t fresh[max_size] = {};
    uint32_t i = 0;
    while (i < size) {
        if (in_addr_ > 8187)
            refill(false);
        uint32_t s = decode(bitlen_);
        if (s < 16) {
            // Adds the old length back mod 16, the inverse of the generator's (length - old) & 15.
            fresh[i] = uint8_t((s + old_lengths_[i]) % 16);
            i++;
        } else if (s == 16) {
            uint32_t r = 3 + field(2);
            if (i == 0)
                *fault_ = "code-length symbol 16 at position 0";
            for (; r > 0 && i < size; r--, i++)
                fresh[i] = fresh[i - 1];
        } else {
            // Zero runs stop at size, so runs that overshoot the table end are cut.
            uint32_t r = s == 17 ? 3 + field(3) : 11 + field(7);
            for (; r > 0 && i < size; r--, i++)
                fresh[i] = 0;
        }
    }
    if (audio_block_) {
        for (uint32_t k = 0; k < channels_; k++)
            make_table(fresh + k * audio_size, audio_[k], audio_size);
    } else {
        make_table(fresh, literal_, 298);
        make_table(fresh + 298, distance_, 48);
        make_table(fresh + 346, rep_length_, 28);
    }
    // These lengths become the reference for a later kept table, and old_defined_ limits its size.
    std::copy(fresh, fresh + size, old_lengths_);
    old_defined_ = size;
}

uint8_t RefDecoder::decode_audio(uint32_t delta)
{
    // Each channel keeps its own predictor. channel_delta_ is shared and holds the last delta of
    // whichever channel came before.
    RefChannel& v = channel_[cur_channel_];
    v.byte_count += 1;
    v.d4 = v.d3;
    v.d3 = v.d2;
    v.d2 = v.last_delta - v.d1;
    v.d1 = v.last_delta;
    // The prediction is 8 times the last byte plus the weighted deltas, divided by 8. The output
    // is that prediction minus the coded delta, mod 256. Example: from a clean state the
    // prediction is 0, so delta 206 gives byte 50.
    int32_t p = 8 * int32_t(v.last_byte) + v.k[0] * v.d1 + v.k[1] * v.d2 + v.k[2] * v.d3 + v.k[3] * v.d4 +
                v.k[4] * channel_delta_;
    // Shifting right with sign extension is rounding toward minus infinity.
    int32_t shifted = p >= 0 ? p / 8 : -((-p + 7) / 8);
    uint32_t predicted = uint32_t(shifted) & 0xFF;
    uint8_t out = uint8_t((predicted - delta) & 0xFF);
    // The coded delta as a signed value times 8. Each error sum adds how far it would be under one
    // weight changed by one step in either direction; index 0 is no change.
    int32_t e = 8 * int32_t(delta < 128 ? int32_t(delta) : int32_t(delta) - 256);
    int32_t d[4] = {v.d1, v.d2, v.d3, v.d4};
    auto absolute = [](int32_t x) { return uint32_t(x < 0 ? -x : x); };
    v.error_sum[0] += absolute(e);
    for (int j = 0; j < 4; j++) {
        v.error_sum[1 + 2 * j] += absolute(e - d[j]);
        v.error_sum[2 + 2 * j] += absolute(e + d[j]);
    }
    v.error_sum[9] += absolute(e - channel_delta_);
    v.error_sum[10] += absolute(e + channel_delta_);
    uint32_t nd = (uint32_t(out) - v.last_byte) & 0xFF;
    int32_t delta_byte = nd < 128 ? int32_t(nd) : int32_t(nd) - 256;
    v.last_delta = delta_byte;
    channel_delta_ = delta_byte;
    v.last_byte = out;
    // Every 32 bytes of a channel, the smallest sum wins. An odd winner lowers weight (best-1)/2
    // and an even one raises it, keeping each weight within -17..16, and the sums restart.
    if (v.byte_count % 32 == 0) {
        uint32_t best = 0, min = v.error_sum[0];
        for (uint32_t j = 1; j <= 10; j++)
            if (v.error_sum[j] < min) {
                min = v.error_sum[j];
                best = j;
            }
        for (uint32_t& s : v.error_sum)
            s = 0;
        if (best > 0) {
            int32_t& k = v.k[(best - 1) / 2];
            if (best % 2 == 1) {
                if (k >= -16)
                    k -= 1;
            } else if (k < 16) {
                k += 1;
            }
        }
    }
    return out;
}

void RefDecoder::member(const Member& m, bool fresh, Reference& r)
{
    // Faults go into a local string and only reach the Reference at the end.
    std::string fault;
    fault_ = &fault;
    packed_ = &m.packed;
    in_bit_ = 0;
    in_addr_ = 0;
    // Only a fresh member clears the window, distances, predictors and old lengths. Solid members
    // decode with everything the one before left, including its tables.
    if (fresh) {
        for (RefChannel& c : channel_)
            c = RefChannel();
        channel_delta_ = 0;
        std::fill(std::begin(old_dist_), std::end(old_dist_), 0);
        old_dist_ptr_ = 0;
        last_dist_ = 0;
        last_length_ = 0;
        cur_channel_ = 0;
        std::fill(window_.begin(), window_.end(), 0);
        std::fill(std::begin(old_lengths_), std::end(old_lengths_), 0);
        old_defined_ = max_size;
        window_pos_ = 0;
    }
    // Each member's input starts at its own first byte.
    refill(true);
    if (fresh)
        read_tables();
    Bytes out;
    out.reserve(m.unp_size);
    // left counts the bytes still owed, minus one, so the loop ends at -1.
    int64_t left = int64_t(m.unp_size) - 1;
    while (left >= 0 && fault.empty()) {
        if (in_addr_ > 8162)
            refill(false);
        if (base_ + in_addr_ > m.packed.size())
            fault = "read past the data";
        if (audio_block_) {
            uint32_t s = decode(audio_[cur_channel_]);
            if (s == 256) {
                read_tables();
                continue;
            }
            put(decode_audio(s), out);
            if (++cur_channel_ >= channels_)
                cur_channel_ = 0;
            left -= 1;
            continue;
        }
        uint32_t s = decode(literal_);
        uint32_t distance = 0, length = 0;
        if (s < 256) {
            put(uint8_t(s), out);
            left -= 1;
            continue;
        }
        if (s == 269) {
            read_tables();
            continue;
        }
        if (s == 256) {
            // Symbol 256 repeats the last match. It is recorded in the ring below but does not
            // replace last_dist_ or last_length_.
            distance = last_dist_;
            length = last_length_;
        } else if (s < 261) {
            // Symbol 257 takes the newest ring entry and 260 the oldest.
            distance = old_dist_[(old_dist_ptr_ - (s - 256)) % 4];
            uint32_t t = decode(rep_length_);
            length = len_base[t] + 2 + field(len_bits[t]);
            if (distance >= 257)
                length++;
            if (distance >= 8192)
                length++;
            if (distance >= 262144)
                length++;
        } else if (s < 269) {
            uint32_t t = s - 261;
            distance = sd_base[t] + 1 + field(sd_bits[t]);
            length = 2;
        } else {
            uint32_t t = s - 270;
            length = len_base[t] + 3 + field(len_bits[t]);
            uint32_t u = decode(distance_);
            distance = slot_base(u) + 1 + field(slot_bits(u));
            if (distance >= 8192)
                length++;
            if (distance >= 262144)
                length++;
        }
        // The ring store and pointer step that the generator mirrors.
        old_dist_[old_dist_ptr_ % 4] = distance;
        old_dist_ptr_++;
        if (s != 256) {
            last_dist_ = distance;
            last_length_ = length;
        }
        // A match past the end is a fault. Its bytes are still copied, and the output is trimmed
        // to unp_size below.
        if (int64_t(length) > left + 1)
            fault = "a match runs past the member's end";
        left -= length;
        for (uint32_t i = 0; i < length; i++)
            put(window_[(window_pos_ - distance) & window_mask_], out);
    }
    // Position in bits after the last output symbol, before the end look-ahead.
    r.data_bits.push_back((base_ + in_addr_) * 8 + in_bit_);
    if (fault.empty())
        read_last_tables();
    out.resize(std::min<size_t>(out.size(), m.unp_size));
    r.outputs.push_back(std::move(out));
    // Only the first fault of a stream is kept, prefixed with its member index.
    if (!fault.empty() && r.fault.empty())
        r.fault = "member " + std::to_string(r.outputs.size() - 1) + ": " + fault;
}

}  // namespace

// A null script counts as empty, so every choice then comes from the seeded generator.
Choices::Choices(uint64_t seed, const uint8_t* script, size_t script_size)
    : state_(seed), script_(script), left_(script ? script_size : 0)
{
}

uint32_t Choices::below(uint32_t n)
{
    // Ranges of 0 or 1 consume nothing.
    if (n <= 1)
        return 0;
    if (left_ > 0) {
        // One byte for small ranges, more for larger ones.
        uint32_t v = 0;
        // One script byte per 8 bits of range. Example: n = 300 takes two bytes and returns their
        // 16-bit value mod 300. A script that runs out midway leaves the bytes read so far.
        for (uint64_t range = 1; range < n && left_ > 0; range <<= 8) {
            v = v << 8 | *script_++;
            left_--;
        }
        return v % n;
    }
    // The high 32 bits of the mixed state, mod n.
    return uint32_t((splitmix(state_) >> 32) % n);
}

void Stats::add(const Stats& o)
{
    literals += o.literals;
    matches += o.matches;
    rep_matches += o.rep_matches;
    last_repeats += o.last_repeats;
    short_matches += o.short_matches;
    near_window_distances += o.near_window_distances;
    source_wraps += o.source_wraps;
    destination_wraps += o.destination_wraps;
    lz_tables += o.lz_tables;
    audio_tables += o.audio_tables;
    delta_tables += o.delta_tables;
    flat_literal_tables += o.flat_literal_tables;
    incomplete_codes += o.incomplete_codes;
    audio_bytes += o.audio_bytes;
    solid_members += o.solid_members;
    look_ahead_tables += o.look_ahead_tables;
    max_length_matches += o.max_length_matches;
    for (int i = 0; i < 3; i++)
        bitlen_runs[i] += o.bitlen_runs[i];
}

Params params_for_seed(uint64_t seed)
{
    // Each seed gives a fixed set of parameters, since every value comes from this one derived
    // state.
    uint64_t s = seed * 0x2545F4914F6CDD1Dull + 7;
    auto next = [&](uint32_t n) { return uint32_t((splitmix(s) >> 32) % n); };
    Params p;
    p.seed = splitmix(s);
    p.members = next(3) == 0 ? 2 + next(3) : 1;
    // Of 16 classes, 2 give sizes from 1 MiB up to 2.5 MiB, 4 below 100, 6 below 8000 and 4 below
    // 120000.
    uint32_t size_class = next(16);
    if (size_class < 2)
        p.total_size = window_bytes + next(window_bytes * 3 / 2);
    else if (size_class < 6)
        p.total_size = next(100);
    else if (size_class < 12)
        p.total_size = next(8000);
    else
        p.total_size = next(120000);
    bool big = p.total_size > window_bytes;
    // Outputs over the window lean heavily on matches and rarely change tables.
    p.literal_weight = uint8_t(big ? next(8) : next(100));
    p.match_weight = uint8_t(big ? 150 + next(100) : next(100));
    p.rep_weight = uint8_t(next(60));
    p.last_weight = uint8_t(next(30));
    p.short_weight = uint8_t(next(60));
    p.table_change = uint8_t(big ? next(3) : next(40));
    p.audio_share = uint8_t(next(4) == 0 ? 0 : next(128));
    p.edge_share = uint8_t(next(160));
    p.delta_share = uint8_t(next(256));
    p.non_solid_share = uint8_t(next(64));
    return p;
}

Params params_from_bytes(const uint8_t*& data, size_t& size, uint32_t max_total)
{
    // Reads stop at the end of the input: missing bytes count as zero, and data and size are
    // advanced for the caller.
    auto byte = [&]() -> uint32_t {
        if (size == 0)
            return 0;
        size--;
        return *data++;
    };
    Params p;
    p.seed = 0;
    for (int i = 0; i < 4; i++)
        p.seed = p.seed << 8 | byte();
    uint32_t control = byte();
    // The low two control bits give 1 to 4 members, and bit 2 lets the size use the full range up
    // to max_total.
    p.members = 1 + (control & 3);
    uint32_t size_bytes = byte() << 16 | byte() << 8 | byte();
    // The top of the range more often: outputs past the first MiB.
    p.total_size = (control & 4) ? size_bytes % (max_total + 1)
                                 : std::min<uint32_t>(max_total, size_bytes % 70000);
    p.literal_weight = uint8_t(byte());
    p.match_weight = uint8_t(byte());
    p.rep_weight = uint8_t(byte());
    p.last_weight = uint8_t(byte());
    p.short_weight = uint8_t(byte());
    p.table_change = uint8_t(byte() % 64);
    p.audio_share = uint8_t(byte());
    p.edge_share = uint8_t(byte());
    p.delta_share = uint8_t(byte());
    p.non_solid_share = uint8_t(byte());
    // Large outputs stay cheap only when built mostly from long matches.
    if (p.total_size > 200000) {
        p.literal_weight = std::min<uint8_t>(p.literal_weight, 8);
        p.match_weight = uint8_t(std::max<uint32_t>(p.match_weight, 150));
        p.table_change = std::min<uint8_t>(p.table_change, 3);
    }
    return p;
}

Stream generate(const Params& params, Choices& choices)
{
    return Generator(params, choices).run();
}

Reference reference_decode(const Stream& stream)
{
    Reference r;
    // A heap object for the decoder and its 1 MiB window. Each member is fresh when it comes first
    // or is not marked solid.
    auto decoder = std::make_unique<RefDecoder>();
    for (size_t i = 0; i < stream.members.size(); i++)
        decoder->member(stream.members[i], i == 0 || !stream.members[i].solid, r);
    return r;
}

std::string member_name(size_t i)
{
    return "m" + std::to_string(i);
}

// outputs[i] supplies the size and CRC of member i, so it needs one entry per member. Solid
// members get flag 0x10, and the archive gets flag 0x08 when it has more than one member.
Bytes make_stream_archive(const Stream& stream, const std::vector<Bytes>& outputs)
{
    std::vector<TestMember> members;
    for (size_t i = 0; i < stream.members.size(); i++) {
        TestMember m = compressed_member(member_name(i), stream.members[i].packed, outputs[i]);
        if (stream.members[i].solid)
            m.flags |= 0x10;
        members.push_back(std::move(m));
    }
    return make_archive(members, stream.members.size() > 1 ? 0x08 : 0);
}

}  // namespace stream_model
