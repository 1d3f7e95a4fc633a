/*
 * Finds the folder that holds both of the show's files. content_candidates lists the folders in
 * order of preference for the platform, and first_content_dir returns the first one that
 * qualifies. locate_content acts only while options.directory is empty. When the folder found is
 * not the working directory, it stores that folder and turns the command line's relative file
 * names into absolute ones anchored at the working directory.
 */
#include "content_dir.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "file_names.h"

namespace fs = std::filesystem;

#ifndef TAMBLIN_DATA_FROM_BIN
// The installed data folder relative to the executable's folder, replaceable at build time:
// /usr/bin/tamblin gives /usr/share/tamblin after lexically_normal.
#define TAMBLIN_DATA_FROM_BIN "../share/tamblin"
#endif

namespace {

bool holds_content(const std::string& folder)
{
    std::error_code ec;
    // An error from either check makes is_regular_file return false, so an unreadable folder
    // counts as lacking the files.
    return fs::is_regular_file(path_from_utf8(folder) / "stupid.it", ec) &&
           fs::is_regular_file(path_from_utf8(folder) / "kwelm", ec);
}

std::string absolute_from(const fs::path& base, const std::string& path)
{
    // Empty and absolute names pass through unchanged; with base /home/u/work, "out/a.png" becomes
    // /home/u/work/out/a.png.
    if (path.empty() || path_from_utf8(path).is_absolute())
        return path;
    return utf8_from_path((base / path_from_utf8(path)).lexically_normal());
}

}  // namespace

#ifdef _WIN32
// On Windows the show is unpacked from its zip as one folder: the program
// with its two files beside it.
std::vector<std::string> content_candidates()
{
    std::vector<std::string> folders{"."};
    // A result that fills the whole buffer may be cut short, so the program's folder is added only
    // when n is below the buffer size.
    std::wstring exe(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, exe.data(), DWORD(exe.size()));
    if (n > 0 && n < exe.size()) {
        exe.resize(n);
        folders.push_back(utf8_from_path(fs::path(exe).parent_path()));
    }
    return folders;
}
#else
std::vector<std::string> content_candidates()
{
    std::vector<std::string> folders{"."};
    // An XDG_DATA_HOME that is not absolute is to be ignored, as if unset.
    const char* data_home = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (data_home && data_home[0] == '/')
        folders.push_back(std::string(data_home) + "/tamblin");
    else if (home && home[0] == '/')
        folders.push_back(std::string(home) + "/.local/share/tamblin");
    std::error_code ec;
    // When /proc/self/exe cannot be read, the installed data folder is simply not a candidate.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec)
        folders.push_back((exe.parent_path() / TAMBLIN_DATA_FROM_BIN).lexically_normal().string());
    return folders;
}
#endif

std::string first_content_dir(const std::vector<std::string>& folders)
{
    for (const std::string& folder : folders) {
        if (holds_content(folder))
            return folder;
    }
    return "";
}

void locate_content(Options& options)
{
    if (!options.directory.empty())
        return;
    std::string found = first_content_dir(content_candidates());
    // Finding nothing, or finding the working directory, leaves every name relative to the working
    // directory.
    if (found.empty() || found == ".")
        return;
    std::error_code ec;
    // Without a working directory the names cannot be anchored, so options.directory stays unset
    // as well.
    fs::path here = fs::current_path(ec);
    if (ec)
        return;
    options.directory = found;
    // The render path "null" is kept as written rather than turned into a path.
    if (options.render_path != "null")
        options.render_path = absolute_from(here, options.render_path);
    options.trace_path = absolute_from(here, options.trace_path);
    for (Snapshot& snapshot : options.snapshots)
        snapshot.path = absolute_from(here, snapshot.path);
}
