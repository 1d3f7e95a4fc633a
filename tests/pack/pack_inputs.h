// Inputs for the packer's round trips, all generated from a seed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

std::vector<uint8_t> random_bytes(size_t n, uint32_t seed);
std::vector<uint8_t> text_bytes(size_t n, uint32_t seed);
// Records of little-endian integers and floats with slowly changing fields.
std::vector<uint8_t> binary_bytes(size_t n, uint32_t seed);
// A short random pattern repeated, with rare changes.
std::vector<uint8_t> repetitive_bytes(size_t n, uint32_t seed);
// 16-bit PCM: a few sines plus noise, interleaved over channels.
std::vector<uint8_t> pcm_bytes(size_t frames, int channels, uint32_t seed);
// One of the kinds above by number (0..4), for randomised cases.
std::vector<uint8_t> some_bytes(int kind, size_t n, uint32_t seed);
