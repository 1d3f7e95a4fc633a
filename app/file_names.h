// The few file system calls of the program's own writing (the trace, the
// snapshots, the video and its sound) with UTF-8 names on every system: the
// POSIX calls (file_names_posix.cpp), or Windows' wide-character ones
// (file_names_win32.cpp), where a narrow name would go through the ANSI code
// page and lose what it cannot hold.
#pragma once
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

// A path from UTF-8 and back (a narrow std::string in a path is the ANSI
// code page on Windows).
inline std::filesystem::path path_from_utf8(const std::string& text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
inline std::string utf8_from_path(const std::filesystem::path& path)
{
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// std::fopen with a UTF-8 name.
FILE* open_file(const std::string& path, const char* mode);
// A new empty file beside path (path + ".XXXXXX", the X random), with the
// permissions a plain create would give; its name in temp.
bool make_temp_beside(const std::string& path, std::string& temp, std::string& error);
// A new folder of this user's for temporary files, under $TMPDIR (or /tmp),
// or on Windows under its folder for temporary files.
bool make_temp_folder(std::string& folder, std::string& error);
// Gives from the name to, replacing a file of that name.
bool replace_file(const std::string& from, const std::string& to, std::string& error);
void remove_file(const std::string& path);
void remove_folder(const std::string& path);
// what, a colon and the reason of the last failed call (errno).
inline std::string with_errno(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

#ifdef _WIN32
// UTF-8 to and from the UTF-16 of Windows' wide calls; what is not valid in
// its encoding becomes U+FFFD.
std::wstring wide_from_utf8(const std::string& text);
std::string utf8_from_wide(const std::wstring& text);
#endif
