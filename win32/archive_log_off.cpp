// Interim, for the Windows build only (win32/CMakeLists.txt): the archive
// library's debug log with logging off. archive/debug_log.cpp is POSIX
// (two-argument mkdir, O_NOFOLLOW, O_CLOEXEC, geteuid, fchmod) and gets its
// Windows form, under %LOCALAPPDATA%\tamblin\, in the archive library's own
// Windows port; until then extraction on Windows logs nothing.
// Same interface: archive/debug_log.h.
#include "debug_log.h"

#include <chrono>

char log_path[4096];
int log_enabled = 0;
uint32_t log_start_ticks = 0;

uint32_t tick_count()
{
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void default_log_path(char* path, uint32_t size)
{
    if (size > 0)
        path[0] = 0;
}

void debug_log_open(const char* /*path*/)
{
    log_start_ticks = tick_count();
    log_path[0] = 0;
    log_enabled = 0;
}

void debug_log(const char* /*message*/, const char* /*file*/, uint32_t /*line*/) {}

void open_log_once() {}

void log_to_default_place() {}

void quarrypak_set_log(const char* /*path*/) {}
