// Constant tables of the 2.0 compression method, shared by the decoder and
// the packer. A coded value is its slot's base plus an extra field of the
// listed width, read right after the slot symbol.
#pragma once
#include <cstdint>

// Alphabet sizes of an LZ block's three codes and of the code-length code.
constexpr uint32_t literal_symbols = 298;     // 256 literals, 256..269 controls, 270..297 lengths
constexpr uint32_t distance_symbols = 48;
constexpr uint32_t rep_length_symbols = 28;
constexpr uint32_t bitlen_symbols = 19;
constexpr uint32_t lz_table_size = literal_symbols + distance_symbols + rep_length_symbols;  // 374
constexpr uint32_t audio_symbols = 257;       // 256 deltas and the table change
constexpr uint32_t max_table_size = 4 * audio_symbols;  // 1028

constexpr uint32_t window_size = 0x100000;    // 1 MiB
constexpr uint32_t window_mask = window_size - 1;

inline constexpr uint8_t length_base[28] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20,
    24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224,
};
inline constexpr uint8_t length_bits[28] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
    2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5,
};

inline constexpr uint32_t dist_base[48] = {
    0, 1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48,
    64, 96, 128, 192, 256, 384, 512, 768, 1024, 1536, 2048, 3072,
    4096, 6144, 8192, 12288, 16384, 24576, 32768, 49152, 65536, 98304, 131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040,
};
inline constexpr uint8_t dist_bits[48] = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4,
    5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10,
    11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16,
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
};

inline constexpr uint8_t short_dist_base[8] = {0, 4, 8, 16, 32, 64, 128, 192};
inline constexpr uint8_t short_dist_bits[8] = {2, 2, 3, 4, 5, 6, 6, 6};
