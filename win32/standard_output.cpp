#include "standard_output.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "file_names.h"

namespace {

struct Caught {
    FILE* stream;
    int fd;
    DWORD handle_id;
    std::wstring path;
};
Caught caught[2] = {{stdout, 1, STD_OUTPUT_HANDLE, {}}, {stderr, 2, STD_ERROR_HANDLE, {}}};

bool leads_somewhere(DWORD handle_id)
{
    HANDLE handle = GetStdHandle(handle_id);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

std::string read_back(Caught& c)
{
    std::string text;
    if (c.path.empty())
        return text;
    std::fflush(c.stream);
    FILE* in = _wfopen(c.path.c_str(), L"rb");
    if (in) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            text.append(buffer, n);
        std::fclose(in);
    }
    return text;
}

}  // namespace

void standard_output_begin()
{
    wchar_t folder[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    if (n == 0 || n > MAX_PATH)
        return;
    for (Caught& c : caught) {
        if (leads_somewhere(c.handle_id))
            continue;
        wchar_t path[MAX_PATH + 1];
        if (GetTempFileNameW(folder, L"tbl", 0, path) == 0)
            continue;
        int fd = _wopen(path, _O_WRONLY | _O_TRUNC | _O_BINARY);
        if (fd < 0 || _dup2(fd, c.fd) != 0) {
            if (fd >= 0)
                _close(fd);
            DeleteFileW(path);
            continue;
        }
        _close(fd);
        // The C runtime marks a stream without a handle with the descriptor
        // -2 for good (freopen refuses such a stream): it is given its
        // descriptor back, which now leads to the file.
        c.stream->_file = c.fd;
        c.path = path;
    }
}

void standard_output_end(int exit_code)
{
    std::string usage = read_back(caught[0]);
    std::string errors = read_back(caught[1]);
    for (Caught& c : caught) {
        if (c.path.empty())
            continue;
        std::fclose(c.stream);
        DeleteFileW(c.path.c_str());
        c.path.clear();
    }
    // Errors of a show that ran were already shown in a box of their own.
    std::string text = usage + (exit_code != 0 ? errors : std::string());
    if (text.empty())
        return;
    std::wstring wide = wide_from_utf8(text);
    MessageBoxW(nullptr, wide.c_str(), L"tamblin",
                MB_OK | MB_SETFOREGROUND | (exit_code != 0 ? MB_ICONERROR : MB_ICONINFORMATION));
}
