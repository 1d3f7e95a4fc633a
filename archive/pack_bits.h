// Bit writer for the packed stream: fields go out most significant bit
// first, the order in which the decoder peeks 16 bits at a time.
#pragma once
#include <cstdint>
#include <vector>

struct BitWriter {
    std::vector<uint8_t> bytes;
    uint64_t acc = 0;    // pending bits, the oldest highest
    uint32_t pending = 0;  // number of pending bits, always below 8 between calls

    // n is 0..25; bits of value above n are ignored.
    void put(uint32_t value, uint32_t n)
    {
        acc = (acc << n) | (value & ((1u << n) - 1u) & 0x1FFFFFFu);
        pending += n;
        while (pending >= 8) {
            pending -= 8;
            bytes.push_back(uint8_t(acc >> pending));
        }
        acc &= (uint64_t(1) << pending) - 1;
    }

    // Pads the last byte with zero bits.
    void flush()
    {
        if (pending)
            put(0, 8 - pending);
    }

    uint64_t bit_count() const { return uint64_t(bytes.size()) * 8 + pending; }
};
