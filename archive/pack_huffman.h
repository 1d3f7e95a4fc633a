// Prefix codes for the packer: code lengths limited to 15 bits, the
// canonical codes the decoder rebuilds from them, and the transmission of a
// block's lengths through the 19-symbol code-length code (runs 16, 17, 18,
// optionally as a delta against the previous block's lengths).
#pragma once
#include <cstdint>
#include "pack_bits.h"

constexpr uint32_t max_code_length = 15;

// lengths[i] = 0 for freq[i] = 0; a lone used symbol gets length 1.
void build_code_lengths(const uint32_t* freq, uint32_t count, uint32_t max_len, uint8_t* lengths);

// Canonical codes: shorter codes first, equal lengths in symbol order.
void build_codes(const uint8_t* lengths, uint32_t count, uint16_t* codes);

// What the decoder remembers of the last table it read: all 1028 lengths
// (entries past the table's size are 0) and that table's size (0: none yet).
struct TableMemory {
    uint8_t old_lengths[1028];
    uint32_t old_size;
};

// A block header and its tables. audio_channels 0 means an LZ block.
// Returns the number of bits written; memory takes the new lengths as the
// decoder will.
uint64_t write_block_tables(BitWriter* out, TableMemory* memory, uint32_t audio_channels,
                            const uint8_t* lengths, uint32_t size);
// What write_block_tables would write, in bits.
uint64_t block_table_bits(const TableMemory& memory, uint32_t audio_channels, const uint8_t* lengths,
                          uint32_t size);
