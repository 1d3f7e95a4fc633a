/*
 * Handles the temporary file that a member's bytes are written to. temp_create makes a named file
 * in an output folder and registers it with the signal handling. temp_create_spool makes an
 * unlinked file that is later copied out. temp_write remembers the first failed write and skips
 * every write after it, and temp_close reports that failure. A named file ends in temp_discard or,
 * once it has been renamed into place, in temp_kept; both of these unregister it.
 */
#include "temp_file.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "os_file.h"
#include "signals.h"

bool temp_create(TempFile* t, Folder dir, const std::string& prefix)
{
    static unsigned serial = 0;
    *t = TempFile{};
    t->dir = dir;
    // Made and registered with the signals waiting: a signal finds either no
    // file or one it knows, never another's file of the same name.
    hold_signals();
    for (int tries = 0; t->fd < 0 && tries < 100; tries++) {
        char leaf[64];
        // The serial is static, so each call in this process tries a fresh name. A name that is
        // taken (EEXIST) moves on to the next serial, for up to 100 tries, and any other error
        // stops the loop at once.
        snprintf(leaf, sizeof leaf, ".quarrypak-%ld-%u.part", process_id(), serial++);
        t->name = prefix + leaf;
        t->fd = folder_create_file(dir, t->name.c_str());
        if (t->fd < 0 && errno != EEXIST)
            break;
    }
    // Saved because remember_temp_file and release_signals may change errno before the caller
    // reads it.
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
    std::string path = spool_folder() + "/quarrypak";
    t->fd = os_create_unique(&path);
    if (t->fd < 0)
        return false;
    // The name is removed at once, so from here on only the descriptor reaches the file.
    os_remove(path.c_str());
    return true;
}

bool temp_write(TempFile* t, const uint8_t* data, uint32_t size)
{
    if (t->error)
        return false;
    if (!os_write_all(t->fd, data, size)) {
        t->error = errno;
        return false;
    }
    return true;
}

bool temp_close(TempFile* t)
{
    if (t->fd >= 0 && os_close(t->fd) != 0 && !t->error)
        t->error = errno;
    t->fd = -1;
    return t->error == 0;
}

void temp_discard(TempFile* t)
{
    if (t->fd >= 0)
        os_close(t->fd);
    t->fd = -1;
    if (!t->name.empty())
        folder_remove(t->dir, t->name.c_str());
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
    // Rewinds first, because the writes left the position at the end of the file.
    if (!os_seek_fd(t->fd, 0))
        return false;
    std::vector<uint8_t> buffer(1 << 16);
    for (;;) {
        int64_t n = os_read_some(t->fd, buffer.data(), buffer.size());
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!os_write_all(out, buffer.data(), size_t(n)))
            return false;
    }
}
