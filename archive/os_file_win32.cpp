// os_file.h on Windows: UTF-8 paths go through the wide-character API, so a
// name is never squeezed through the ANSI code page.
#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdlib>
#include <cwchar>

#include "os_file.h"

std::wstring os_wide(const char* utf8)
{
    // The first call only measures. With -1 as the length, the count includes the terminating
    // null, so "ab" gives n = 3.
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    // Zero means the conversion failed, for example on an invalid sequence. One means an empty
    // input. Both give an empty string.
    if (n <= 1)
        return std::wstring();
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide.data(), n);
    // Drops the terminator the second call wrote, so "ab" ends with size 2.
    wide.resize(size_t(n - 1));
    return wide;
}

std::string os_utf8(const wchar_t* wide, size_t size)
{
    if (size == 0)
        return std::string();
    // The explicit size counts no terminator, so the result needs no trimming afterwards.
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, int(size), nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return std::string();
    std::string utf8(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, int(size), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

std::wstring os_wide_path(const char* utf8)
{
    std::wstring path = os_wide(utf8);
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    // Paths that are short in full stay as given: the \\?\ form also turns
    // off the usual reading of '.' and '..', which GetFullPathNameW does
    // first here. A short relative path may be long in full.
    const bool whole = path.size() >= 2 && (path[1] == L':' || (path[0] == L'\\' && path[1] == L'\\'));
    if ((whole && path.size() < 240) || path.rfind(L"\\\\?\\", 0) == 0)
        return path;
    // A zero-size buffer makes the call return the needed size, terminator included. A failed call
    // leaves the path as it was.
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return path;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    // The second call returns the length without the terminator, so the resize drops the null.
    full.resize(n);
    // Devices (\\.\NUL) keep their own form.
    if (full.size() < 240 || full.rfind(L"\\\\.\\", 0) == 0)
        return path;
    if (full.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

int os_errno_from_windows(unsigned long error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
        return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    default:
        // Any code not listed above, including ERROR_SUCCESS, becomes EIO.
        return EIO;
    }
}

namespace {

// Returns false so that a bool function can end with return failed_with_last_error(). os_remove
// uses the comma operator to return -1 instead.
bool failed_with_last_error()
{
    errno = os_errno_from_windows(GetLastError());
    return false;
}

}  // namespace

FILE* os_fopen(const char* path, const char* mode)
{
    std::wstring wide_path = os_wide_path(path);
    if (wide_path.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    std::wstring wide_mode;
    // Widens byte by byte, so only single-byte mode characters come through as intended.
    for (const char* m = mode; *m; m++)
        wide_mode += wchar_t(*m);
    // Adds "b" when absent, so the C runtime never translates line endings.
    if (wide_mode.find(L'b') == std::wstring::npos)
        wide_mode += L'b';
    return _wfopen(wide_path.c_str(), wide_mode.c_str());
}

bool os_fseek(FILE* f, int64_t offset, int whence)
{
    return _fseeki64(f, offset, whence) == 0;
}

int64_t os_ftell(FILE* f)
{
    return _ftelli64(f);
}

int os_descriptor(void* handle, int flags)
{
    // The descriptor takes ownership of the handle, so _close later closes the handle too. On
    // failure the handle is closed here, so the caller has nothing left to release.
    int fd = _open_osfhandle(intptr_t(handle), flags | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}

int os_create_unique(std::string* path)
{
    // Advances on every try, so two names drawn within the same tick still get different seeds.
    static unsigned serial = 0;
    // Deleting is shared, so that the file can be removed while it is open
    // (a spool, or a partial archive on Ctrl-C), as on POSIX systems.
    const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int tries = 0; tries < 100; tries++) {
        unsigned long long seed = GetTickCount64() ^ (unsigned long long)GetCurrentProcessId() << 20 ^
                                  (unsigned long long)(serial++) * 2654435761u;
        std::string name = *path + ".";
        // Takes the seed's lowest six base-36 digits, one letter or digit each, to form the
        // suffix.
        for (int i = 0; i < 6; i++, seed /= 36)
            name += letters[seed % 36];
        std::wstring wide = os_wide_path(name.c_str());
        if (wide.empty()) {
            errno = ENOENT;
            return -1;
        }
        HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            // CREATE_NEW refuses an existing name; only that case draws a new name. Any other
            // error ends the search with a mapped errno.
            if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS)
                continue;
            failed_with_last_error();
            return -1;
        }
        // *path changes only once a descriptor exists. After 100 collisions the function returns
        // -1 with EEXIST.
        int fd = os_descriptor(h, _O_RDWR);
        if (fd >= 0)
            *path = name;
        return fd;
    }
    errno = EEXIST;
    return -1;
}

// The C library counts in int: pieces of at most 1 GiB.
int64_t os_write_some(int fd, const uint8_t* p, size_t n)
{
    // Caps each call at 1 << 30 bytes, so the unsigned count fits. os_write_all and os_read_all
    // call again for the rest, so 3 GiB takes three calls.
    return _write(fd, p, unsigned(n < (size_t(1) << 30) ? n : size_t(1) << 30));
}

int64_t os_read_some(int fd, uint8_t* p, size_t n)
{
    return _read(fd, p, unsigned(n < (size_t(1) << 30) ? n : size_t(1) << 30));
}

bool os_write_at(int fd, const uint8_t* p, size_t n, uint64_t at)
{
    // The descriptor's position is saved first and restored after the write, as pwrite would leave
    // it.
    int64_t was = _lseeki64(fd, 0, SEEK_CUR);
    if (was < 0 || _lseeki64(fd, int64_t(at), SEEK_SET) < 0)
        return false;
    bool ok = os_write_all(fd, p, n);
    // Keeps the write's errno so that a successful seek back cannot change what the caller sees.
    int e = errno;
    if (_lseeki64(fd, was, SEEK_SET) < 0)
        return false;
    errno = e;
    return ok;
}

bool os_truncate_at(int fd, uint64_t size)
{
    // _chsize_s both cuts and extends. The seek then puts the position at size, as on POSIX.
    return _chsize_s(fd, int64_t(size)) == 0 && os_seek_fd(fd, size);
}

bool os_seek_fd(int fd, uint64_t at)
{
    return _lseeki64(fd, int64_t(at), SEEK_SET) >= 0;
}

int os_close(int fd)
{
    return _close(fd);
}

// Windows has no umask, so there is nothing to apply.
void os_usual_file_mode(int) {}

bool os_exists(const char* path)
{
    std::wstring wide = os_wide_path(path);
    // Any attributes at all mean something is at the path. A path that fails to convert reports
    // nothing there.
    return !wide.empty() && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int os_remove(const char* path)
{
    std::wstring wide = os_wide_path(path);
    if (wide.empty()) {
        errno = ENOENT;
        return -1;
    }
    // Returns 0 or -1 with errno, as unlink does.
    return DeleteFileW(wide.c_str()) ? 0 : (failed_with_last_error(), -1);
}

bool os_rename(const char* from, const char* to, bool replace)
{
    std::wstring wide_from = os_wide_path(from), wide_to = os_wide_path(to);
    if (wide_from.empty() || wide_to.empty()) {
        errno = ENOENT;
        return false;
    }
    // Without MOVEFILE_REPLACE_EXISTING an existing target fails the move
    // itself, with no gap between a check and the rename.
    if (MoveFileExW(wide_from.c_str(), wide_to.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0))
        return true;
    // When the move fails because the target exists, ERROR_ALREADY_EXISTS or ERROR_FILE_EXISTS
    // maps to EEXIST, as the header promises.
    return failed_with_last_error();
}

void os_utc_fields(int64_t seconds, struct tm* fields)
{
    time_t t = time_t(seconds);
    // gmtime_s takes its arguments in the opposite order from gmtime_r.
    gmtime_s(fields, &t);
}

std::string os_getenv(const char* name)
{
    const wchar_t* value = _wgetenv(os_wide(name).c_str());
    // The name goes in as UTF-16 and the value comes back as UTF-8. An unset variable gives an
    // empty string.
    return value ? os_utf8(value, wcslen(value)) : "";
}

std::string os_default_log_path(const char* file_name)
{
    std::string local = os_getenv("LOCALAPPDATA");
    if (local.empty())
        return "";
    std::string folder = local + "\\tamblin";
    // Only the last folder is made, and a failure is ignored: an existing folder is the usual
    // case, and the path is returned either way.
    CreateDirectoryW(os_wide_path(folder.c_str()).c_str(), nullptr);
    return folder + "\\" + file_name;
}

FILE* os_open_log(const char* path, bool truncate)
{
    std::wstring wide = os_wide_path(path);
    if (wide.empty())
        return nullptr;
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself instead of its
    // target; seen as one, it is not written to.
    HANDLE h = CreateFileW(wide.c_str(), truncate ? GENERIC_WRITE : FILE_APPEND_DATA,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    BY_HANDLE_FILE_INFORMATION info;
    // When the handle gives no file information, both the reparse-point check and the truncation
    // below are skipped.
    bool is_file = GetFileInformationByHandle(h, &info);
    if (is_file && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        CloseHandle(h);
        return nullptr;
    }
    // OPEN_ALWAYS never empties an existing file. The position is 0 just after opening, so
    // SetEndOfFile cuts it to nothing.
    if (truncate && is_file)
        SetEndOfFile(h);
    // In append mode the descriptor gets _O_APPEND, matching the FILE_APPEND_DATA access the
    // handle was opened with.
    int fd = os_descriptor(h, truncate ? 0 : _O_APPEND);
    if (fd < 0)
        return nullptr;
    FILE* f = _fdopen(fd, truncate ? "wb" : "ab");
    if (!f)
        _close(fd);
    return f;
}
#endif
