#include <gtest/gtest.h>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "../loader/test_archive.h"
#include "xvfb.h"

// The program itself, run as the viewer runs it, on a private X display.

namespace {

// Pictures rich in colour, so that a screen showing them is far from black
// and shows every level of every channel.
std::vector<uint8_t> picture(int width, int height, int seed)
{
    return make_jpeg(width, height, 3, [seed](int x, int y) {
        return uint32_t((x + seed * 40) & 255) << 16 | uint32_t((y * 2 + seed * 10) & 255) << 8 |
               uint32_t((x + y + seed * 70) & 255);
    });
}

std::vector<std::string> split(const std::string& text, char by)
{
    std::vector<std::string> parts;
    std::stringstream s(text);
    std::string part;
    while (std::getline(s, part, by))
        parts.push_back(part);
    return parts;
}

struct Show : ::testing::Test {
    static Xvfb x;
    static std::string reason;
    std::string dir;

    static void SetUpTestSuite()
    {
        if (!have_program("xdotool"))
            reason = "xdotool is not installed";
        else
            xvfb_start(x, reason);
    }
    static void TearDownTestSuite() { xvfb_stop(x); }

    void SetUp() override
    {
        if (access(program().c_str(), X_OK) != 0)
            GTEST_SKIP() << "the program is not built: " << program();
        dir = make_temp_dir();
        ASSERT_FALSE(dir.empty());
        ASSERT_EQ(mkdir((dir + "/tmp").c_str(), 0700), 0);
    }
    void TearDown() override
    {
        if (!dir.empty())
            remove_tree(dir);
    }
    bool need_display()
    {
        if (x.pid > 0)
            return true;
        reason = reason.empty() ? "no virtual display" : reason;
        return false;
    }
    bool add_module()
    {
        std::error_code ec;
        return std::filesystem::copy_file(module_source, dir + "/stupid.it", ec);
    }
    void add_archive()
    {
        std::vector<TestMember> members = {{"nnn\\loaddah.jpg", picture(400, 300, 0)}};
        const char* names[] = {"plim1", "plim2", "img1", "img2", "img3", "zh", "stupid", "frame1", "vid1", "neo1"};
        int seed = 1;
        for (const char* name : names)
            members.push_back({std::string("nnn\\") + name + ".jpg", picture(400, 300, seed++)});
        ASSERT_TRUE(write_file(dir + "/kwelm", make_stored_archive(members, "glimtglimt")));
    }
    std::vector<std::string> environment(bool with_display) const
    {
        return {std::string("DISPLAY=") + (with_display ? x.display() : ""), "WAYLAND_DISPLAY=",
                "QUARRYPAK_LOG=/dev/null", "TMPDIR=" + dir + "/tmp", "SDL_AUDIODRIVER=dummy"};
    }
    // The id of a window with exactly this name, or "" when there is none.
    std::string find_window(const std::string& name) const
    {
        std::string pattern = "^";
        for (char c : name) {
            if (std::string("[]().*+?^$\\|{}").find(c) != std::string::npos)
                pattern += '\\';
            pattern += c;
        }
        pattern += "$";
        RunResult r = run({"xdotool", "search", "--name", pattern}, "", {"DISPLAY=" + x.display()}, 10);
        auto lines = split(r.out, '\n');
        return lines.empty() ? "" : lines.front();
    }
    // Focus first, then a plain key press through the server's test
    // extension, so a window that vanishes at the press leaves no key held.
    void press(const std::string& window, const char* key) const
    {
        run({"xdotool", "windowfocus", "--sync", window}, "", {"DISPLAY=" + x.display()}, 10);
        run({"xdotool", "key", key}, "", {"DISPLAY=" + x.display()}, 10);
    }
    int frame_lines(const std::string& trace) const
    {
        int n = 0;
        for (const auto& line : split(read_text(trace), '\n'))
            n += line.rfind("frame\t", 0) == 0;
        return n;
    }
};
Xvfb Show::x;
std::string Show::reason;

}  // namespace

TEST_F(Show, WindowedRunShowsPicturesAndEndsOnAKey)
{
    if (!need_display())
        GTEST_SKIP() << reason;
    if (!add_module())
        GTEST_SKIP() << "no module to play: " << module_source;
    add_archive();
    std::string out = dir + "/out", err = dir + "/err", trace = dir + "/trace.tsv";
    pid_t pid = spawn({program(), "--mode", "3", "--no-music", "--trace", trace}, dir, environment(true), out, err);

    // The window comes first, then the pictures load, then frames run.
    std::string window;
    double deadline = now_seconds() + 30;
    while (now_seconds() < deadline && (window.empty() || frame_lines(trace) < 15)) {
        if (window.empty())
            window = find_window("[quorvex] - tamblin");
        usleep(100000);
    }
    ASSERT_FALSE(window.empty()) << read_text(err);
    ASSERT_GE(frame_lines(trace), 15) << read_text(err);

    int w = 0, h = 0;
    auto screen = xvfb_screenshot(x, &w, &h);
    ASSERT_FALSE(screen.empty());
    size_t lit = 0;
    for (uint32_t p : screen)
        lit += (p & 0xFFFFFF) != 0;
    EXPECT_GT(lit, 400u * 300u / 2) << "the show's window is mostly black";

    // Resized to 800 by 400 the picture scales to 533 by 400 with its
    // aspect kept, between black bars of 133 columns.
    run({"xdotool", "windowmove", "--sync", window, "0", "0", "windowsize", "--sync", window, "800", "400"}, "",
        {"DISPLAY=" + x.display()}, 10);
    int left = w, right = -1;
    deadline = now_seconds() + 10;
    while (now_seconds() < deadline && right - left < 450) {
        usleep(200000);
        screen = xvfb_screenshot(x, &w, &h);
        left = w;
        right = -1;
        for (int y = 0; y < 400; y++) {
            for (int xx = 0; xx < 800; xx++) {
                if (screen[size_t(y) * w + xx] & 0xFFFFFF) {
                    left = std::min(left, xx);
                    right = std::max(right, xx);
                }
            }
        }
    }
    EXPECT_GE(right - left, 450) << "the picture did not grow with the window";
    EXPECT_GE(left, 130);
    EXPECT_LE(right, 669);

    press(window, "space");
    RunResult r = wait_for(pid, 15, out, err);
    ASSERT_TRUE(r.finished) << "the show did not end on a key";
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(find_window("[quorvex] - tamblin").empty());
    EXPECT_TRUE(list_dir(dir + "/tmp").empty()) << "temporary files left behind";

    // The trace is whole: a header, then frame lines with every column and a
    // delta of at least one step.
    auto lines = split(read_text(trace), '\n');
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0][0], '#');
    EXPECT_EQ(split(lines[0], '\t').size(), 19u);
    // The module has notes of instruments 1 and 2 from its first order on.
    std::set<std::string> synced;
    for (size_t i = 1; i < lines.size(); i++) {
        auto fields = split(lines[i], '\t');
        if (fields[0] == "frame") {
            ASSERT_EQ(fields.size(), 19u) << lines[i];
            EXPECT_GE(std::atoi(fields[4].c_str()), 1) << lines[i];
        } else {
            ASSERT_EQ(fields[0], "sync") << lines[i];
            ASSERT_EQ(fields.size(), 3u) << lines[i];
            synced.insert(fields[2]);
        }
    }
    EXPECT_TRUE(synced.count("1") && synced.count("2")) << "syncs missing from the trace";
}

// With no window manager nobody resizes the full-screen window; the picture
// must still fill the screen as far as whole factors go, whole and centred:
// the 1024x768 screen takes it twice (800x600), and the 640x480 console once.
TEST_F(Show, FullScreenShowsTheWholePictureScaledAndCentredWithoutAWindowManager)
{
    if (!need_display())
        GTEST_SKIP() << reason;
    if (!add_module())
        GTEST_SKIP() << "no module to play: " << module_source;
    add_archive();
    struct Case {
        const char* mode;
        int width, height;  // of the lit box on the 1024 by 768 screen
    };
    for (const Case& c : {Case{"1", 800, 600}, Case{"4", 400, 300}}) {
        SCOPED_TRACE(std::string("mode ") + c.mode);
        std::string out = dir + "/out", err = dir + "/err", trace = dir + "/trace.tsv";
        unlink(trace.c_str());
        // The only monitor, asked for by number.
        pid_t pid = spawn({program(), "--mode", c.mode, "--no-music", "--display", "0", "--trace", trace}, dir,
                          environment(true), out, err);
        double deadline = now_seconds() + 30;
        while (now_seconds() < deadline && frame_lines(trace) < 15)
            usleep(100000);
        ASSERT_GE(frame_lines(trace), 15) << read_text(err);
        int w = 0, h = 0;
        int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
        for (int shot = 0; shot < 10; shot++) {
            auto screen = xvfb_screenshot(x, &w, &h);
            ASSERT_FALSE(screen.empty());
            for (int y = 0; y < h; y++) {
                for (int xx = 0; xx < w; xx++) {
                    if ((screen[size_t(y) * w + xx] & 0xFFFFFF) == 0)
                        continue;
                    left = std::min(left, xx);
                    right = std::max(right, xx);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
            usleep(150000);
        }
        std::string window = find_window("[quorvex] - tamblin");
        press(window, "space");
        RunResult r = wait_for(pid, 15, out, err);
        EXPECT_TRUE(r.finished);
        EXPECT_EQ(r.exit_code, 0);
        // The pictures are lit nearly to their edges: the lit box is the
        // picture's, less a few pixels at most.
        ASSERT_GE(right, 0) << "nothing on the screen";
        EXPECT_LE(right - left + 1, c.width);
        EXPECT_GE(right - left + 1, c.width - 8);
        EXPECT_LE(bottom - top + 1, c.height);
        EXPECT_GE(bottom - top + 1, c.height - 8);
        EXPECT_NEAR(left, (w - c.width) / 2, 4);
        EXPECT_NEAR(top, (h - c.height) / 2, 4);
    }
}

// The virtual screen is one monitor: asking for another says so plainly.
TEST_F(Show, AMonitorThatIsNotThereIsReported)
{
    if (!need_display())
        GTEST_SKIP() << reason;
    if (!add_module())
        GTEST_SKIP() << "no module to play: " << module_source;
    add_archive();
    std::string out = dir + "/out", err = dir + "/err";
    pid_t pid = spawn({program(), "--mode", "1", "--no-music", "--display", "3"}, dir, environment(true), out, err);
    // The reason also comes in a message box, which a key closes.
    std::string box;
    for (double deadline = now_seconds() + 20; box.empty() && now_seconds() < deadline; usleep(100000))
        box = find_window("[quorvex] - tamblin");
    EXPECT_FALSE(box.empty()) << "no message box";
    if (!box.empty())
        press(box, "Return");
    RunResult r = wait_for(pid, 15, out, err);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.err.find("there is no monitor 3 (there are 1, counted from 0)"), std::string::npos) << r.err;
}

TEST_F(Show, FullScreenSixteenBitModesAreCentredAndBanded)
{
    if (!need_display())
        GTEST_SKIP() << reason;
    if (!add_module())
        GTEST_SKIP() << "no module to play: " << module_source;
    add_archive();
    for (const char* mode : {"2", "5"}) {
        SCOPED_TRACE(std::string("mode ") + mode);
        std::string out = dir + "/out", err = dir + "/err", trace = dir + "/trace.tsv";
        unlink(trace.c_str());
        pid_t pid = spawn({program(), "--mode", mode, "--no-music", "--trace", trace}, dir, environment(true), out, err);
        double deadline = now_seconds() + 30;
        while (now_seconds() < deadline && frame_lines(trace) < 15)
            usleep(100000);
        ASSERT_GE(frame_lines(trace), 15) << read_text(err);
        // Screens are gathered until they show enough colour to tell; every
        // level a 16-bit screen can show belongs to one fixed set, so the
        // union of many screens obeys the same bound.
        int w = 0, h = 0;
        int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
        std::set<uint32_t> reds, greens, blues;
        deadline = now_seconds() + 15;
        while (now_seconds() < deadline && greens.size() <= 8) {
            auto screen = xvfb_screenshot(x, &w, &h);
            ASSERT_FALSE(screen.empty());
            for (int y = 0; y < h; y++) {
                for (int xx = 0; xx < w; xx++) {
                    uint32_t p = screen[size_t(y) * w + xx];
                    if (p == 0)
                        continue;
                    left = std::min(left, xx);
                    right = std::max(right, xx);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    reds.insert(p >> 16 & 255);
                    greens.insert(p >> 8 & 255);
                    blues.insert(p & 255);
                }
            }
            usleep(200000);
        }
        std::string window = find_window("[quorvex] - tamblin");
        press(window, "space");
        RunResult r = wait_for(pid, 15, out, err);
        EXPECT_TRUE(r.finished);
        EXPECT_EQ(r.exit_code, 0);

        // Everything lit lies in one box centred on the screen, no larger
        // than the picture at a whole scale, and a 16-bit screen has at most
        // 32 levels of red and blue and 64 of green.
        ASSERT_GE(right, 0) << "nothing on the screen";
        int scale = std::min(w / 400, h / 300);
        EXPECT_LE(right - left + 1, 400 * scale);
        EXPECT_LE(bottom - top + 1, 300 * scale);
        EXPECT_LE(std::abs(left - (w - 1 - right)), 400 * scale - (right - left + 1) + 1);
        EXPECT_LE(std::abs(top - (h - 1 - bottom)), 300 * scale - (bottom - top + 1) + 1);
        EXPECT_LE(reds.size(), 32u);
        EXPECT_LE(greens.size(), 64u);
        EXPECT_LE(blues.size(), 32u);
        EXPECT_GT(greens.size(), 8u) << "too little on the screen to tell";
    }
}

TEST_F(Show, MissingModuleIsReportedBeforeAnyWindow)
{
    if (!need_display())
        GTEST_SKIP() << reason;
    add_archive();
    std::string out = dir + "/out", err = dir + "/err";
    pid_t pid = spawn({program(), "--mode", "3", "--no-music"}, dir, environment(true), out, err);
    std::string box;
    bool show_window_seen = false;
    double deadline = now_seconds() + 20;
    while (now_seconds() < deadline && box.empty()) {
        box = find_window("zhomba");
        show_window_seen |= !find_window("[quorvex] - tamblin").empty();
        usleep(100000);
    }
    ASSERT_FALSE(box.empty()) << "no message box";
    EXPECT_NE(read_text(err).find(".music not found."), std::string::npos);
    press(box, "Return");
    RunResult r = wait_for(pid, 15, out, err);
    ASSERT_TRUE(r.finished) << "the box did not go away";
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(show_window_seen);
}

TEST_F(Show, WithoutAnyDisplay)
{
    // Without the module the text alone tells it; with it, the display error does.
    struct Case {
        bool module;
        const char* expected;
    };
    for (const Case& c : {Case{false, ".music not found."}, Case{true, "display error"}}) {
        if (c.module && !add_module())
            GTEST_SKIP() << "no module to play: " << module_source;
        add_archive();
        RunResult r = run({program(), "--mode", "3", "--no-music"}, dir, environment(false), 30);
        ASSERT_TRUE(r.finished) << c.expected;
        EXPECT_EQ(r.exit_code, 0) << c.expected;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

TEST_F(Show, TheDialogDecidesWhetherAnythingStarts)
{
    if (!need_display())
        GTEST_SKIP() << reason;
    // No module here: once the audio has started, ".music not found." says so.
    for (const char* key : {"Escape", "Return"}) {
        SCOPED_TRACE(key);
        bool go = std::string(key) == "Return";
        std::string out = dir + "/out", err = dir + "/err";
        pid_t pid = spawn({program()}, dir, environment(true), out, err);
        auto wait_window = [&](const char* name) {
            std::string id;
            double deadline = now_seconds() + 20;
            while (now_seconds() < deadline && id.empty()) {
                id = find_window(name);
                usleep(100000);
            }
            return id;
        };
        std::string dialog = wait_window("choose");
        ASSERT_FALSE(dialog.empty()) << "no setup dialog";
        press(dialog, key);
        if (go) {
            std::string box = wait_window("zhomba");
            ASSERT_FALSE(box.empty()) << "confirming did not start the audio and the module load";
            press(box, "Return");
        }
        RunResult r = wait_for(pid, 15, out, err);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err.find(".music not found.") != std::string::npos, go) << r.err;
    }
}

TEST_F(Show, CommandLine)
{
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* out_has;
        const char* err_has;
    };
    const Case cases[] = {
        {{"--help"}, 0, "usage: tamblin", ""},
        {{"--version"}, 0, "tamblin", ""},
        {{"--mode", "7"}, 2, "", "usage: tamblin"},
        {{"--frobnicate"}, 2, "", "usage: tamblin"},
        {{"-C", "/no/such/folder", "--mode", "3"}, 2, "", "cannot change into"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{program()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        RunResult r = run(argv, dir, environment(false), 10);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exit_code, c.code) << c.args[0];
        EXPECT_NE(r.out.find(c.out_has), std::string::npos) << c.args[0];
        EXPECT_NE(r.err.find(c.err_has), std::string::npos) << c.args[0];
    }
}
