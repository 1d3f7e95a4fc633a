// A private virtual X display for the tests that need a screen: Xvfb on a
// display number it picks itself, with a black root window and its screen
// readable as a file; plus running programs on it with a time limit.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct Xvfb {
    pid_t pid = -1;
    int number = -1;
    std::string fbdir;
    std::string display() const { return ":" + std::to_string(number); }
};

// False (with the reason) when Xvfb is missing or does not come up.
bool xvfb_start(Xvfb& x, std::string& reason);
void xvfb_stop(Xvfb& x);

// The screen as 0x00RRGGBB pixels; empty when it cannot be read.
std::vector<uint32_t> xvfb_screenshot(const Xvfb& x, int* width, int* height);

bool have_program(const char* name);

struct RunResult {
    bool finished = false;  // false: killed at the time limit
    int exit_code = -1;     // -1 when it died of a signal
    std::string out, err;
};

// Starts argv in dir with extra environment entries ("NAME=value", or "NAME=" to remove).
pid_t spawn(const std::vector<std::string>& argv, const std::string& dir, const std::vector<std::string>& env,
            const std::string& out_path, const std::string& err_path);
// Waits for pid up to seconds; kills it when the time is up.
RunResult wait_for(pid_t pid, double seconds, const std::string& out_path, const std::string& err_path);
RunResult run(const std::vector<std::string>& argv, const std::string& dir, const std::vector<std::string>& env,
              double seconds);

std::string read_text(const std::string& path);

// The monotonic clock in seconds.
double now_seconds();

// The program under test: $TAMBLIN_PROGRAM, else the one this build made.
std::string program();

// A real module that the module player loads, when the system has it.
inline const char module_source[] = "/usr/share/games/cuyo/sounds/cuyo.it";
