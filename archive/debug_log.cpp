/*
 * Keeps the process-wide debug log. debug_log_open resets the start time, records the path and
 * writes a banner, and debug_log appends elapsed-time entries while logging is on. open_log_once
 * opens the log named by $QUARRYPAK_LOG on first use, and that variable, when set, overrides every
 * later quarrypak_set_log. log_path, log_enabled and log_start_ticks change only under log_lock.
 */
#include "debug_log.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "os_file.h"
#include "quarrypak.h"

char log_path[4096];
int log_enabled = 0;
uint32_t log_start_ticks = 0;

uint32_t tick_count()
{
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    // Truncated to 32 bits; the difference of two readings still comes out right across the wrap.
    return uint32_t(uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(since).count()));
}

namespace {

// Guards log_path, log_enabled and the file's contents.
std::mutex log_lock;
std::once_flag log_once;

// The path in $QUARRYPAK_LOG, empty when unset.
std::string explicit_log_path()
{
    return os_getenv("QUARRYPAK_LOG");
}

}  // namespace

void default_log_path(char* path, uint32_t size)
{
    path[0] = 0;
    std::string explicit_path = explicit_log_path();
    std::string chosen = !explicit_path.empty() ? explicit_path : os_default_log_path("debug_quarrypak.txt");
    // A path that does not fit with its terminator leaves the buffer empty rather than cut short.
    if (chosen.size() < size)
        std::memcpy(path, chosen.c_str(), chosen.size() + 1);
}

void debug_log_open(const char* path)
{
    std::lock_guard<std::mutex> hold(log_lock);
    log_start_ticks = tick_count();
    snprintf(log_path, sizeof log_path, "%s", path);
    if (!log_path[0])
        return;
    FILE* f = os_open_log(log_path, true);
    if (!f)
        return;
    log_enabled = 1;
    fputs("Debug log of Qentix's Vexmordine\n~^~~~~~~~~~~~~~~~~~~~~~~~~~~~~^~\n", f);
    fprintf(f, "(executable compiled on %s at %s)\n\n", __DATE__, __TIME__);
    fclose(f);
}

void debug_log(const char* message, const char* file, uint32_t line)
{
    std::lock_guard<std::mutex> hold(log_lock);
    if (!log_enabled)
        return;
    FILE* f = os_open_log(log_path, false);
    if (!f)
        return;
    // The unsigned subtraction survives the wrap: a start of 4294967000 and a reading of 296 give
    // 592 ms.
    fprintf(f, " %8u ms (line %u in %s):\n              - %s\n", tick_count() - log_start_ticks, line, file,
            message);
    fclose(f);
}

void open_log_once()
{
    // debug_log_open takes log_lock itself, so the lambda does not hold it.
    std::call_once(log_once, [] {
        std::string path = explicit_log_path();
        if (!path.empty())
            debug_log_open(path.c_str());
    });
}

void quarrypak_set_log(const char* path)
{
    open_log_once();
    // When $QUARRYPAK_LOG is set, the caller's choice is ignored.
    if (!explicit_log_path().empty())
        return;
    if (path) {
        debug_log_open(path);
        return;
    }
    std::lock_guard<std::mutex> hold(log_lock);
    // A null path turns logging off and forgets the path.
    log_enabled = 0;
    log_path[0] = 0;
}

void log_to_default_place()
{
    char path[4096];
    default_log_path(path, sizeof path);
    quarrypak_set_log(path[0] ? path : nullptr);
}
