/*
 * Starts, feeds and reaps a child process on POSIX with posix_spawnp. child_start points its input
 * at a pipe's read end or /dev/null and its output at /dev/null, and leaves its standard error as
 * this process's. child_write pushes bytes into the pipe's write end. child_wait and child_stop
 * close that end first, so the child sees the end of its input, and then collect it with waitpid.
 * ChildProcess holds the pid and the write descriptor, and each goes back to -1 once released.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

bool child_start(const std::vector<std::string>& args, bool with_input, ChildProcess& child, std::string& error)
{
    // argv points into the strings of args, so args must outlive the spawn; the trailing null ends
    // the list.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2] = {-1, -1};
    // O_CLOEXEC keeps both pipe ends out of the child except the read end copied onto descriptor
    // 0, so the child never holds the write end and sees end of input once this process closes it.
    if (with_input && pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe to ") + args[0] + ": " + std::strerror(errno);
        return false;
    }
    // A child that dies early must show as a failed write, not end this process.
    if (with_input)
        signal(SIGPIPE, SIG_IGN);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (with_input)
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawnp returns its error number instead of setting errno, hence strerror(rc) below.
    int rc = posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copy of the read end now, so this process's copy is closed whether or
    // not the spawn worked.
    if (with_input)
        close(fds[0]);
    if (rc != 0) {
        if (with_input)
            close(fds[1]);
        error = std::string("cannot start ") + args[0] + ": " + std::strerror(rc);
        return false;
    }
    child.process = pid;
    child.input = with_input ? fds[1] : -1;
    return true;
}

bool child_write(ChildProcess& child, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // A pipe may take fewer bytes than asked, so the loop advances by n. With SIGPIPE ignored,
        // a reader that is gone gives a negative n and false.
        ssize_t n = write(int(child.input), p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

void child_close_input(ChildProcess& child)
{
    if (child.input >= 0)
        close(int(child.input));
    child.input = -1;
}

bool child_wait(ChildProcess& child, std::string& error)
{
    // Input is closed first so that a child reading to the end of its input can exit; otherwise
    // waitpid could block forever.
    child_close_input(child);
    if (child.process <= 0) {
        error = "is not running";
        return false;
    }
    int status = 0;
    pid_t got;
    do
        got = waitpid(pid_t(child.process), &status, 0);
    while (got < 0 && errno == EINTR);
    // Cleared before the result is checked, so a second wait reports "is not running" instead of
    // waiting on the pid again.
    child.process = -1;
    if (got < 0) {
        error = std::string("could not be waited for: ") + std::strerror(errno);
        return false;
    }
    // A child calling exit(1) gives "failed with status 1"; one ended by SIGTERM gives "was ended
    // by signal 15".
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = WIFEXITED(status) ? "failed with status " + std::to_string(WEXITSTATUS(status))
                                  : "was ended by signal " + std::to_string(WTERMSIG(status));
        return false;
    }
    return true;
}

void child_stop(ChildProcess& child)
{
    child_close_input(child);
    if (child.process <= 0)
        return;
    // Its input is closed, so it ends by itself; the signal only spares work
    // that is thrown away.
    kill(pid_t(child.process), SIGTERM);
    std::string ignored;
    child_wait(child, ignored);
}
