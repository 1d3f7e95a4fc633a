#include "tool_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "test_log.h"

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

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
    std::string command = before + " " + (env.empty() ? "QUARRYPAK_LOG=" + shell_quoted(tool_log) : env) + " " +
                          shell_quoted(tool_path());
    for (const std::string& a : args)
        command += " " + shell_quoted(a);
    command += " >" + shell_quoted(out) + " 2>" + shell_quoted(err);
    ToolRun r;
    int raw = std::system(command.c_str());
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
