// The parts of os_file.h that are the same on every system.
#include "os_file.h"

#include <cerrno>

bool os_write_all(int fd, const uint8_t* p, size_t n)
{
    // A short count is not an error, so the loop advances p by what moved until n is zero.
    while (n) {
        int64_t w = os_write_some(fd, p, n);
        // Zero means nothing moved, as at end of file, so errno becomes EIO; a negative count
        // keeps the errno of the failed call.
        if (w <= 0) {
            if (w == 0)
                errno = EIO;
            return false;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

bool os_read_all(int fd, uint8_t* p, size_t n)
{
    while (n) {
        int64_t r = os_read_some(fd, p, n);
        if (r <= 0) {
            if (r == 0)
                errno = EIO;
            return false;
        }
        p += r;
        n -= size_t(r);
    }
    return true;
}
