#include "content_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

#ifndef TAMBLIN_DATA_FROM_BIN
#define TAMBLIN_DATA_FROM_BIN "../share/tamblin"
#endif

namespace {

bool holds_content(const std::string& folder)
{
    std::error_code ec;
    return fs::is_regular_file(fs::path(folder) / "stupid.it", ec) && fs::is_regular_file(fs::path(folder) / "kwelm", ec);
}

std::string absolute_from(const fs::path& base, const std::string& path)
{
    if (path.empty() || fs::path(path).is_absolute())
        return path;
    return (base / path).lexically_normal().string();
}

}  // namespace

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
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec)
        folders.push_back((exe.parent_path() / TAMBLIN_DATA_FROM_BIN).lexically_normal().string());
    return folders;
}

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
    if (found.empty() || found == ".")
        return;
    std::error_code ec;
    fs::path here = fs::current_path(ec);
    if (ec)
        return;
    options.directory = found;
    if (options.render_path != "null")
        options.render_path = absolute_from(here, options.render_path);
    options.trace_path = absolute_from(here, options.trace_path);
    for (Snapshot& snapshot : options.snapshots)
        snapshot.path = absolute_from(here, snapshot.path);
}
