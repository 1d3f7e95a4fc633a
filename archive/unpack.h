// The decoder of the 2.0 compression method. Packed bytes come in through
// read_packed into in_buf and are read as a most-significant-bit-first
// stream of prefix codes; the member is rebuilt in a 1 MiB circular window
// and leaves it through write_unpacked (or, for a member decoded straight
// into the caller's buffer, is written there). The data is a run of blocks,
// each starting with its code tables: LZ blocks (literals and matches) or
// audio blocks (predicted bytes, see audio.h). The decoder's state is the
// Unpacker inside the call's ArchiveWalk.
#pragma once
#include <cstdint>

#include "audio.h"
#include "unpack_tables.h"

struct ArchiveWalk;

constexpr uint32_t in_buf_size = 8192;
// in_buf's bytes past in_buf_size hold no data and stay zero: a peek loads
// 32 bits at once but only ever uses the first 24 of them, and the 64-bit
// loads of the LZ loop and of read_tables may start a few bytes before the
// end (see unpack_codes.h and unpack_lz.cpp).
constexpr uint32_t in_buf_spare = 16;
// A decode table also keeps a direct look-up of every code of up to
// quick_bits bits, indexed by the next quick_bits bits of the stream (but
// for the literal and distance tables, which have fast entries instead).
constexpr uint32_t quick_bits = 10;

struct DecodeTable {
    uint32_t symbol_count;
    uint32_t limit[16];
    uint32_t first[16];
    uint32_t symbols[literal_symbols];
    uint16_t quick[1u << quick_bits];  // code length << 9 | symbol, 0 for longer codes
};

struct Unpacker {
    uint8_t in_buf[in_buf_size + in_buf_spare];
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
    uint32_t channels;
    uint32_t cur_channel;
    uint8_t old_lengths[max_table_size];
    AudioChannel audio_channels[4];
    int32_t channel_delta;

    DecodeTable literal_table;
    DecodeTable distance_table;
    DecodeTable rep_length_table;
    DecodeTable bitlen_table;
    DecodeTable audio_tables[4];
    // What the codes of up to quick_bits bits of the literal and distance
    // tables stand for, as the LZ loop reads them (see unpack_codes.h).
    uint32_t literal_fast[1u << quick_bits];
    uint32_t distance_fast[1u << quick_bits];
    // The code length (1..quick_bits) whose literal codes fill the most of
    // the block's code space, and that share in units of 2^-15 (about the
    // share of the block's codes that are literals of that length); 0 and 0
    // for a block without literal codes of up to quick_bits bits. Where the
    // share is high, the LZ loop guesses that each literal's code is that
    // long (see unpack_lz.cpp).
    uint32_t common_literal_bits;
    uint32_t common_literal_share;

    // Every window byte at or past window_dirty is zero, so clearing the
    // window for a new member only needs to clear below it. Whoever hands a
    // window to unpack_member sets it: 0 for a zeroed window, window_size
    // otherwise.
    uint32_t window_dirty;

    // Set by the walk: 1 when this member carries on the decoder state of
    // the member before it (a solid member that is not the first one
    // decoded).
    int continue_solid;

    // Set by the walk: 1 when no member is decoded after this one in the
    // same walk. A member that starts a stream and goes to out_buffer is
    // then decoded straight into it, without the window.
    int output_is_final;
};

// The starting values of a new decoder (the rest of it zero).
void unpacker_start(Unpacker* u);

void unpack_member(ArchiveWalk* w, uint8_t* window);
void unpack_init(ArchiveWalk* w);
void refill_input(ArchiveWalk* w, int first);
uint32_t peek_bits(const Unpacker* u);
void skip_bits(Unpacker* u, uint32_t n);
uint32_t get_bits(Unpacker* u, uint32_t n);
void read_tables(ArchiveWalk* w);
void read_last_tables(ArchiveWalk* w);
void make_decode_table(const uint8_t* lengths, DecodeTable* table, uint32_t count);
uint32_t decode_symbol(Unpacker* u, const DecodeTable* table);

// The LZ steps (unpack_lz.cpp): decode until the caller has something to
// do, into the window, or in output mode into `into`, out_buffer. The copy
// of the loop for this processor (or the portable one, see below): `plain`,
// and `guessing` for blocks whose common_literal_share is at least
// guess_share. Either ends its steps at a block for the other.
using LzSteps = void (*)(ArchiveWalk* w, uint8_t* into);
struct LzLoop {
    LzSteps plain;
    LzSteps guessing;
    uint32_t guess_share;
};
LzLoop lz_loop_for(bool to_output);

// For tests and benchmarks: 1 makes every later member take the portable LZ
// loop on every processor (the loop for the processor at hand must give the
// same bytes); 0 goes back to the loop chosen for the processor.
void unpack_force_portable_loop(int on);
