#include "temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "signals.h"

namespace {

bool write_all(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

}  // namespace

bool temp_create(TempFile* t, int dir, const std::string& prefix)
{
    static unsigned serial = 0;
    *t = TempFile{};
    t->dir = dir;
    // Made and registered with the signals waiting: a signal finds either no
    // file or one it knows, never another's file of the same name.
    hold_signals();
    for (int tries = 0; t->fd < 0 && tries < 100; tries++) {
        char leaf[64];
        snprintf(leaf, sizeof leaf, ".quarrypak-%ld-%u.part", long(getpid()), serial++);
        t->name = prefix + leaf;
        t->fd = openat(dir, t->name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (t->fd < 0 && errno != EEXIST)
            break;
    }
    int e = errno;
    if (t->fd >= 0)
        remember_temp_file(dir, t->name.c_str());
    else
        t->name.clear();
    release_signals();
    errno = e;
    return t->fd >= 0;
}

bool temp_create_spool(TempFile* t)
{
    *t = TempFile{};
    const char* tmp = getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/quarrypak-XXXXXX";
    t->fd = mkostemp(path.data(), O_CLOEXEC);
    if (t->fd < 0)
        return false;
    unlink(path.c_str());
    return true;
}

bool temp_write(TempFile* t, const uint8_t* data, uint32_t size)
{
    if (t->error)
        return false;
    if (!write_all(t->fd, data, size)) {
        t->error = errno;
        return false;
    }
    return true;
}

bool temp_close(TempFile* t)
{
    if (t->fd >= 0 && close(t->fd) != 0 && !t->error)
        t->error = errno;
    t->fd = -1;
    return t->error == 0;
}

void temp_discard(TempFile* t)
{
    if (t->fd >= 0)
        close(t->fd);
    t->fd = -1;
    if (!t->name.empty())
        unlinkat(t->dir, t->name.c_str(), 0);
    forget_temp_file();
    t->name.clear();
}

void temp_kept(TempFile* t)
{
    forget_temp_file();
    t->name.clear();
}

bool temp_copy_out(TempFile* t, int out)
{
    if (lseek(t->fd, 0, SEEK_SET) != 0)
        return false;
    std::vector<uint8_t> buffer(1 << 16);
    for (;;) {
        ssize_t n = read(t->fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!write_all(out, buffer.data(), size_t(n)))
            return false;
    }
}
