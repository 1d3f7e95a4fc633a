/*
 * Names go from UTF-8 to UTF-16 for Windows' wide calls. A failed call's Windows error is turned
 * into an errno value, so with_errno builds the same messages as on POSIX. Temporary names get
 * random tails and are retried only while the name is already taken.
 */
#include "file_names.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace {

// The reason of the last failed Windows call, as errno for with_errno.
void errno_from_last_error()
{
    // Every error not listed here becomes EIO.
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: errno = EACCES; break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: errno = EEXIST; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
    default: errno = EIO; break;
    }
}

// Six random letters and digits, as mkstemp would put in.
std::string random_tail()
{
    static std::random_device device;
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string tail = ".";
    for (int i = 0; i < 6; i++)
        tail += letters[device() % (sizeof letters - 1)];
    return tail;
}

}  // namespace

FILE* open_file(const std::string& path, const char* mode)
{
    // N: not inherited, so that a helper program started meanwhile (ffmpeg)
    // holds none of the program's files open.
    return _wfopen(wide_from_utf8(path).c_str(), (wide_from_utf8(mode) + L"N").c_str());
}

// CREATE_NEW fails when the name exists, so creating the file and checking that it is new are one
// step. Only that failure is retried, up to 100 names; any other error ends the loop with
// GetLastError still set.
bool make_temp_beside(const std::string& path, std::string& temp, std::string& error)
{
    for (int attempt = 0; attempt < 100; attempt++) {
        std::string name = path + random_tail();
        HANDLE file = CreateFileW(wide_from_utf8(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            temp = name;
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    errno_from_last_error();
    error = with_errno(path);
    return false;
}

bool make_temp_folder(std::string& folder, std::string& error)
{
    wchar_t base[MAX_PATH + 1];
    // GetTempPathW returns the length without its NUL, or the size it needs when the buffer is too
    // small, so n above MAX_PATH means the path did not fit. The path ends in a backslash, which
    // is why the name is appended directly.
    DWORD n = GetTempPathW(MAX_PATH + 1, base);
    if (n == 0 || n > MAX_PATH) {
        errno_from_last_error();
        error = with_errno("cannot make a temporary folder");
        return false;
    }
    for (int attempt = 0; attempt < 100; attempt++) {
        std::string name = utf8_from_wide(base) + "tamblin-render" + random_tail();
        if (CreateDirectoryW(wide_from_utf8(name).c_str(), nullptr)) {
            folder = name;
            return true;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    errno_from_last_error();
    error = with_errno("cannot make a temporary folder");
    return false;
}

bool replace_file(const std::string& from, const std::string& to, std::string& error)
{
    // REPLACE_EXISTING overwrites to, and WRITE_THROUGH returns only once the move is on disk.
    if (!MoveFileExW(wide_from_utf8(from).c_str(), wide_from_utf8(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        errno_from_last_error();
        error = with_errno(to);
        return false;
    }
    return true;
}

void remove_file(const std::string& path)
{
    DeleteFileW(wide_from_utf8(path).c_str());
}

void remove_folder(const std::string& path)
{
    RemoveDirectoryW(wide_from_utf8(path).c_str());
}

std::wstring wide_from_utf8(const std::string& text)
{
    if (text.empty())
        return {};
    // The first call, with no buffer, gives the length in wide characters and the second fills it;
    // a 0 from the first call leaves the result empty.
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

std::string utf8_from_wide(const std::wstring& text)
{
    if (text.empty())
        return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}
