#include "debug_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "quarrypak.h"

char log_path[4096];
int log_enabled = 0;
uint32_t log_start_ticks = 0;

uint32_t tick_count()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

namespace {

// Guards log_path, log_enabled and the file's contents.
std::mutex log_lock;
std::once_flag log_once;

const char* explicit_log_path()
{
    const char* path = getenv("QUARRYPAK_LOG");
    return path && *path ? path : nullptr;
}

// mkdir -p for the directories above the file; existing ones are fine.
void make_parent_dirs(char* path)
{
    for (char* p = path + 1; *p; p++) {
        if (*p != '/')
            continue;
        *p = 0;
        if (mkdir(path, 0700) != 0 && errno != EEXIST) {
            *p = '/';
            return;
        }
        *p = '/';
    }
}

// O_NOFOLLOW: a link planted at the log's path must not redirect our writes.
FILE* open_log_file(const char* path, bool truncate)
{
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND);
    int fd = open(path, flags, 0600);
    if (fd < 0)
        return nullptr;
    // A log we create is private from the start. One that exists keeps its
    // mode unless it is plainly ours: a regular file of this user. The path
    // may name /dev/null, and a process running as root must not change that.
    struct stat st;
    if (truncate && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        (st.st_mode & 07777) != 0600)
        fchmod(fd, 0600);
    FILE* f = fdopen(fd, truncate ? "w" : "a");
    if (!f)
        close(fd);
    return f;
}

}  // namespace

void default_log_path(char* path, uint32_t size)
{
    path[0] = 0;
    const char* explicit_path = explicit_log_path();
    if (explicit_path) {
        snprintf(path, size, "%s", explicit_path);
        return;
    }
    const char* state = getenv("XDG_STATE_HOME");
    int n;
    if (state && *state) {
        n = snprintf(path, size, "%s/tamblin/debug_quarrypak.txt", state);
    } else {
        const char* home = getenv("HOME");
        if (!home || !*home)
            return;
        n = snprintf(path, size, "%s/.local/state/tamblin/debug_quarrypak.txt", home);
    }
    if (n < 0 || uint32_t(n) >= size) {
        path[0] = 0;
        return;
    }
    make_parent_dirs(path);
}

void debug_log_open(const char* path)
{
    std::lock_guard<std::mutex> hold(log_lock);
    log_start_ticks = tick_count();
    snprintf(log_path, sizeof log_path, "%s", path);
    if (!log_path[0])
        return;
    FILE* f = open_log_file(log_path, true);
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
    FILE* f = open_log_file(log_path, false);
    if (!f)
        return;
    fprintf(f, " %8u ms (line %u in %s):\n              - %s\n", tick_count() - log_start_ticks, line, file,
            message);
    fclose(f);
}

void open_log_once()
{
    std::call_once(log_once, [] {
        if (const char* path = explicit_log_path())
            debug_log_open(path);
    });
}

void quarrypak_set_log(const char* path)
{
    open_log_once();
    if (explicit_log_path())
        return;
    if (path) {
        debug_log_open(path);
        return;
    }
    std::lock_guard<std::mutex> hold(log_lock);
    log_enabled = 0;
    log_path[0] = 0;
}

void log_to_default_place()
{
    char path[4096];
    default_log_path(path, sizeof path);
    quarrypak_set_log(path[0] ? path : nullptr);
}
