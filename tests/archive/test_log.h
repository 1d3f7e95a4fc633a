// Shared by the archive tests: every test process logs to a file of its own
// (QUARRYPAK_LOG is set before the library's first call), and tests read
// back what a call appended.
#pragma once
#include <string>

// The log file of this test process.
const std::string& test_log_path();
// The whole log as text.
std::string read_test_log();
// Runs f and returns what it appended to the log.
template <class F>
std::string log_of(F&& f)
{
    size_t before = read_test_log().size();
    f();
    std::string after = read_test_log();
    return after.size() >= before ? after.substr(before) : after;
}

// Path of a fixture archive, empty when the fixtures are absent.
std::string fixture_path(const char* name);
