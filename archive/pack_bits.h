// Bit writer for the packed stream: fields go out most significant bit
// first, the order in which the decoder peeks 16 bits at a time.
#pragma once
#include <cstdint>
#include <vector>

struct BitWriter {
    std::vector<uint8_t> bytes;
    uint64_t acc = 0;      // pending bits, the oldest highest
    uint32_t pending = 0;  // number of pending bits, always below 32 between calls

    // n is 0..25; bits of value above n are ignored. Whole 32-bit words
    // leave the accumulator at once, so most calls only shift and add.
    void put(uint32_t value, uint32_t n)
    {
        acc = (acc << n) | (value & ((1u << n) - 1u));
        pending += n;
        if (pending >= 32) {
            pending -= 32;
            const uint32_t word = uint32_t(acc >> pending);
            const uint8_t b[4] = {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
            bytes.insert(bytes.end(), b, b + 4);
            acc &= (uint64_t(1) << pending) - 1;
        }
    }

    // Writes the pending bits, the last byte padded with zero bits.
    void flush()
    {
        if (pending % 8)
            put(0, 8 - pending % 8);
        while (pending) {
            pending -= 8;
            bytes.push_back(uint8_t(acc >> pending));
        }
        acc = 0;
    }

    uint64_t bit_count() const { return uint64_t(bytes.size()) * 8 + pending; }
};
