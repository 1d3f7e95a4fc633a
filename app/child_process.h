// A helper program (ffmpeg) started by name from the PATH: its standard
// output goes nowhere, its standard error is this program's, and its
// standard input is either a pipe that this program writes or nothing.
// posix_spawnp on POSIX (child_process_posix.cpp), CreateProcessW with an
// anonymous pipe on Windows (child_process_win32.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ChildProcess {
    intptr_t process = -1;  // the process id, or its handle on Windows
    intptr_t input = -1;    // the write end of its input, or its handle
};

// args[0] is the program's name. False with the reason in error (no such
// program on the PATH among them).
bool child_start(const std::vector<std::string>& args, bool with_input, ChildProcess& child, std::string& error);
// Writes all of data to the child's input; false when it stopped reading.
bool child_write(ChildProcess& child, const void* data, size_t size);
// Closes the child's input, so that it sees the end of it.
void child_close_input(ChildProcess& child);
// Waits for the child to end; false with the reason unless it ended with
// exit status 0.
bool child_wait(ChildProcess& child, std::string& error);
// Ends a child whose work is not wanted any more and waits for it.
void child_stop(ChildProcess& child);
