// Helpers shared by the show tests: an independent copy of the show's random
// sequence, pictures with random pixels, a frame with guard words around it,
// and the row kernel sets to run the reference tests against.
#pragma once
#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

#include "blit.h"
#include "image.h"
#include "pixel_rows.h"

// The show's generator, kept apart from the one under test.
struct ShowDraws {
    uint32_t state = 1;
    int32_t next()
    {
        state = state * 214013u + 2531011u;
        return static_cast<int32_t>((state >> 16) & 0x7FFF);
    }
    void skip(int n)
    {
        for (int i = 0; i < n; i++)
            next();
    }
};

// A state whose next draws, taken mod `mod`, are the given values.
inline uint32_t state_for_draws(std::initializer_list<int32_t> wanted, int32_t mod)
{
    for (uint32_t s = 0;; s++) {
        ShowDraws d{s};
        bool ok = true;
        for (int32_t w : wanted)
            ok = ok && d.next() % mod == w;
        if (ok)
            return s;
    }
}

struct OwnedImage {
    std::vector<uint32_t> pixels;
    Image image;
    OwnedImage(int32_t w, int32_t h, uint32_t seed)
        : pixels(static_cast<size_t>(w) * h)
    {
        std::mt19937 gen(seed);
        for (uint32_t& p : pixels)
            p = gen();
        image.width = w;
        image.height = h;
        image.pixels = pixels.data();
    }
    OwnedImage(int32_t w, int32_t h, uint32_t seed, bool opaque) : OwnedImage(w, h, seed)
    {
        if (opaque)
            for (uint32_t& p : pixels)
                p |= 0xFF000000u;
    }
};

// 400 by 300 frame with guard words on both sides that no drawing may touch.
struct GuardedFrame {
    static constexpr size_t guard = 4096;
    static constexpr uint32_t guard_value = 0xDEADBEEFu;
    std::vector<uint32_t> words;
    GuardedFrame() : words(guard * 2 + frame_width * frame_height, guard_value)
    {
        std::fill(pixels(), pixels() + frame_width * frame_height, 0u);
    }
    uint32_t* pixels() { return words.data() + guard; }
    uint32_t& at(int32_t x, int32_t y) { return pixels()[y * frame_width + x]; }
    void randomise(uint32_t seed)
    {
        std::mt19937 gen(seed);
        for (int32_t i = 0; i < frame_width * frame_height; i++)
            pixels()[i] = gen();
    }
    bool guards_intact() const
    {
        for (size_t i = 0; i < guard; i++)
            if (words[i] != guard_value || words[words.size() - 1 - i] != guard_value)
                return false;
        return true;
    }
    std::vector<uint32_t> copy() { return {pixels(), pixels() + frame_width * frame_height}; }
};

inline std::vector<const PixelRows*> all_pixel_rows()
{
    std::vector<const PixelRows*> sets{&pixel_rows_scalar};
#if TAMBLIN_HAVE_SSE2
    sets.push_back(&pixel_rows_sse2);
#endif
    return sets;
}

inline uint32_t lane(uint32_t v, int i)
{
    return (v >> (8 * i)) & 0xFF;
}

// Test names show the path's name rather than an address.
inline void PrintTo(const PixelRows* rows, std::ostream* out)
{
    *out << rows->name;
}
