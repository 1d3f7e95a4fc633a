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

// What a match at a distance adds to its coded length: one from 0x2000 on,
// two from 0x40000 on, looked up by distance >> 13 (0x2000 and 0x40000 are
// both multiples of 2^13) rather than worked out by two comparisons.
constexpr uint32_t far_shift = 13;
constexpr uint32_t max_distance = dist_base[distance_symbols - 1] + 1 + ((1u << dist_bits[distance_symbols - 1]) - 1);
static_assert(0x2000 % (1u << far_shift) == 0 && 0x40000 % (1u << far_shift) == 0);
struct FarBonus {
    uint8_t by_slice[(max_distance >> far_shift) + 1];
};
constexpr FarBonus far_bonus = [] {
    FarBonus f{};
    for (uint32_t i = 0; i <= (max_distance >> far_shift); i++)
        f.by_slice[i] = uint8_t((i << far_shift >= 0x2000) + (i << far_shift >= 0x40000));
    return f;
}();

// The masks of the low 0..31 bits.
struct LowBitsMask {
    uint32_t of[32];
};
constexpr LowBitsMask low_bits_mask = [] {
    LowBitsMask m{};
    for (uint32_t i = 0; i < 32; i++)
        m.of[i] = (1u << i) - 1;
    return m;
}();

// What one refill of the 64-bit bit buffer guarantees, and the most a step
// reads between refills: up to literals_per_step literal codes from the
// table (plain_literals where it does not guess their length, see lz_steps)
// and the lookup after them; a length code and field and a distance code
// and field; a repeat's code, its length code and field, and the lookup
// after it.
constexpr uint32_t literals_per_step = 4;
constexpr uint32_t plain_literals = 3;
static_assert(plain_literals <= literals_per_step);
constexpr uint32_t literal_step_bits = literals_per_step * quick_bits + quick_bits;
constexpr uint32_t match_step_bits = max_code_bits + max_length_field_bits + max_code_bits + max_distance_field_bits;
constexpr uint32_t repeat_step_bits = max_code_bits + max_code_bits + max_length_field_bits + quick_bits;
static_assert(literal_step_bits <= bits_after_refill && match_step_bits <= bits_after_refill &&
              repeat_step_bits <= bits_after_refill);
// The most any step moves the reader on (a match; a step that reads new
// tables ends a batch, see below).
constexpr uint32_t max_step_bits = match_step_bits;
static_assert(literals_per_step * quick_bits <= max_step_bits && repeat_step_bits - quick_bits <= max_step_bits &&
              max_code_bits + 6 <= max_step_bits);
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
// A step stores at most literals_per_step literals or one match, so a
// window with min_free_window bytes free takes a whole step.
static_assert(min_free_window > max_match_length && min_free_window > literals_per_step);
// Output mode takes the unchecked copies only while this many bytes remain:
// the step's literals, or a match and what its last piece may write past it.
constexpr int64_t output_room = 300;
static_assert(output_room >= int64_t(max_match_length + out_overrun) && output_room >= literals_per_step);
// Steps taken one after the other with a single test before them: each
// step stores at most max_match_length bytes and reads at most
// max_step_bits, so a test that leaves room for batch_steps of them leaves
// every step of the batch where a fast step of its own may start.
constexpr uint32_t batch_steps = 4;
// The share of the code space (in 2^-15) the block's commonest literal
// code length must fill before a body guesses it (see lz_steps): a wrong
// guess costs a mispredicted branch, a right one the wait for a table load.
// The BMI2 body's chain of loads is shorter, so it needs surer guesses.
template <bool bextr>
constexpr uint32_t guess_share = bextr ? 29491 /* 0.9 */ : 24576 /* 0.75 */;
static_assert(max_match_length >= literals_per_step);
static_assert(batch_steps * max_match_length < window_size - min_free_window);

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
// copy_match_out_general); a step takes the unchecked copies only while at
// least output_room bytes of the member remain. The last steps before the
// end write only what falls inside the member.
template <bool to_output, bool bextr, bool guessing>
__attribute__((always_inline)) inline void lz_steps(ArchiveWalk* walk, uint8_t* w)
{
    // One base register for the input and both entry tables: each load is
    // the record's address plus an index and a constant offset.
    Unpacker* const u = &walk->unpack;
    uint32_t pos = walk->window_pos;
    const uint32_t start_pos = pos;
    const int64_t start_left = walk->unpacked_left;
    int32_t stop = u->in_end + int32_t(kept_on_refill);
    if (stop > int32_t(refill_at_step))
        stop = int32_t(refill_at_step);
    // Every byte stored moves pos on by one, and a call stores fewer than
    // window_size bytes (below), so the bytes stored so far are pos less
    // start_pos (in window mode modulo the window size) and `left` need not
    // be counted per byte. Every byte stored takes one off `left` and one
    // off the window's free room, so one bound on `left` stands for both
    // ends: the member's end (left < 0) and a window with fewer than
    // min_free_window bytes free (the outer loop then empties it; a call
    // thus stores at most the free room less min_free_window, plus one
    // step). The outer loop left at least that many free, and a step stores
    // at most literals_per_step literals or one match.
    auto stored = [&]() __attribute__((always_inline)) -> int64_t {
        return to_output ? int64_t(pos - start_pos) : int64_t((pos - start_pos) & window_mask);
    };
    const uint32_t window_flushed = walk->window_flushed;
    uint32_t free_room = window_flushed == pos ? window_size : ((window_flushed - pos) & window_mask);
    int64_t left_floor = start_left - int64_t(free_room - min_free_window);
    if (left_floor < 0 || to_output)
        left_floor = 0;
    const int64_t fast_floor = to_output ? output_room : left_floor + int64_t(literals_per_step - 1);
    // A step may start while stored() is at most max_stored, a fast one
    // while it is at most max_stored_fast, a batch while at most
    // max_stored_batch; in window mode a batch also needs pos at most
    // batch_pos_end, so that no step of it wraps (nor ends on the window's
    // end) and pos needs no mask.
    const int64_t max_stored = start_left - left_floor;
    const int64_t max_stored_fast = start_left - fast_floor;
    const int64_t max_stored_batch = max_stored_fast - int64_t((batch_steps - 1) * max_match_length);
    constexpr uint32_t batch_pos_end = window_size - batch_steps * max_match_length - 1;
    const uint32_t end = walk->out_capacity;

    // The recent distances and the last match, in locals the window stores
    // cannot alias; written back when the steps end.
    uint32_t ring[4] = {u->old_dist[0], u->old_dist[1], u->old_dist[2], u->old_dist[3]};
    uint32_t ring_ptr = u->old_dist_ptr;
    // The last match's distance is always the ring's newest entry (every
    // match is put there, and a reset clears both), so it needs no register.
    uint32_t match_length = u->last_length;

    // Only the low six bits of `count` hold the count: a literal takes its
    // whole entry off it (one instruction less per literal, the entry's
    // higher bits only disturb the bits above), and every reader of the
    // count masks it.
    uint64_t buf = 0;
    uint32_t count = 0;
    uint32_t next = u->in_addr;
    auto refill = [&]() __attribute__((always_inline)) {
        uint64_t piece;
        std::memcpy(&piece, u->in_buf + next, 8);
        uint32_t c = count & 63;
        buf |= __builtin_bswap64(piece) >> c;
        next += (63 - c) >> 3;
        count = c | 56;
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
        // Without BZHI the mask from a table is one load, where working it
        // out takes four instructions (two of them through CL).
        uint32_t mask = bextr ? (1u << width) - 1 : low_bits_mask.of[width];
        return uint32_t(buf >> ((0 - total) & 63)) & mask;
    };
    // The entry of the next literal/length code; 0 when it is longer than
    // quick_bits, which the literal paths need not test: a literal entry
    // has its top bit set.
    auto literal_lookup = [&]() __attribute__((always_inline)) -> uint32_t {
        return u->literal_fast[buf >> (64 - quick_bits)];
    };
    // The index of the code after the one of literal or length entry e,
    // taken before e's code (and field) is dropped from the buffer: the
    // next table load then waits on one instruction after e's own load (one
    // BEXTR) rather than on a shift of the buffer and a shift for the index.
    auto index_after = [&](uint32_t e) __attribute__((always_inline)) -> uint64_t {
        uint64_t i;  // 64 bits wide: no zero extension between the two loads
#if defined(__x86_64__) && defined(__GNUC__)
        // As an instruction of its own: the intrinsic would not inline into
        // this body, which has no target of its own.
        if constexpr (bextr) {
            __asm__("bextr %2, %1, %0" : "=r"(i) : "r"(buf), "r"(uint64_t(e)));
        } else
#endif
            i = (buf >> (e & 63)) & ((1u << quick_bits) - 1);
        return i;
    };
    auto literal_lookup_after = [&](uint32_t e) __attribute__((always_inline)) -> uint32_t {
        return u->literal_fast[index_after(e)];
    };
    // checked: a step of output mode that may reach the member's end.
    // batched: a step of a batch, which in window mode does not wrap.
    auto put_literal = [&](uint32_t e, bool checked, bool batched) __attribute__((always_inline)) {
        // The length's bits 24..29 come down to 0..5 and bit 31 to bit 7,
        // which only disturbs count's bits above its low six.
        uint32_t l = e >> literal_length_shift;
        buf <<= l & 63;
        count -= l;
        if (!to_output) {
            w[pos] = uint8_t(e >> 16);
            pos = batched ? pos + 1 : (pos + 1) & window_mask;
        } else {
            if (!checked || pos < end)
                w[pos] = uint8_t(e >> 16);
            pos++;
        }
    };
    auto put_match = [&](uint32_t distance, uint32_t length, bool checked, bool batched)
                         __attribute__((always_inline)) {
        if (!to_output) {
            copy_match(w, pos, distance, length);
            pos = batched ? pos + length : (pos + length) & window_mask;
        } else {
            if (checked)
                copy_match_out_general(w, pos, distance, length, end);
            else
                copy_match_out(w, pos, distance, length, end);
            pos += length;
        }
    };
    // A match of length 2 (the short-distance symbols), byte by byte as
    // the method defines it: the second byte read after the first is
    // stored, so a distance of 1 repeats the byte just written. No branch
    // on the distance, which is as often under 16 as over it.
    auto put_pair = [&](uint32_t distance, bool checked, bool batched) __attribute__((always_inline)) {
        if (!to_output) {
            uint32_t src = (pos - distance) & window_mask;
            w[pos] = w[src];
            w[batched ? pos + 1 : (pos + 1) & window_mask] = w[(src + 1) & window_mask];
            pos = batched ? pos + 2 : (pos + 2) & window_mask;
        } else {
            if (!checked && distance <= pos) {
                w[pos] = w[pos - distance];
                w[pos + 1] = w[pos + 1 - distance];
            } else {
                copy_match_out_general(w, pos, distance, 2, end);
            }
            pos += 2;
        }
    };
    // The reader's position in bits from the start of in_buf.
    auto bit_pos = [&]() __attribute__((always_inline)) { return next * 8 - (count & 63); };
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
    int64_t stop_bits = 0;        // a reader past this bit is past `stop`
    int64_t batch_stop_bits = 0;  // a batch starts with next * 8 at or before this bit
    auto set_stop = [&]() __attribute__((always_inline)) {
        stop_bits = int64_t(stop) * 8 + 7;
        batch_stop_bits = stop_bits - int64_t((batch_steps - 1) * max_step_bits + (literals_per_step - 1) * quick_bits);
    };
    set_stop();
    // A step that starts with the reader (literals_per_step - 1) *
    // quick_bits bits or more before the stop and with stored() at most
    // max_stored_fast may take literals_per_step literals: each of them
    // still starts where a step of its own would (the reader at most that
    // many bits on, `left` not yet below its floor). Elsewhere a step takes
    // one token, so the steps end on exactly the token where one at a time
    // would: the member may end there, and the next member of a solid
    // stream starts at the window byte after it.

    // The entry of the next code is looked up before the refill that
    // precedes its use, from bits already valid (at least quick_bits of
    // them at every lookup below), so the table load does not wait for the
    // input load. An entry of 0 is searched for after the refill.
    refill();
    uint32_t e = literal_lookup();

    // The guessing body: where nearly every literal of the block has a code
    // of guess_bits bits (data that barely compresses: pictures, packed
    // data), a batched step that starts on such a literal guesses that the
    // next three are alike. The entries of the codes after each of the four
    // are looked up at once, from the bits guess_bits, 2 * guess_bits, ...
    // on, each as soon as the buffer is known, and each guess is then
    // checked on the entry before it (a literal of guess_bits). That takes
    // the table loads off one chain: one literal's entry no longer waits for
    // the one before it. A wrong guess costs a mispredicted branch, and the
    // entries past it are dropped; the plain body is used for other blocks
    // (see guess_share), so they pay nothing for it.
    uint32_t guess_bits = 0, guess_tag = 0;
    auto set_guess = [&]() __attribute__((always_inline)) {
        if (!guessing)
            return;
        guess_bits = u->common_literal_bits;
        guess_tag = (entry_literal >> literal_length_shift) | guess_bits;  // never a literal's when 0
    };
    set_guess();
    static_assert(literals_per_step * quick_bits + quick_bits <= bits_after_refill,
                  "a step's guessed literals and the look-up after them are in the buffer");
    // One step; what comes after it: 0 the next step, 1 new tables were
    // read (the bounds are tested again before the next step), 2 an audio
    // block follows, or a block for the other body (the steps end).
    auto step = [&](bool fast, bool batched) __attribute__((always_inline)) -> int {
        refill();
        if (e & entry_literal) {
            if (guessing && batched && (e >> literal_length_shift) == guess_tag) {
                // Written out: as a loop over an array the entries went
                // through memory.
                static_assert(literals_per_step == 4, "the guesses below are for four literals");
                constexpr uint32_t mask = (1u << quick_bits) - 1;
                uint32_t at = 64 - quick_bits - guess_bits;  // the code after the first literal
                uint32_t e2 = u->literal_fast[(buf >> at) & mask];
                uint32_t e3 = u->literal_fast[(buf >> (at - guess_bits)) & mask];
                uint32_t e4 = u->literal_fast[(buf >> (at - 2 * guess_bits)) & mask];
                uint32_t e5 = u->literal_fast[(buf >> (at - 3 * guess_bits)) & mask];
                // The first k literals stored: the reader and pos move on
                // by them, and next is the entry after them.
                auto taken = [&](uint32_t k, uint32_t next) __attribute__((always_inline)) {
                    drop(k * guess_bits);
                    pos += k;
                    e = next;
                    return 0;
                };
                w[pos] = uint8_t(e >> 16);
                if ((e2 >> literal_length_shift) != guess_tag)
                    return taken(1, e2);
                w[pos + 1] = uint8_t(e2 >> 16);
                if ((e3 >> literal_length_shift) != guess_tag)
                    return taken(2, e3);
                w[pos + 2] = uint8_t(e3 >> 16);
                if ((e4 >> literal_length_shift) != guess_tag)
                    return taken(3, e4);
                w[pos + 3] = uint8_t(e4 >> 16);
                return taken(4, e5);
            }
            // Up to plain_literals literals from one refill: entries of the
            // table have codes of at most quick_bits (see literal_step_bits).
            // More literals per step, each waiting on the one before, won
            // nothing.
            uint32_t n = literal_lookup_after(e);
            put_literal(e, !fast, batched);
            e = n;
            if (!fast)
                return 0;
            for (uint32_t k = 1; k < plain_literals; k++) {
                if (!(e & entry_literal))
                    return 0;
                n = literal_lookup_after(e);
                put_literal(e, false, batched);
                e = n;
            }
            return 0;
        }
        // From here on the step started with a refill: at least 56 bits.
        if (e == 0) {
            e = literal_entry_searched(u, uint32_t(buf >> 48));
            if (e & entry_literal) {
                uint32_t n = literal_lookup_after(e);
                put_literal(e, !fast, batched);
                e = n;
                return 0;
            }
        }
        if (e & entry_length) {
            // No refill before the distance: the step's refill left 56 bits,
            // the length took at most 20.
            uint32_t d = u->distance_fast[index_after(e)];
            uint32_t start = e & 63;  // where the distance code starts: 64 - quick_bits - total
            uint32_t total = (64 - quick_bits - start) & 63;
            uint32_t width = (e >> length_width_shift) & 7;
            uint32_t length = ((e >> 16) & 0x1FF) + entry_field(total, width);
            drop(total);
            if (d == 0)
                d = distance_entry_searched(u, uint32_t(buf >> 48));
            uint32_t dtotal = d & 63;
            uint32_t distance = (d >> 11) + entry_field(dtotal, (d >> 6) & 31);
            drop(dtotal);
            length += far_bonus.by_slice[distance >> far_shift];
            ring[ring_ptr++ & 3] = distance;
            match_length = length;
            // With codes of up to quick_bits bits, which most are, the
            // match took at most 10 + 5 + 10 + 16 bits and the next lookup
            // finds its bits without waiting for a refill.
            if ((count & 63) < quick_bits)
                refill();
            e = literal_lookup();
            put_match(distance, length, !fast, batched);
            return 0;
        }
        drop(e & 63);
        uint32_t s = e >> 16;
        if (s == 269) {
            save_reader();
            read_tables(walk);
            load_reader();
            stop = u->in_end + int32_t(kept_on_refill);
            if (stop > int32_t(refill_at_step))
                stop = int32_t(refill_at_step);
            set_stop();
            set_guess();
            // The other body takes blocks that guess differently.
            if (u->audio_block || guessing != (u->common_literal_share >= guess_share<bextr>))
                return 2;
            e = literal_lookup();
            return 1;
        }
        if (s == 256) {
            uint32_t match_dist = ring[(ring_ptr - 1) & 3];
            ring[ring_ptr++ & 3] = match_dist;
            put_match(match_dist, match_length, !fast, batched);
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
            match_length = length;
            put_match(distance, length, !fast, batched);
        } else {
            uint32_t t = s - 261;
            uint32_t distance = short_dist_base[t] + 1 + field(short_dist_bits[t]);
            ring[ring_ptr++ & 3] = distance;
            match_length = 2;
            put_pair(distance, !fast, batched);
        }
        // 56 bits less at most 15 + 20 (a repeat) remain.
        e = literal_lookup();
        return 0;
    };

    for (;;) {
        // The reader is at or before bit next * 8.
        if (stored() <= max_stored_batch && int64_t(next) * 8 <= batch_stop_bits &&
            (to_output || pos <= batch_pos_end)) {
            // Each step of the batch starts at most (batch_steps - 1) steps
            // on, so where a fast step may start, and in window mode stops
            // short of the window's end.
            static_assert(batch_steps == 4, "the batch below takes four steps");
            int after = step(true, true);
            if (after == 0)
                after = step(true, true);
            if (after == 0)
                after = step(true, true);
            if (after == 0)
                after = step(true, true);
            if (after == 2)
                break;
            continue;
        }
        bool fast = stored() <= max_stored_fast && int64_t(next) * 8 + int64_t((literals_per_step - 1) * quick_bits) <= stop_bits;
        if (!fast && (stored() > max_stored || int64_t(bit_pos()) > stop_bits))
            break;
        if (step(fast, false) == 2)
            break;
    }
    save_reader();
    walk->window_pos = pos;
    walk->unpacked_left = start_left - stored();
    std::memcpy(u->old_dist, ring, sizeof ring);
    u->old_dist_ptr = ring_ptr;
    u->last_dist = ring[(ring_ptr - 1) & 3];
    u->last_length = match_length;
}

template <bool to_output, bool guessing>
void lz_steps_portable(ArchiveWalk* walk, uint8_t* w)
{
    lz_steps<to_output, false, guessing>(walk, w);
}

struct LzLoops {
    LzLoop window;
    LzLoop output;
};
constexpr LzLoops portable_loops = {
    {lz_steps_portable<false, false>, lz_steps_portable<false, true>, guess_share<false>},
    {lz_steps_portable<true, false>, lz_steps_portable<true, true>, guess_share<false>},
};

// The same steps for processors with BMI1 and BMI2 (the same source, so the
// same bytes); chosen once, at the first member, by what the processor
// reports (a function-local static: made once even when threads race to
// it). Other targets, WebAssembly among them, only have the portable body.
//
// GCC's second scheduling pass is off for this body: it moved the byte
// store's shifts ahead of each literal's BEXTR, which then waited a cycle
// for a shift unit on the chain of lookups; in source order the chain goes
// first (measured: literal-heavy data 4-8 % faster, text 2 % slower).
#if defined(__x86_64__) && defined(__GNUC__)
#if defined(__clang__)
#define LZ_STEPS_IN_SOURCE_ORDER
#else
#define LZ_STEPS_IN_SOURCE_ORDER , optimize("no-schedule-insns2")
#endif
template <bool to_output, bool guessing>
__attribute__((target("bmi,bmi2") LZ_STEPS_IN_SOURCE_ORDER)) void lz_steps_bmi2(ArchiveWalk* walk, uint8_t* w)
{
    lz_steps<to_output, true, guessing>(walk, w);
}

LzLoops lz_loops_for_this_processor()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2"))
        return {{lz_steps_bmi2<false, false>, lz_steps_bmi2<false, true>, guess_share<true>},
                {lz_steps_bmi2<true, false>, lz_steps_bmi2<true, true>, guess_share<true>}};
    return portable_loops;
}
#else
LzLoops lz_loops_for_this_processor()
{
    return portable_loops;
}
#endif


std::atomic<int> portable_only{0};

}  // namespace

LzLoop lz_loop_for(bool to_output)
{
    static const LzLoops chosen = lz_loops_for_this_processor();
    const LzLoops& loops = portable_only.load(std::memory_order_relaxed) ? portable_loops : chosen;
    return to_output ? loops.output : loops.window;
}

void unpack_force_portable_loop(int on)
{
    portable_only.store(on, std::memory_order_relaxed);
}
