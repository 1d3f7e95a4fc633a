// os_file.h on POSIX systems.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "os_file.h"

FILE* os_fopen(const char* path, const char* mode)
{
    return fopen(path, mode);
}

bool os_fseek(FILE* f, int64_t offset, int whence)
{
    return fseeko(f, off_t(offset), whence) == 0;
}

int64_t os_ftell(FILE* f)
{
    return int64_t(ftello(f));
}

int os_create_unique(std::string* path)
{
    std::string tmp = *path + ".XXXXXX";
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        path->assign(name.data());
    return fd;
}

int64_t os_write_some(int fd, const uint8_t* p, size_t n)
{
    for (;;) {
        ssize_t w = ::write(fd, p, n);
        if (w >= 0 || errno != EINTR)
            return w;
    }
}

int64_t os_read_some(int fd, uint8_t* p, size_t n)
{
    for (;;) {
        ssize_t r = ::read(fd, p, n);
        if (r >= 0 || errno != EINTR)
            return r;
    }
}

bool os_write_at(int fd, const uint8_t* p, size_t n, uint64_t at)
{
    return pwrite(fd, p, n, off_t(at)) == ssize_t(n);
}

bool os_truncate_at(int fd, uint64_t size)
{
    return ftruncate(fd, off_t(size)) == 0 && os_seek_fd(fd, size);
}

bool os_seek_fd(int fd, uint64_t at)
{
    return lseek(fd, off_t(at), SEEK_SET) >= 0;
}

int os_close(int fd)
{
    return ::close(fd);
}

void os_usual_file_mode(int fd)
{
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
}

bool os_exists(const char* path)
{
    struct stat st;
    return lstat(path, &st) == 0;
}

int os_remove(const char* path)
{
    return unlink(path);
}

bool os_rename(const char* from, const char* to, bool replace)
{
    if (replace)
        return rename(from, to) == 0;
    // link() refuses an existing path atomically; where the file system has
    // no hard links, a check just before the rename has to do.
    if (link(from, to) == 0) {
        unlink(from);
        return true;
    }
    if (errno == EEXIST || os_exists(to)) {
        errno = EEXIST;
        return false;
    }
    return rename(from, to) == 0;
}

void os_utc_fields(int64_t seconds, struct tm* fields)
{
    time_t t = time_t(seconds);
    gmtime_r(&t, fields);
}

std::string os_getenv(const char* name)
{
    const char* value = getenv(name);
    return value ? value : "";
}

namespace {

// mkdir -p for the directories above the file; existing ones are fine.
void make_parent_dirs(std::string path)
{
    for (size_t i = 1; i < path.size(); i++) {
        if (path[i] != '/')
            continue;
        path[i] = 0;
        bool made = mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
        path[i] = '/';
        if (!made)
            return;
    }
}

}  // namespace

std::string os_default_log_path(const char* file_name)
{
    std::string state = os_getenv("XDG_STATE_HOME");
    std::string path;
    if (!state.empty()) {
        path = state + "/tamblin/" + file_name;
    } else {
        std::string home = os_getenv("HOME");
        if (home.empty())
            return "";
        path = home + "/.local/state/tamblin/" + file_name;
    }
    make_parent_dirs(path);
    return path;
}

FILE* os_open_log(const char* path, bool truncate)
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
#endif
