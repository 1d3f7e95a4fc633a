/*
 * Runs the live show's frame turns on the calling thread, waiting for the frame timer between each
 * turn's start and finish; an error tears the display down and is reported before the show ends as
 * usual.
 */
#include "frame_loop.h"

#include "frame_wait.h"
#include "timer.h"

uint32_t run_frame_loop(DisplayObjects& display)
{
    FrameLoopState loop;
    while (frame_turn_start(display, loop)) {
        wait_for_timer_step();
        frame_turn_finish(loop, timer_delta());
    }
    return loop.index;
}

void play_show_blocking()
{
    DisplayObjects display;
    if (!live_show_start(display))
        return;
    try {
        run_frame_loop(display);
    } catch (const ptc::DynamicError& error) {
        tear_down_display(display);
        display_report(error);
    }
    live_show_end(display);
}
