#include "timer.h"

#include <time.h>

namespace {
uint32_t mark = 0;
}

uint32_t tick_count()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

void timer_reset()
{
    mark = tick_count();
}

void timer_mark()
{
    mark = tick_count();
}

int32_t timer_delta()
{
    return timer_steps(tick_count(), mark);
}

uint32_t timer_mark_ticks()
{
    return mark;
}
