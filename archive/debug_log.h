// The library's debug log: one timestamped two-line entry per step and per
// fault of an extraction, appended to a plain text file that is opened and
// closed for every entry, so it is complete even if the process dies.
// A log that cannot be created means logging is off, silently. The log is
// process-wide: one lock keeps entries of concurrent calls whole and in the
// order they were written.
#pragma once
#include <cstdint>

extern char log_path[4096];
extern int log_enabled;
extern uint32_t log_start_ticks;

// Milliseconds of the monotonic clock, wrapping at 2^32.
uint32_t tick_count();

// The place the show and its tools log to: $QUARRYPAK_LOG when set, else
// $XDG_STATE_HOME/tamblin/debug_quarrypak.txt (default
// ~/.local/state/tamblin/; on Windows %LOCALAPPDATA%\tamblin\), creating
// the directories. Empty text when no place can be found.
void default_log_path(char* path, uint32_t size);
// Points the log at default_log_path (off when there is none): the show and
// its tools log there; other programs choose with quarrypak_set_log.
void log_to_default_place();

// Made by every call of the library before its first entry: the first one
// in the process opens the log at $QUARRYPAK_LOG when that is set.
void open_log_once();

// Creates (or empties) the log and writes its banner. A new log, or an
// existing regular file of the effective user, gets mode 0600; anything else
// (/dev/null, another user's file) keeps its mode. A symbolic link at the
// path (on Windows any reparse point) is not followed.
void debug_log_open(const char* path);
void debug_log(const char* message, const char* file, uint32_t line);

#define QP_LOG(message) debug_log((message), "quarrypak", __LINE__)
