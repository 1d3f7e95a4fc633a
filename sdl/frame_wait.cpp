#include "frame_wait.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

#include <cstdint>

#include "timer.h"

namespace {

// One timer step, and the end of it that is polled: a sleep alone would end
// the frame late by the scheduler's slack, a poll alone keeps a core busy.
constexpr uint32_t step_ms = 34;
constexpr uint32_t poll_ms = 2;

// Windows ends a Sleep on a tick of the system timer: every 15.6 ms by
// default, every millisecond while SDL2 holds the timer resolution raised
// (from its start to SDL_Quit, so through every live show).
void sleep_ms(uint32_t ms)
{
#ifdef _WIN32
    Sleep(ms);
#else
    timespec pause{0, long(ms) * 1000000L};
    nanosleep(&pause, nullptr);
#endif
}

}  // namespace

void wait_for_timer_step()
{
    while (timer_delta() == 0) {
        uint32_t elapsed = timer_now() - timer_mark_ticks();
        if (elapsed + poll_ms < step_ms)
            sleep_ms(step_ms - poll_ms - elapsed);
    }
}
