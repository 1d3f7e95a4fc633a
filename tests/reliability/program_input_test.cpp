// The program with damaged inputs beside it: a "kwelm" that is cut short,
// under another password or no archive at all still gives a running show
// (with whatever pictures could be read) that ends normally; a "stupid.it"
// the module player cannot load is reported as ".music not found." and the
// program still exits 0.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "../app/xvfb.h"
#include "../loader/test_archive.h"

namespace {

// Top byte of each linear congruential step, so n and seed fix the bytes.
std::vector<uint8_t> random_bytes(size_t n, uint32_t seed)
{
    std::vector<uint8_t> b(n);
    for (uint8_t& x : b) {
        seed = seed * 1664525u + 1013904223u;
        x = uint8_t(seed >> 24);
    }
    return b;
}

std::vector<uint8_t> good_archive(const char* password)
{
    std::vector<TestMember> members;
    const char* names[] = {"loaddah", "plim1", "plim2", "img1", "img2", "img3", "zh", "stupid", "frame1", "vid1", "neo1"};
    int seed = 0;
    for (const char* name : names) {
        members.push_back({std::string("nnn\\") + name + ".jpg", make_jpeg(400, 300, 3, [seed](int x, int y) {
                               // Red follows x and green follows y, each shifted by the member's
                               // seed, with blue fixed at 0x40.
                               return uint32_t((x + seed * 40) & 255) << 16 | uint32_t((y + seed * 9) & 255) << 8 | 0x40;
                           })});
        seed++;
    }
    return make_stored_archive(members, password);
}

// Counts trace lines that begin with frame followed by a tab.
int frame_lines(const std::string& trace)
{
    std::stringstream s(read_text(trace));
    std::string line;
    int n = 0;
    while (std::getline(s, line))
        n += line.rfind("frame\t", 0) == 0;
    return n;
}

struct ProgramInputs : ::testing::Test {
    std::string dir;

    void SetUp() override
    {
        // Skipped, not failed, when the program binary is absent or not executable.
        if (access(program().c_str(), X_OK) != 0)
            GTEST_SKIP() << "the program is not built: " << program();
        char pattern[] = "/tmp/tamblin_inputs_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // The private tmp folder becomes the program's TMPDIR and is removed with dir.
        ASSERT_EQ(mkdir((dir + "/tmp").c_str(), 0700), 0);
    }
    void TearDown() override
    {
        // dir stays empty when SetUp skipped before mkdtemp, and then nothing is removed.
        if (!dir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    }
    std::vector<std::string> environment(const std::string& display) const
    {
        // WAYLAND_DISPLAY is set empty and the audio driver to dummy; the program's log goes to
        // /dev/null.
        return {"DISPLAY=" + display, "WAYLAND_DISPLAY=", "QUARRYPAK_LOG=/dev/null", "TMPDIR=" + dir + "/tmp",
                "SDL_AUDIODRIVER=dummy"};
    }
};

}  // namespace

TEST_F(ProgramInputs, UnloadableModuleIsReportedAndTheProgramExitsNormally)
{
    ASSERT_TRUE(write_file(dir + "/kwelm", good_archive("glimtglimt")));
    struct Case {
        const char* what;
        std::vector<uint8_t> module;
    } cases[] = {
        {"empty", {}},
        {"random bytes", random_bytes(20000, 7)},
        {"module header then noise", [] {
             std::vector<uint8_t> b = {'I', 'M', 'P', 'M'};
             auto r = random_bytes(3000, 8);
             b.insert(b.end(), r.begin(), r.end());
             return b;
         }()},
    };
    for (const Case& c : cases) {
        // Each case replaces stupid.it beside the same good kwelm.
        ASSERT_TRUE(write_file(dir + "/stupid.it", c.module));
        // No display: the message comes as text and nothing else is tried.
        RunResult r = run({program(), "--mode", "3", "--no-music"}, dir, environment(""), 30);
        ASSERT_TRUE(r.finished) << c.what;
        EXPECT_EQ(r.exit_code, 0) << c.what;
        // The unloadable module is reported on standard error, yet the exit code stays 0.
        EXPECT_NE(r.err.find(".music not found."), std::string::npos) << c.what << ": " << r.err;
    }
}

TEST_F(ProgramInputs, DamagedPictureArchiveStillGivesARunningShow)
{
    if (!have_program("xdotool"))
        GTEST_SKIP() << "xdotool is not installed";
    std::error_code ec;
    // Needs a real module; the show is not run without one.
    if (!std::filesystem::copy_file(module_source, dir + "/stupid.it", ec))
        GTEST_SKIP() << "no module to play: " << module_source;
    Xvfb x;
    std::string reason;
    if (!xvfb_start(x, reason))
        GTEST_SKIP() << reason;

    std::vector<uint8_t> good = good_archive("glimtglimt");
    struct Case {
        const char* what;
        std::vector<uint8_t> kwelm;
    } cases[] = {
        {"cut in the middle", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2))},
        {"another password", good_archive("not the password")},
        {"not an archive", random_bytes(5000, 3)},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(write_file(dir + "/kwelm", c.kwelm));
        std::string out = dir + "/out", err = dir + "/err", trace = dir + "/trace.tsv";
        // The old trace is removed so that frame lines are counted for this run alone.
        unlink(trace.c_str());
        pid_t pid = spawn({program(), "--mode", "3", "--no-music", "--trace", trace}, dir, environment(x.display()),
                          out, err);
        std::string window;
        double deadline = now_seconds() + 30;
        // Polls every 100 ms for up to 30 s until the window is found and the trace shows at least
        // 15 frames.
        while (now_seconds() < deadline && (window.empty() || frame_lines(trace) < 15)) {
            if (window.empty()) {
                // The window is found by its exact title; the first line of xdotool's output is
                // its id.
                RunResult s = run({"xdotool", "search", "--name", "^\\[quorvex\\] - tamblin$"}, "",
                                  {"DISPLAY=" + x.display()}, 10);
                window = s.out.substr(0, s.out.find('\n'));
            }
            usleep(100000);
        }
        EXPECT_FALSE(window.empty()) << c.what << ": " << read_text(err);
        EXPECT_GE(frame_lines(trace), 15) << c.what << ": " << read_text(err);
        if (!window.empty()) {
            // Focuses the window and presses space to end the show.
            run({"xdotool", "windowfocus", "--sync", window}, "", {"DISPLAY=" + x.display()}, 10);
            run({"xdotool", "key", "space"}, "", {"DISPLAY=" + x.display()}, 10);
        }
        // The show then has 15 seconds to exit, with status 0.
        RunResult r = wait_for(pid, 15, out, err);
        EXPECT_TRUE(r.finished) << c.what << ": the show did not end on a key";
        EXPECT_EQ(r.exit_code, 0) << c.what << ": " << r.err;
    }
    xvfb_stop(x);
}
