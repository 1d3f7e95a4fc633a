// The decoder of the 2.0 compression method. Packed bytes come in through
// read_packed into in_buf and are read as a most-significant-bit-first
// stream of prefix codes; the member is rebuilt in a 1 MiB circular window
// and leaves it through write_unpacked. The data is a run of blocks, each
// starting with its code tables: LZ blocks (literals and matches) or audio
// blocks (predicted bytes, see audio.h).
#pragma once
#include <cstdint>

#include "unpack_tables.h"

constexpr uint32_t in_buf_size = 8192;
// A decode table also keeps a direct look-up of every code of up to
// quick_bits bits, indexed by the next quick_bits bits of the stream.
constexpr uint32_t quick_bits = 10;

struct DecodeTable {
    uint32_t symbol_count;
    uint32_t limit[16];
    uint32_t first[16];
    uint32_t symbols[literal_symbols];
    uint16_t quick[1u << quick_bits];  // code length << 9 | symbol, 0 for longer codes
};

// The 8 bytes past in_buf_size hold no data and stay zero: a peek loads 32
// bits at once but only ever uses the first 24 of them, and the LZ loop's
// 64-bit loads may start a few bytes before the end (see unpack.cpp).
extern uint8_t in_buf[in_buf_size + 8];
extern uint32_t in_addr;
extern uint32_t in_bit;
extern int32_t read_top;
extern int32_t in_end;
extern int input_overrun;

extern uint32_t old_dist[4];
extern uint32_t old_dist_ptr;
extern uint32_t last_dist;
extern uint32_t last_length;

extern int audio_block;
extern uint32_t channels;
extern uint32_t cur_channel;
extern uint8_t old_lengths[max_table_size];

extern DecodeTable literal_table;
extern DecodeTable distance_table;
extern DecodeTable rep_length_table;
extern DecodeTable bitlen_table;
extern DecodeTable audio_tables[4];

// Every window byte at or past window_dirty is zero, so clearing the window
// for a new member only needs to clear below it. Whoever hands a window to
// unpack_member sets it: 0 for a zeroed window, window_size otherwise.
extern uint32_t window_dirty;

// Set by the walk: 1 when this member carries on the decoder state of the
// member before it (a solid member that is not the first one decoded).
extern int continue_solid;

// Set by the walk: 1 when no member is decoded after this one in the same
// walk. A member that starts a stream and goes to out_buffer is then
// decoded straight into it, without the window.
extern int output_is_final;

// 1 makes unpack_member take the portable LZ loop on every processor (for
// tests: the loop for the processor at hand must give the same bytes).
extern int lz_portable_only;

void unpack_member(uint8_t* window);
void unpack_init();
void refill_input(int first);
uint32_t peek_bits();
void skip_bits(uint32_t n);
void read_tables();
void read_last_tables();
void make_decode_table(const uint8_t* lengths, DecodeTable* table, uint32_t count);
uint32_t decode_symbol(const DecodeTable* table);
