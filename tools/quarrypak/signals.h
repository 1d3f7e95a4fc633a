// What the tool does on signals (on Windows: Ctrl-C, Ctrl-Break and closing
// the console, signals_win32.cpp). A file that is being written under a
// temporary name, and an archive being packed, are removed when SIGINT,
// SIGTERM or SIGHUP ends the tool,
// which then dies of that signal as if it had never caught it; SIGXFSZ is
// ignored, so that a write beyond the file size limit fails with EFBIG and is
// reported like any other failed write.
#pragma once
#include "tool_os.h"

void set_up_signals();

// The temporary file `name` in the folder `dir` (or current_folder with a
// path) is removed if a signal ends the tool before forget_temp_file().
// One file at a time; a name too long to keep is not registered.
void remember_temp_file(Folder dir, const char* name);
void forget_temp_file();

// Between these two, SIGINT, SIGTERM and SIGHUP wait, for a step a signal
// must not cut in two (a file made but not yet registered). A signal that
// came meanwhile ends the tool in release_signals(). Not nested.
void hold_signals();
void release_signals();
