/*
 * Helpers that run a private Xvfb server and start the program under test with a time limit.
 * xvfb_start forks Xvfb with a pipe for -displayfd and a fresh temporary folder for -fbdir, then
 * reads back the display number. xvfb_stop kills and reaps the server and deletes that folder.
 * xvfb_screenshot decodes the dump Xvfb keeps there. spawn forks a child whose output goes to
 * files, wait_for reaps or kills it at a deadline, and run wraps both in a temporary folder it
 * removes afterwards.
 */
#include "xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "generated_content.h"

double now_seconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

std::string program()
{
    if (const char* p = std::getenv("TAMBLIN_PROGRAM"))
        return p;
    return std::string(TAMBLIN_BUILD_DIR) + "/tamblin";
}

namespace {

uint32_t be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

bool have_program(const char* name)
{
    // Looks in each PATH entry for an executable of that name, skipping empty entries, and falls
    // back to /usr/bin:/bin when PATH is unset.
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

bool xvfb_start(Xvfb& x, std::string& reason)
{
    if (!have_program("Xvfb")) {
        reason = "Xvfb is not installed";
        return false;
    }
    char pattern[] = "/tmp/tamblin-xvfb-XXXXXX";
    if (!mkdtemp(pattern)) {
        reason = "cannot make a folder for the screen";
        return false;
    }
    x.fbdir = pattern;
    int fds[2];
    if (pipe(fds) != 0) {
        reason = "pipe failed";
        return false;
    }
    x.pid = fork();
    // The child keeps only the write end and passes its number through -displayfd; stdio goes to
    // /dev/null.
    if (x.pid == 0) {
        close(fds[0]);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        std::string fd = std::to_string(fds[1]);
        // A black root, so that anything lit is ours; no reset when the last
        // client leaves, so the next one never meets a server mid-reset.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-br", "-noreset",
               "-nolisten", "tcp", "-fbdir", x.fbdir.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Closing the parent's write end lets read return 0 once Xvfb exits, which ends the wait
    // early.
    close(fds[1]);
    // Xvfb writes the display number it took once it is ready for clients.
    std::string number;
    double deadline = now_seconds() + 20;
    pollfd p{fds[0], POLLIN, 0};
    // Polls in 200 ms slices for at most 20 seconds until a newline arrives; end of file or a read
    // error stops at once.
    while (now_seconds() < deadline && number.find('\n') == std::string::npos) {
        if (poll(&p, 1, 200) > 0) {
            char buffer[32];
            ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            number.append(buffer, size_t(n));
        }
    }
    close(fds[0]);
    // Without a full line, xvfb_stop kills and reaps the server and removes its folder.
    if (number.find('\n') == std::string::npos) {
        reason = "Xvfb did not come up";
        xvfb_stop(x);
        return false;
    }
    x.number = std::atoi(number.c_str());
    return true;
}

void xvfb_stop(Xvfb& x)
{
    // The blocking waitpid means the server is gone on return; setting pid to -1 makes a second
    // call skip the kill.
    if (x.pid > 0) {
        kill(x.pid, SIGTERM);
        waitpid(x.pid, nullptr, 0);
    }
    x.pid = -1;
    if (!x.fbdir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(x.fbdir, ec);
    }
}

std::vector<uint32_t> xvfb_screenshot(const Xvfb& x, int* width, int* height)
{
    std::ifstream file(x.fbdir + "/Xvfb_screen0", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> out;
    // The header words read below end at byte 80; a shorter file gives an empty result.
    if (bytes.size() < 100)
        return out;
    // An XWD dump: big-endian header words, then the colour map, then the pixels.
    uint32_t header_size = be32(&bytes[0]);
    uint32_t w = be32(&bytes[16]), h = be32(&bytes[20]);
    uint32_t byte_order = be32(&bytes[28]);
    uint32_t bits_per_pixel = be32(&bytes[44]);
    uint32_t bytes_per_line = be32(&bytes[48]);
    uint32_t ncolors = be32(&bytes[76]);
    // Pixels follow the header and ncolors colour-map entries of 12 bytes each; a 100-byte header
    // with 2 colours puts them at byte 124.
    size_t start = size_t(header_size) + size_t(ncolors) * 12;
    // On rejection, width and height are left untouched.
    if (bits_per_pixel != 32 || start + size_t(bytes_per_line) * h > bytes.size() || bytes_per_line < w * 4)
        return out;
    out.resize(size_t(w) * h);
    for (uint32_t y = 0; y < h; y++) {
        for (uint32_t xx = 0; xx < w; xx++) {
            const uint8_t* p = &bytes[start + size_t(y) * bytes_per_line + xx * 4];
            // Byte order 0 reads bytes 11 22 33 FF as 0x00332211; any other order reads 11 22 33
            // 44 as 0x00223344. Either way the top byte is zero.
            uint32_t v = byte_order == 0 ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16
                                         : uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16;
            out[size_t(y) * w + xx] = v;
        }
    }
    *width = int(w);
    *height = int(h);
    return out;
}

pid_t spawn(const std::vector<std::string>& argv, const std::string& dir, const std::vector<std::string>& env,
            const std::string& out_path, const std::string& err_path)
{
    // Content of the user's own must not stand in for files a test left out.
    std::string data_home = "XDG_DATA_HOME=" + empty_data_home();
    // The parent gets the child's pid, or -1 if fork failed; everything below runs only in the
    // child.
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    // putenv keeps the pointer itself, so data_home must stay alive until exec.
    putenv(data_home.data());
    // Exit code 126 marks a failed chdir and 127 a failed exec.
    if (!dir.empty() && chdir(dir.c_str()) != 0)
        _exit(126);
    for (const std::string& e : env) {
        auto eq = e.find('=');
        std::string name = e.substr(0, eq), value = e.substr(eq + 1);
        // An entry with nothing after '=' removes the variable; otherwise it is set, replacing any
        // value.
        if (value.empty())
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str(), 1);
    }
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

std::string read_text(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

RunResult wait_for(pid_t pid, double seconds, const std::string& out_path, const std::string& err_path)
{
    RunResult r;
    double deadline = now_seconds() + seconds;
    int status = 0;
    for (;;) {
        // Polls every 20 ms; past the deadline the child is killed and reaped, leaving finished
        // false.
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            r.finished = true;
            break;
        }
        if (now_seconds() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        usleep(20000);
    }
    // The files are read only after the child has been reaped, so they hold everything it wrote.
    if (r.finished && WIFEXITED(status))
        r.exit_code = WEXITSTATUS(status);
    r.out = read_text(out_path);
    r.err = read_text(err_path);
    return r;
}

RunResult run(const std::vector<std::string>& argv, const std::string& dir, const std::vector<std::string>& env,
              double seconds)
{
    char pattern[] = "/tmp/tamblin-run-XXXXXX";
    // Without a folder, the default result reports an unfinished run with no output.
    if (!mkdtemp(pattern))
        return RunResult{};
    std::string out = std::string(pattern) + "/out", err = std::string(pattern) + "/err";
    RunResult r = wait_for(spawn(argv, dir, env, out, err), seconds, out, err);
    std::error_code ec;
    std::filesystem::remove_all(pattern, ec);
    return r;
}
