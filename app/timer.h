// The frame timer: a millisecond mark on the monotonic clock and the number of
// whole timer steps (about 1/30 s) since it. 33 ms make 0 steps, 34 ms make 1,
// 67 ms make 2; a wrap of the 32-bit millisecond count is harmless.
#pragma once
#include <cstdint>

// Milliseconds of the monotonic clock, cut to 32 bits (wraps after 49.7 days).
uint32_t timer_now();

void timer_reset();
void timer_mark();
int32_t timer_delta();
uint32_t timer_mark_ticks();

// The step count for a tick count and a mark, in unsigned 32-bit arithmetic.
inline int32_t timer_steps(uint32_t now, uint32_t mark)
{
    return static_cast<int32_t>(static_cast<double>(now - mark) * 0.0300000003);
}
