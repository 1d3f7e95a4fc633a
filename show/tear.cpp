#include "tear.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "blit.h"
#include "show_random.h"

int32_t tear_offsets[tear_band_count];

void clear_tear()
{
    for (int32_t& e : tear_offsets)
        e = 0;
}

void scramble_tear()
{
    for (int32_t& e : tear_offsets)
        e = show_random() % 100 - 50;
}

namespace {

// A step of up to 9 x delta, kept within int32 so that a long stall of the
// main loop saturates the offset instead of overflowing it.
inline int32_t offset_step(int32_t e, int64_t step)
{
    int64_t v = static_cast<int64_t>(e) + step;
    if (v > std::numeric_limits<int32_t>::max())
        v = std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min())
        v = std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

}  // namespace

void relax_tear(int32_t delta)
{
    for (int32_t& e : tear_offsets) {
        // The second test sees the result of the first, so an overshoot from
        // negative to positive is pulled back with a fresh draw at once.
        if (e < 0)
            e = offset_step(e, static_cast<int64_t>(show_random() % 10) * delta);
        if (e > 0)
            e = offset_step(e, -static_cast<int64_t>(show_random() % 10) * delta);
    }
}

void draw_scanline_tear_rows(uint32_t* frame, int32_t top, int32_t bottom)
{
    top = std::max(top, 0);
    bottom = std::min(bottom, frame_height);
    for (int32_t y = top; y < bottom; y++) {
        const int32_t e = tear_offsets[y / 4];
        if (e >= 0 || e < -(frame_width - 1))
            continue;
        // Columns n..398 move to 0..398-n; column 399 is never copied and the
        // last n + 1 columns keep their values.
        const int32_t n = -e;
        uint32_t* row = frame + y * frame_width;
        std::memmove(row, row + n, static_cast<size_t>(frame_width - 1 - n) * sizeof(uint32_t));
    }
}

void draw_scanline_tear(uint32_t* frame)
{
    draw_scanline_tear_rows(frame, 0, frame_height);
}
