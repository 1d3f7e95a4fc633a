/*
 * Reads a millisecond monotonic clock and keeps one mark, from which timer_delta counts whole
 * steps. timer_reset and timer_mark both set the mark to now.
 */
#include "timer.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

namespace {
uint32_t mark = 0;
}

uint32_t timer_now()
{
#ifdef _WIN32
    // The performance counter: GetTickCount steps by 15.6 ms (16 under Wine).
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    // Whole seconds and remainder are scaled apart, so multiplying a large counter by 1000 cannot
    // overflow.
    uint64_t whole = uint64_t(count.QuadPart / frequency.QuadPart);
    uint64_t part = uint64_t(count.QuadPart % frequency.QuadPart);
    return static_cast<uint32_t>(whole * 1000u + part * 1000u / uint64_t(frequency.QuadPart));
#else
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
#endif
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
