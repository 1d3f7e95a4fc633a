#include "timer.h"

#include <time.h>

namespace {
uint32_t mark = 0;
}

uint32_t timer_now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

void timer_reset()
{
    mark = timer_now();
}

void timer_mark()
{
    mark = timer_now();
}

int32_t timer_delta()
{
    return timer_steps(timer_now(), mark);
}

uint32_t timer_mark_ticks()
{
    return mark;
}
