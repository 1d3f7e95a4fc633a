// show_random: the show's one pseudo-random source (set-up, sync handlers,
// timeline, composer). state = state * 214013 + 2531011, starting at 1, never
// reseeded; each draw returns bits 16..30 of the new state (0..32767).
#pragma once
#include <cstdint>

extern uint32_t show_random_state;

inline int32_t show_random()
{
    show_random_state = show_random_state * 214013u + 2531011u;
    return static_cast<int32_t>((show_random_state >> 16) & 0x7FFF);
}
