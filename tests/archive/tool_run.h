// Runs the quarrypak tool as a program, the way a user's shell would.
#pragma once
#include <string>
#include <vector>

struct ToolRun {
    int status = -1;
    std::string out, err;
};

// env: assignments put before the program, replacing the default, which
// gives the tool a log of its own, apart from this process's. before: shell
// text put in front of all that ("cd DIR &&", "echo pw |").
ToolRun run_tool(const std::vector<std::string>& args, const std::string& env = "", const std::string& before = "");

// Starts the tool as a child of this process, with SIGINT, SIGTERM and SIGHUP
// at their default action whatever this process was started with, standard
// output to out_path and standard error to err_path; its process id.
int start_tool(const std::vector<std::string>& args, const std::string& err_path,
               const std::string& out_path = "/dev/null");

std::string slurp(const std::string& path);
std::string shell_quoted(const std::string& s);
size_t count_lines(const std::string& s);
// The quarrypak binary.
std::string tool_path();
