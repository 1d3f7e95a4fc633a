/*
 * Runs one frame turn around the driver's wait. frame_turn_start checks for the end, then composes
 * and presents; frame_turn_finish advances the timeline and writes the trace line. Drawing,
 * advancing and reading the traced state each hold the show's lock, while the song position is
 * read outside it.
 */
#include "frame_turn.h"

#include "composer.h"
#include "entry.h"
#include "music.h"
#include "show_lock.h"
#include "show_state.h"
#include "timeline.h"
#include "timer.h"
#include "trace.h"

bool frame_turn_start(DisplayObjects& display, FrameLoopState& loop)
{
    // A pending key (or a closed window) ends the show; it is never consumed.
    if (console_key(display.console))
        return false;
    if (loop.position >= show_end_position)
        return false;
    loop.turn = FrameTurn{};
    uint32_t* frame = surface_lock(display.surface);
    compose_turn(frame, loop.turn);
    surface_unlock(display.surface);
    present(display);
    return true;
}

void frame_turn_finish(FrameLoopState& loop, int32_t delta)
{
    advance_turn(loop.turn, delta);
    loop.position = loop.turn.position;
    if (trace_active()) {
        // Copied under the lock so that all traced values come from one moment of the show.
        double state[show_state_traced_count];
        show_lock();
        read_show_state(state);
        show_unlock();
        trace_frame(loop.index, loop.turn.mark, loop.turn.position, loop.turn.delta, state);
    }
    // Counted after the trace line, so the first frame is traced as index 0.
    loop.index++;
}

void compose_turn(uint32_t* frame, FrameTurn& turn)
{
    timer_mark();
    turn.mark = timer_mark_ticks();
    show_lock();
    compose_frame(frame);
    show_unlock();
}

void advance_turn(FrameTurn& turn, int32_t delta)
{
    turn.delta = delta;
    show_lock();
    timeline_update(delta);
    show_unlock();
    turn.position = song_position(BASS_ChannelGetPosition(music_handle));
}
