#include "frame_wait.h"

#include <time.h>

#include <cstdint>

#include "timer.h"

namespace {

// One timer step, and the end of it that is polled: a sleep alone would end
// the frame late by the scheduler's slack, a poll alone keeps a core busy.
constexpr uint32_t step_ms = 34;
constexpr uint32_t poll_ms = 2;

}  // namespace

void wait_for_timer_step()
{
    while (timer_delta() == 0) {
        uint32_t elapsed = timer_now() - timer_mark_ticks();
        if (elapsed + poll_ms < step_ms) {
            timespec pause{0, long(step_ms - poll_ms - elapsed) * 1000000L};
            nanosleep(&pause, nullptr);
        }
    }
}
