// The --trace file: one tab-separated line per frame and per music sync, for
// tests and for tuning a show. The first line, starting with '#', names the
// columns. Frame lines: "frame", index, ms since the music started (at the
// frame's mark), song position read at the end of the turn, the delta handed
// to timeline_update, then the show state (the traced variables of
// show_state.h, by name). Sync lines: "sync", ms, instrument.
// Frame lines come from the main thread and sync lines from the music thread.
#pragma once
#include <cstdint>

#include "show_state.h"

bool trace_open(const char* path);
bool trace_active();
// Milliseconds are counted from this tick count on.
void trace_set_origin(uint32_t ticks);
void trace_frame(uint32_t index, uint32_t mark_ticks, uint32_t position, int32_t delta,
                 const double state[show_state_traced_count]);
void trace_sync(uint32_t ticks, uint32_t instrument);
void trace_close();
