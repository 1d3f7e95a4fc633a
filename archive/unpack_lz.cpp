// The LZ loop of the decoder: literals and matches decoded through the
// fast entries of unpack_codes.h with the reader, the window position and
// the recent distances in locals. Compiled twice, portable and for BMI2;
// the copy for the processor at hand is chosen once.
#include <atomic>
#include <cstring>

#include "unpack_codes.h"
#include "unpack_copy.h"
#include "walk.h"

namespace {

__attribute__((noinline)) uint32_t literal_entry_searched(const Unpacker* u, uint32_t bits)
{
    uint32_t len;
    uint32_t s = search_symbol(u->literal_table, bits, len);
    return literal_entry(s, len);
}

__attribute__((noinline)) uint32_t distance_entry_searched(const Unpacker* u, uint32_t bits)
{
    uint32_t len;
    uint32_t s = search_symbol(u->distance_table, bits, len);
    return distance_entry(s, len);
}

// What one refill of the 64-bit bit buffer guarantees, and the most a step
// reads between refills: three literal codes from the table and the lookup
// after them; a length code and field and a distance code and field; a
// repeat's code, its length code and field, and the lookup after it.
constexpr uint32_t literal_step_bits = 3 * quick_bits + quick_bits;
constexpr uint32_t match_step_bits = max_code_bits + max_length_field_bits + max_code_bits + max_distance_field_bits;
constexpr uint32_t repeat_step_bits = max_code_bits + max_code_bits + max_length_field_bits + quick_bits;
static_assert(literal_step_bits <= bits_after_refill && match_step_bits <= bits_after_refill &&
              repeat_step_bits <= bits_after_refill);
// How far the loads reach: a step starts with the reader at or before
// refill_at_step and `next` at most 8 bytes past it; a refill loads 8 bytes
// from `next`. After a match the reader has moved at most match_step_bits
// and `next` is again within 8 bytes of it.
constexpr uint32_t refill_load_bytes = 8;
static_assert(refill_at_step + (match_step_bits + 7) / 8 + refill_load_bytes + (refill_load_bytes - 1) <
              in_buf_size);
// After new tables the reader may stand as far as the end of a code-length
// symbol read past refill_at_length; the load there must stay inside
// in_buf's spare bytes, and the next step's test stops the steps before any
// further load.
static_assert(refill_at_length + (length_symbol_bits + 7) / 8 + (refill_load_bytes - 1) < in_buf_size + in_buf_spare);
// A step stores at most three literals or one match, so a window with
// min_free_window bytes free takes a whole step.
static_assert(min_free_window > max_match_length && min_free_window > 3);
// Output mode takes the unchecked copies only while this many bytes remain:
// three literals, or a match and what its last piece may write past it.
constexpr int64_t output_room = 300;
static_assert(output_room >= int64_t(max_match_length + out_overrun) && output_room >= 3);

// LZ steps with the reader and window state held in locals (the stores into
// the window could otherwise alias the call's record and force reloads).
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
// step reads at most literal_step_bits, match_step_bits or
// repeat_step_bits (a short distance takes less), all within
// bits_after_refill; the loads stay inside in_buf (see the static_asserts
// above).
//
// Only whole steps are taken, and the record's in_addr/in_bit are brought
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
// output_room bytes remain. The last steps before the end write only what
// falls inside the member.
template <bool to_output>
__attribute__((always_inline)) inline void lz_steps(ArchiveWalk* walk, uint8_t* w)
{
    // One base register for the input and both entry tables: each load is
    // the record's address plus an index and a constant offset.
    Unpacker* const u = &walk->unpack;
    uint32_t pos = walk->window_pos;
    int64_t left = walk->unpacked_left;
    int32_t stop = u->in_end + int32_t(kept_on_refill);
    if (stop > int32_t(refill_at_step))
        stop = int32_t(refill_at_step);
    // Every byte stored takes one off `left` and one off the window's free
    // room, so one bound on `left` stands for both ends: the member's end
    // (left < 0) and a window with fewer than min_free_window bytes free
    // (the outer loop then empties it). The outer loop left at least that
    // many free, and a step stores at most three literals or one match
    // (260).
    const uint32_t window_flushed = walk->window_flushed;
    uint32_t free_room = window_flushed == pos ? window_size : ((window_flushed - pos) & window_mask);
    int64_t left_floor = left - int64_t(free_room - min_free_window);
    if (left_floor < 0 || to_output)
        left_floor = 0;
    const int64_t fast_floor = to_output ? output_room : left_floor + 2;
    // In output mode pos never wraps, so left + pos stays the same: `left`
    // is worked out from pos when needed rather than counted down per byte,
    // and the bounds on it become bounds on pos.
    const int64_t left_plus_pos = left + int64_t(pos);
    const int64_t pos_fast_end = left_plus_pos - fast_floor;
    const int64_t pos_end = left_plus_pos - left_floor;
    const uint32_t end = walk->out_capacity;

    // The recent distances and the last match, in locals the window stores
    // cannot alias; written back when the steps end.
    uint32_t ring[4] = {u->old_dist[0], u->old_dist[1], u->old_dist[2], u->old_dist[3]};
    uint32_t ring_ptr = u->old_dist_ptr;
    uint32_t match_dist = u->last_dist;
    uint32_t match_length = u->last_length;

    uint64_t buf = 0;
    uint32_t count = 0;
    uint32_t next = u->in_addr;
    auto refill = [&]() __attribute__((always_inline)) {
        uint64_t piece;
        std::memcpy(&piece, u->in_buf + next, 8);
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
        return u->literal_fast[buf >> (64 - quick_bits)];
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
        if (!to_output)
            left--;
    };
    auto put_match = [&](uint32_t distance, uint32_t length, bool checked) __attribute__((always_inline)) {
        if (!to_output)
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
        u->in_addr = bit_pos() >> 3;
        u->in_bit = bit_pos() & 7;
    };
    auto load_reader = [&]() __attribute__((always_inline)) {
        buf = 0;
        count = 0;
        next = u->in_addr;
        refill();
        drop(u->in_bit);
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
        bool fast = (to_output ? int64_t(pos) <= pos_fast_end : left >= fast_floor) &&
                    int64_t(next) * 8 + 30 <= stop_bits;
        if (!fast && ((to_output ? int64_t(pos) > pos_end : left < left_floor) || int64_t(bit_pos()) > stop_bits))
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
            e = literal_entry_searched(u, uint32_t(buf >> 48));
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
            uint32_t d = u->distance_fast[buf >> (64 - quick_bits)];
            if (d == 0)
                d = distance_entry_searched(u, uint32_t(buf >> 48));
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
                read_tables(walk);
                load_reader();
                stop = u->in_end + int32_t(kept_on_refill);
                if (stop > int32_t(refill_at_step))
                    stop = int32_t(refill_at_step);
                stop_bits = int64_t(stop) * 8 + 7;
                if (u->audio_block)
                    break;
            } else if (s == 256) {
                ring[ring_ptr++ & 3] = match_dist;
                put_match(match_dist, match_length, !fast);
            } else if (s < 261) {
                uint32_t distance = ring[(ring_ptr - (s - 256)) & 3];
                uint32_t t = symbol(u->rep_length_table);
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
    walk->window_pos = pos;
    walk->unpacked_left = to_output ? left_plus_pos - int64_t(pos) : left;
    std::memcpy(u->old_dist, ring, sizeof ring);
    u->old_dist_ptr = ring_ptr;
    u->last_dist = match_dist;
    u->last_length = match_length;
}

template <bool to_output>
void lz_steps_portable(ArchiveWalk* walk, uint8_t* w)
{
    lz_steps<to_output>(walk, w);
}

struct LzStepsPair {
    LzSteps window;
    LzSteps output;
};
constexpr LzStepsPair portable_steps = {lz_steps_portable<false>, lz_steps_portable<true>};

// The same steps for processors with BMI2 (the same source, so the same
// bytes); chosen once, at the first member, by what the processor reports
// (a function-local static: made once even when threads race to it).
// Other targets, WebAssembly among them, only have the portable body.
#if defined(__x86_64__) && defined(__GNUC__)
template <bool to_output>
__attribute__((target("bmi2"))) void lz_steps_bmi2(ArchiveWalk* walk, uint8_t* w)
{
    lz_steps<to_output>(walk, w);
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


std::atomic<int> portable_only{0};

}  // namespace

LzSteps lz_steps_for(bool to_output)
{
    static const LzStepsPair chosen = lz_steps_for_this_processor();
    const LzStepsPair& steps = portable_only.load(std::memory_order_relaxed) ? portable_steps : chosen;
    return to_output ? steps.output : steps.window;
}

void unpack_force_portable_loop(int on)
{
    portable_only.store(on, std::memory_order_relaxed);
}
