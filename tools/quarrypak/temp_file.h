// A member's bytes on their way out: written as they are decoded into a
// temporary file, which becomes the real file (or is copied out) only once
// the member came out whole with the right CRC-32, and is removed otherwise.
#pragma once
#include <cstdint>
#include <string>

#include "tool_os.h"

struct TempFile {
    Folder dir = -1;   // the folder `name` is relative to (current_folder for a path)
    std::string name;  // empty for a spool, which has no name
    int fd = -1;
    int error = 0;     // errno of the first write that failed
};

// A new file in dir named prefix + ".quarrypak-PID-N.part", removed if a
// signal ends the tool. False with errno set when none could be made.
bool temp_create(TempFile* t, Folder dir, const std::string& prefix);
// An unlinked file in $TMPDIR (or /tmp; on Windows %TEMP%): nothing is left of it whatever
// happens to the tool.
bool temp_create_spool(TempFile* t);
// Appends the bytes; false (and t->error set) once a write has failed.
bool temp_write(TempFile* t, const uint8_t* data, uint32_t size);
// Closes the file; false (t->error set) when that or an earlier write failed.
bool temp_close(TempFile* t);
// Closes and removes the file.
void temp_discard(TempFile* t);
// The file was renamed into its place: a signal no longer removes it.
void temp_kept(TempFile* t);
// Writes the spool's bytes, from its start, to the descriptor out. False with
// errno set when reading or writing failed.
bool temp_copy_out(TempFile* t, int out);
