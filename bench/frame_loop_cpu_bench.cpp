// Processor time of the live show: the generated show in its window
// (--mode 3 --no-music) on a private Xvfb for FRAME_LOOP_SECONDS (20), ended
// as a window manager's close would end it. Prints the user and system time
// the program used, the share of one core, and the frames it drew.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "generated_content.h"
#include "xvfb.h"

int main()
{
    double seconds = 20;
    if (const char* s = std::getenv("FRAME_LOOP_SECONDS"))
        seconds = std::atof(s) > 0 ? std::atof(s) : seconds;
    const std::string& content = generated_content();
    if (content.empty()) {
        std::fprintf(stderr, "frame_loop_cpu_bench: make-content failed\n");
        return 1;
    }
    Xvfb x;
    std::string reason;
    if (!xvfb_start(x, reason)) {
        std::fprintf(stderr, "frame_loop_cpu_bench: %s\n", reason.c_str());
        return 1;
    }
    std::string trace = content + "/frames.tsv";
    pid_t pid = spawn({program(), "--mode", "3", "--no-music", "--trace", trace}, content,
                      {"DISPLAY=" + x.display(), "WAYLAND_DISPLAY=", "SDL_RENDER_DRIVER=software"},
                      content + "/out.txt", content + "/err.txt");
    usleep(useconds_t(seconds * 1e6));
    kill(pid, SIGTERM);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    xvfb_stop(x);

    double user = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6;
    double system = usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    long frames = 0;
    std::ifstream lines(trace);
    for (std::string line; std::getline(lines, line);)
        frames += line.rfind("frame\t", 0) == 0;
    // The show's start-up (loading the pictures) is inside the measured time too.
    std::printf("live show, %.0f s in a window: processor time %.2f s (user %.2f, system %.2f), "
                "%.0f%% of one core (target: at most 33%%); %ld frames drawn\n",
                seconds, user + system, user, system, 100 * (user + system) / seconds, frames);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::printf("the show did not end cleanly: %s\n", read_text(content + "/err.txt").c_str());
    return 0;
}
