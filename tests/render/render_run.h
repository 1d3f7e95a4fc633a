// Running the program in a working folder of its own, and reading what a
// render leaves behind: the trace, the module's own account of its rows.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A fresh temporary folder (removed at exit) that holds the generated
// stupid.it and kwelm, or only what `files` names of them.
std::string make_show_folder(const std::vector<std::string>& files = {"stupid.it", "kwelm"});

struct RunResult {
    int exit_code;
    std::string error_output;
};
// Runs build/tamblin with args (already quoted for the shell) in folder, with
// env_prefix ("NAME=value ...") in front; standard error is captured.
RunResult run_tamblin(const std::string& folder, const std::string& args, const std::string& env_prefix = "");

struct TraceFrame {
    uint32_t index, ms, position;
    int32_t delta;
    double flash;         // the first show-state column
    size_t syncs_before;  // sync lines before this frame line
};
struct TraceSync {
    uint32_t ms, instrument;
};
struct Trace {
    std::vector<TraceFrame> frames;
    std::vector<TraceSync> syncs;
};
// False when the file is missing or a line is not as the trace writes it.
bool read_trace(const std::string& path, Trace& trace);
