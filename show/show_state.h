// The show state: the variables of the show's script (timeline.h) that the
// frames depend on, besides the triangle field, the tear and the random
// source. Listed once, here: timeline.cpp defines and resets them from this
// list, timeline.h declares them, and the trace (app/trace.h) takes its
// column names and values from it.
//
// X(type, name, starting value, traced), in the order of the trace's columns;
// step counters use -1 for off, flags 0 for off.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#define TAMBLIN_SHOW_STATE(X)                                                                              \
    X(float, flash, 0.0f, true)          /* brightness of the triangle field, 0..1 */                      \
    X(int32_t, pic_select, -1, true)     /* img picture, 0..7 */                                           \
    X(int32_t, inst1_step, -1, true)     /* plim picture on notes of instrument 1, 0..5 */                 \
    X(int32_t, frame_step, -1, true)     /* step in frame_seq, 0..5 */                                     \
    X(int32_t, vid_step, -1, true)       /* step in vid_seq, 0..7 */                                       \
    X(int32_t, neo_step, -1, true)       /* step in neo_seq, 0..13 */                                      \
    X(int32_t, group_mode, 0, true)      /* 0 none, 1 jittered group, 2 opaque group2 */                   \
    X(int32_t, logo_on, 0, true)         /* logo layer when exactly 1 */                                   \
    X(int32_t, greetz_on, 0, true)       /* the greetings scroll */                                        \
    X(int32_t, greetz_y, 300, true)      /* top row of the greetings picture */                            \
    X(int32_t, tasty_on, 0, true)                                                                          \
    X(int32_t, doggy_on, 0, true)                                                                          \
    X(int32_t, sub_on, 0, true)          /* subtractive overlay */                                         \
    X(int32_t, frames_additive, 0, true) /* frame pictures added under the tear */                         \
    X(float, swell_phase, 0.0f, false)   /* radians, phase of the triangle swell */

#define TAMBLIN_SHOW_STATE_DECLARE(type, name, start, traced) extern type name;
TAMBLIN_SHOW_STATE(TAMBLIN_SHOW_STATE_DECLARE)
#undef TAMBLIN_SHOW_STATE_DECLARE

// How many of them the trace writes.
constexpr size_t show_state_traced_count = 0
#define TAMBLIN_SHOW_STATE_COUNT(type, name, start, traced) +(traced ? 1 : 0)
    TAMBLIN_SHOW_STATE(TAMBLIN_SHOW_STATE_COUNT)
#undef TAMBLIN_SHOW_STATE_COUNT
    ;

// The names of the traced ones, in order.
extern const std::array<const char*, show_state_traced_count> show_state_traced_names;

// The values of the traced ones, in order; the caller holds the show lock
// when a note may arrive.
void read_show_state(double values[show_state_traced_count]);

// Puts the state back to its starting values, for a second run in one
// process (not the field, the tear or the random source).
void reset_show_state();
