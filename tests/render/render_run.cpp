/*
 * Helpers that the render tests share. make_show_folder makes a temporary folder of symlinks to
 * the generated content and records it in folders, so that remove_folders deletes it at exit.
 * run_tamblin runs the built program in such a folder through the shell and returns its exit code
 * and standard error. read_trace turns the trace file into frame and sync records.
 */
#include "render_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "generated_content.h"

namespace {

std::vector<std::string> folders;

void remove_folders()
{
    for (const std::string& f : folders)
        std::filesystem::remove_all(f);
}

}  // namespace

std::string make_show_folder(const std::vector<std::string>& files)
{
    const std::string& content = generated_content();
    // An empty content path gives an empty result, which callers assert against.
    if (content.empty())
        return "";
    char pattern[] = "/tmp/tamblin-render-test-XXXXXX";
    if (!mkdtemp(pattern))
        return "";
    // Registers the exit handler only once, when the first folder is made.
    if (folders.empty())
        std::atexit(remove_folders);
    folders.push_back(pattern);
    for (const std::string& f : files)
        std::filesystem::create_symlink(content + "/" + f, std::string(pattern) + "/" + f);
    return pattern;
}

RunResult run_tamblin(const std::string& folder, const std::string& args, const std::string& env_prefix)
{
    std::string err = folder + "/stderr.txt";
    // env_prefix comes after XDG_DATA_HOME, so an XDG_DATA_HOME given there is the later
    // assignment and wins.
    std::string command = "cd '" + folder + "' && XDG_DATA_HOME='" + empty_data_home() + "' " + env_prefix +
                          " '" TAMBLIN_BUILD_DIR "/tamblin' " + args +
                          " </dev/null >/dev/null 2>'" + err + "'";
    int status = std::system(command.c_str());
    // A run killed by a signal reports -1.
    RunResult r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ""};
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    r.error_output = text.str();
    // Removing the captured file keeps it out of the folder listings that tests compare.
    std::remove(err.c_str());
    return r;
}

bool read_trace(const std::string& path, Trace& trace)
{
    trace = Trace{};
    std::ifstream in(path);
    std::string line;
    // A missing file or a first line not starting with '#' gives false.
    if (!std::getline(in, line) || line.empty() || line[0] != '#')
        return false;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "frame") {
            TraceFrame f{};
            fields >> f.index >> f.ms >> f.position >> f.delta >> f.flash;
            // Counts the sync lines read so far, which is how tests assign each sync to the frame
            // line that follows it.
            f.syncs_before = trace.syncs.size();
            trace.frames.push_back(f);
        } else if (kind == "sync") {
            TraceSync s{};
            fields >> s.ms >> s.instrument;
            trace.syncs.push_back(s);
        } else {
            return false;
        }
        // A short or non-numeric line sets failbit, and the whole read fails.
        if (fields.fail())
            return false;
    }
    return true;
}
