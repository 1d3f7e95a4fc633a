/*
 * Makes scratch folders under /tmp and runs the built make-content tool into one of them. Results
 * are cached in function-local statics, so each is made at most once per process. Every folder
 * made is recorded in made and deleted recursively at exit.
 */
#include "generated_content.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::vector<std::string> made;

void remove_made()
{
    for (const std::string& dir : made) std::filesystem::remove_all(dir);
}

std::string make_temporary_folder()
{
    // mkdtemp overwrites the six X's in place, so pattern must be a writable array, not a string
    // literal.
    char pattern[] = "/tmp/tamblin-content-XXXXXX";
    if (!mkdtemp(pattern)) return "";
    // The handler is registered only with the first folder, so it runs once for all of them.
    if (made.empty()) std::atexit(remove_made);
    made.push_back(pattern);
    return pattern;
}

}  // namespace

std::string run_generator()
{
    std::string dir = make_temporary_folder();
    if (dir.empty()) return "";
    std::string command = std::string("'") + TAMBLIN_BUILD_DIR + "/make-content' --pictures '" + dir + "'";
    if (std::system(command.c_str()) != 0) return "";
    return dir;
}

const std::string& generated_content()
{
    // Initialized on the first call only; a failed run is cached as "" too, so later callers see
    // the failure without rerunning.
    static const std::string dir = run_generator();
    return dir;
}

const std::string& empty_data_home()
{
    static const std::string dir = make_temporary_folder();
    return dir;
}

std::vector<uint8_t> read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
