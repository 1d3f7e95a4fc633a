// The decoder's outer loop: one member from its packed bytes to the window
// (or straight to the caller's buffer), refilling in_buf, emptying the
// window, and switching between LZ and audio blocks.
//
// When the packed data runs out, refills deliver nothing and the reader
// would walk on over stale bytes; once it is more than the kept_on_refill
// bytes of a refill past the end of the data, decoding stops. The walk's
// checksum then reports the member as incomplete.
#include "unpack.h"

#include <cstring>

#include "audio.h"
#include "unpack_codes.h"
#include "walk.h"

namespace {

template <bool to_output>
void decode_audio_step(ArchiveWalk* w, uint8_t* into)
{
    Unpacker* u = &w->unpack;
    uint32_t s = decode_symbol(u, &u->audio_tables[u->cur_channel]);
    if (s == 256) {
        read_tables(w);
        return;
    }
    uint8_t b = decode_audio(u, s);
    if (!to_output) {
        into[w->window_pos] = b;
        w->window_pos = (w->window_pos + 1) & window_mask;
    } else {
        if (w->window_pos < w->out_capacity)
            into[w->window_pos] = b;
        w->window_pos++;
    }
    if (++u->cur_channel >= u->channels)
        u->cur_channel = 0;
    w->unpacked_left--;
}

}  // namespace

void unpacker_start(Unpacker* u)
{
    u->channels = 1;
    u->window_dirty = window_size;
}

void refill_input(ArchiveWalk* w, int first)
{
    Unpacker* u = &w->unpack;
    if (first) {
        u->read_top = read_packed(w, u->in_buf, in_buf_size);
        u->in_addr = 0;
        u->in_end = u->read_top > 0 ? u->read_top : 0;
    } else {
        std::memmove(u->in_buf, u->in_buf + in_buf_size - kept_on_refill, kept_on_refill);
        u->in_addr &= kept_on_refill - 1;
        int32_t n = read_packed(w, u->in_buf + kept_on_refill, in_buf_size - kept_on_refill);
        if (n > 0) {
            u->read_top = n + int32_t(kept_on_refill);
            u->in_end = u->read_top;
        } else {
            u->read_top = int32_t(u->in_addr);
            u->in_end -= int32_t(in_buf_size - kept_on_refill);
        }
    }
    // Bytes past the data are zero rather than left over from earlier reads,
    // so a stream that ends early decodes the same way every time.
    if (u->in_end >= 0 && u->in_end < int32_t(in_buf_size))
        std::memset(u->in_buf + u->in_end, 0, in_buf_size - uint32_t(u->in_end));
}

void unpack_init(ArchiveWalk* w)
{
    Unpacker* u = &w->unpack;
    u->in_bit = 0;
    u->in_addr = 0;
    u->input_overrun = 0;
    if (u->continue_solid)
        return;
    std::memset(u->audio_channels, 0, sizeof u->audio_channels);
    u->channel_delta = 0;
    std::memset(u->old_dist, 0, sizeof u->old_dist);
    u->old_dist_ptr = 0;
    u->last_dist = 0;
    u->last_length = 0;
    u->cur_channel = 0;
    std::memset(u->old_lengths, 0, sizeof u->old_lengths);
    w->window_pos = 0;
    w->window_flushed = 0;
}

void unpack_member(ArchiveWalk* w, uint8_t* window)
{
    Unpacker* u = &w->unpack;
    w->window = window;
    // Output mode needs the member's bytes to start the stream and to go
    // to an empty out_buffer of exactly the member's size, and nothing
    // decoded after it (its window is never built).
    const bool to_output = u->output_is_final && !u->continue_solid && w->member_wanted && w->out_buffer &&
                           !w->pieces && *w->out_size == 0 && w->unpacked_left == int64_t(w->out_capacity);
    unpack_init(w);
    if (!u->continue_solid && !to_output) {
        std::memset(window, 0, u->window_dirty);
        u->window_dirty = 0;
    }
    uint8_t* const into = to_output ? w->out_buffer : window;
    const LzLoop lz = lz_loop_for(to_output);
    refill_input(w, 1);
    if (!u->continue_solid)
        read_tables(w);
    // Every store into the window takes exactly its length off
    // unpacked_left, so the two together tell how far the stores reached.
    const int64_t start_left = w->unpacked_left;
    const uint32_t start_pos = w->window_pos;
    w->unpacked_left -= 1;
    while (w->unpacked_left >= 0) {
        if (u->in_addr > refill_at_step)
            refill_input(w, 0);
        if (int32_t(u->in_addr) > u->in_end + int32_t(kept_on_refill)) {
            u->input_overrun = 1;
            break;
        }
        if (!to_output && ((w->window_flushed - w->window_pos) & window_mask) < min_free_window &&
            w->window_flushed != w->window_pos)
            write_unpacked(w);
        if (u->audio_block)
            to_output ? decode_audio_step<true>(w, into) : decode_audio_step<false>(w, into);
        else
            (u->common_literal_share >= lz.guess_share ? lz.guessing : lz.plain)(w, into);
    }
    if (!u->input_overrun)
        read_last_tables(w);
    if (to_output) {
        // The window was not used: it keeps what it held, and window_dirty
        // stays true of it.
        *w->out_size = w->window_pos < w->out_capacity ? w->window_pos : w->out_capacity;
        w->window_pos = 0;
        w->window_flushed = 0;
        return;
    }
    write_unpacked(w);

    int64_t reached = int64_t(start_pos) + (start_left - 1 - w->unpacked_left);
    if (reached >= int64_t(window_size))
        u->window_dirty = window_size;
    else if (reached > int64_t(u->window_dirty))
        u->window_dirty = uint32_t(reached);
}
