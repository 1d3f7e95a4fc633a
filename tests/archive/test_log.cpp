/*
 * Gives the test process its own log file in TMPDIR, named by process id, exports that path before
 * main runs, and unlinks the file when the process exits.
 */
#include "test_log.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string make_log_path()
{
    const char* tmp = getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/quarrypak_test_" + std::to_string(getpid()) + ".log";
#ifdef _WIN32
    _putenv_s("QUARRYPAK_LOG", path.c_str());
#else
    setenv("QUARRYPAK_LOG", path.c_str(), 1);
#endif
    return path;
}

// Set before main, so before any test reaches the library.
const std::string the_log_path = make_log_path();

// Defined after the_log_path, so it is destroyed before the string and the path is still valid
// when the file is unlinked.
struct RemoveLog {
    ~RemoveLog() { unlink(the_log_path.c_str()); }
} remove_log;

}  // namespace

const std::string& test_log_path()
{
    return the_log_path;
}

std::string read_test_log()
{
    std::ifstream in(the_log_path, std::ios::binary);
    std::stringstream s;
    // If the log does not exist yet, nothing is copied and the result is an empty string.
    s << in.rdbuf();
    return s.str();
}

std::string fixture_path(const char* name)
{
    std::string path = std::string(TAMBLIN_FIXTURES_DIR) + "/rar/" + name;
    return access(path.c_str(), R_OK) == 0 ? path : std::string();
}
