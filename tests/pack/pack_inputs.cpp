/*
 * Builds the packer's test inputs. Each generator seeds its own mt19937, so the same size and seed
 * always give the same bytes, and no state is shared between calls. The kinds are uniform noise,
 * word-like text, fixed 12-byte records, a repeated pattern with rare changes, and 16-bit PCM.
 * some_bytes picks one of these by number.
 */
#include "pack_inputs.h"

#include <cmath>
#include <numbers>
#include <random>
#include <string>

std::vector<uint8_t> random_bytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = uint8_t(rng());
    return v;
}

std::vector<uint8_t> text_bytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<std::string> words;
    for (int i = 0; i < 500; i++) {
        std::string w;
        for (int k = 0, len = 1 + int(rng() % 9); k < len; k++)
            w += char('a' + rng() % 26);
        words.push_back(w);
    }
    std::vector<uint8_t> v;
    // Whole words can overshoot n by up to 9 letters plus a separator, so 16 spare bytes cover it
    // and the resize below trims to exactly n.
    v.reserve(n + 16);
    while (v.size() < n) {
        // Taking the smaller of two draws favours low indices, so some words recur far more often
        // than others.
        const std::string& w = words[std::min(rng() % 500, rng() % 500)];
        v.insert(v.end(), w.begin(), w.end());
        v.push_back(rng() % 12 == 0 ? '\n' : ' ');
    }
    v.resize(n);
    return v;
}

std::vector<uint8_t> binary_bytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v;
    uint32_t id = rng() % 1000;
    float x = 0;
    while (v.size() < n) {
        id += 1 + rng() % 3;
        // Each step moves x by between -100/64 and 99/64.
        x += float(int(rng() % 200) - 100) / 64.0f;
        uint8_t rec[12];
        for (int k = 0; k < 4; k++)
            rec[k] = uint8_t(id >> (8 * k));
        uint32_t bits;
        static_assert(sizeof bits == sizeof x);
        // Each record is the id's four bytes low first, the float's bit pattern low byte first,
        // then one byte of 0..3 and three zeros.
        __builtin_memcpy(&bits, &x, 4);
        for (int k = 0; k < 4; k++)
            rec[4 + k] = uint8_t(bits >> (8 * k));
        for (int k = 0; k < 4; k++)
            rec[8 + k] = uint8_t(k == 0 ? rng() % 4 : 0);
        v.insert(v.end(), rec, rec + 12);
    }
    v.resize(n);
    return v;
}

std::vector<uint8_t> repetitive_bytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> pattern(1 + rng() % 40);
    for (auto& b : pattern)
        b = uint8_t(rng() % 4);
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++) {
        // About one byte in 5000, a pattern byte is replaced by any value, not just 0..3.
        if (rng() % 5000 == 0)
            pattern[rng() % pattern.size()] = uint8_t(rng());
        v[i] = pattern[i % pattern.size()];
    }
    return v;
}

std::vector<uint8_t> pcm_bytes(size_t frames, int channels, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v;
    v.reserve(frames * channels * 2);
    for (size_t f = 0; f < frames; f++)
        for (int c = 0; c < channels; c++) {
            double t = double(f) / 22050.0;
            // Peaks stay within 9000+4000+200 = 13200, inside int16 range.
            double s = 9000 * std::sin(2 * std::numbers::pi * (220 + 110 * c) * t) + 4000 * std::sin(2 * std::numbers::pi * 1375 * t) +
                       double(int(rng() % 401) - 200);
            int16_t x = int16_t(std::lround(s));
            v.push_back(uint8_t(x));
            v.push_back(uint8_t(uint16_t(x) >> 8));
        }
    return v;
}

std::vector<uint8_t> some_bytes(int kind, size_t n, uint32_t seed)
{
    // A negative kind leaves a negative remainder and falls to the PCM default.
    switch (kind % 5) {
    case 0: return random_bytes(n, seed);
    case 1: return text_bytes(n, seed);
    case 2: return binary_bytes(n, seed);
    case 3: return repetitive_bytes(n, seed);
    default: {
        // Mono frames give 2*(n/2+1) bytes, at least n; for example n=7 gives 4 frames and 8
        // bytes, cut to 7.
        auto v = pcm_bytes(n / 2 + 1, 1, seed);
        v.resize(n);
        return v;
    }
    }
}
