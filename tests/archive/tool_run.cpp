/*
 * Runs the tool binary as a separate process for tests and reads back what it printed. run_tool
 * builds a shell command with every argument passed through shell_quoted and sends standard output
 * and error to files named after the current test's log path. It waits through std::system, then
 * reads those files with slurp and deletes them. start_tool instead forks and execs the binary
 * directly and leaves the waiting to its caller.
 */
#include "tool_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "test_log.h"

// A path that cannot be opened gives an empty string.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Wraps s in single quotes and turns each quote inside into '\'' so the shell hands it back as one
// literal word; it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string tool_path()
{
    return std::string(TAMBLIN_BUILD_DIR) + "/quarrypak";
}

ToolRun run_tool(const std::vector<std::string>& args, const std::string& env, const std::string& before)
{
    std::string out = test_log_path() + ".out", err = test_log_path() + ".err";
    std::string tool_log = test_log_path() + ".tool";
    // before comes first so that text such as a cd applies to the tool. A non-empty env replaces
    // the default assignment that gives the tool its own log file.
    std::string command = before + " " + (env.empty() ? "QUARRYPAK_LOG=" + shell_quoted(tool_log) : env) + " " +
                          shell_quoted(tool_path());
    for (const std::string& a : args)
        command += " " + shell_quoted(a);
    command += " >" + shell_quoted(out) + " 2>" + shell_quoted(err);
    ToolRun r;
    int raw = std::system(command.c_str());
    // A tool ended by a signal rather than by exiting reports status -1.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    unlink(out.c_str());
    unlink(err.c_str());
    unlink(tool_log.c_str());
    return r;
}

size_t count_lines(const std::string& s)
{
    return size_t(std::count(s.begin(), s.end(), '\n'));
}

int start_tool(const std::vector<std::string>& args, const std::string& err_path, const std::string& out_path)
{
    std::string tool = tool_path();
    // argv needs non-const char pointers, so they point into this local copy and into tool, both
    // of which live until execv in the child.
    std::vector<std::string> copies = args;
    std::vector<char*> argv = {tool.data()};
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        // An ignored signal stays ignored across exec, so each one is put back to its default
        // before the tool starts.
        for (int s : {SIGINT, SIGTERM, SIGHUP})
            signal(s, SIG_DFL);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Status 127 tells the parent that redirection or exec failed.
        if (err < 0 || out < 0 || dup2(err, STDERR_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0)
            _exit(127);
        setenv("QUARRYPAK_LOG", "/dev/null", 1);
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    // The parent gets the child's pid to wait on or signal, or -1 when fork failed.
    return child;
}
