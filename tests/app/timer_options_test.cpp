/*
 * Checks the timer's tick arithmetic, the command-line parser and the display-mode settings
 * against tables of expected values. The timer cases feed raw tick pairs to timer_steps, and the
 * delta test runs the live clock from timer_mark. Each settings case calls reset_settings first,
 * so it never sees flags left by the one before.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options.h"
#include "settings.h"
#include "timer.h"

TEST(Timer, StepsAreWholeThirtiethsAndSurviveTheWrap)
{
    struct Case {
        uint32_t now, mark;
        int32_t steps;
    };
    // Each step is a whole thirtieth of a second of milliseconds: 33 ms gives 0, 34 gives 1, 66
    // still 1 and 67 gives 2. Across the wrap, 0xFFFFFFF0 to 20 is 16 + 20 = 36 ms, one step.
    const Case cases[] = {
        {1000, 1000, 0}, {1033, 1000, 0}, {1034, 1000, 1}, {1066, 1000, 1}, {1067, 1000, 2},
        {100, 1000, 128848993},      // the mark lies after now: a full wrap minus 900 ms
        {20, 0xFFFFFFF0u, 1},         // 36 ms across the wrap of the tick counter
        {0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(timer_steps(c.now, c.mark), c.steps) << c.now << " - " << c.mark;
}

TEST(Timer, DeltaCountsFromTheMark)
{
    timer_mark();
    // Spins until the first whole step has passed since the mark, so at least 34 ticks must have
    // elapsed, matching the first table case that yields 1.
    while (timer_delta() == 0) {
    }
    EXPECT_GE(timer_now() - timer_mark_ticks(), 34u);
}

TEST(Options, DisplayNumberGoesWithTheLiveShow)
{
    const char* argv[] = {"tamblin", "--display", "2", "--mode", "1"};
    Options o;
    std::string error;
    ASSERT_TRUE(parse_options(5, argv, o, error)) << error;
    EXPECT_EQ(o.display, 2);
    EXPECT_EQ(o.mode, 1);
    // Reusing o checks that a parse without --display sets display back to -1 rather than keeping
    // the 2 from before.
    const char* without[] = {"tamblin"};
    ASSERT_TRUE(parse_options(1, without, o, error));
    EXPECT_EQ(o.display, -1);
}

TEST(Options, ParsesTheCommandLine)
{
    struct Case {
        std::vector<const char*> args;
        bool ok;
        std::string directory;
        int mode;
        bool no_music;
        std::string trace;
    };
    // Mode must be a whole number from 1 to 5, given as the next argument or after '='. -C and
    // --trace need a value, and an empty one after '=' fails. --no-music takes none. Displays of
    // -1 and 64 fail, as do unknown options and bare words.
    const Case cases[] = {
        {{}, true, "", 0, false, ""},
        {{"-C", "/tmp/x", "--mode", "3", "--no-music", "--trace", "t.tsv"}, true, "/tmp/x", 3, true, "t.tsv"},
        {{"--mode=5", "--trace=out"}, true, "", 5, false, "out"},
        {{"--mode", "1"}, true, "", 1, false, ""},
        {{"--mode", "0"}, false, "", 0, false, ""},
        {{"--mode", "6"}, false, "", 0, false, ""},
        {{"--mode", "3x"}, false, "", 0, false, ""},
        {{"--mode"}, false, "", 0, false, ""},
        {{"-C"}, false, "", 0, false, ""},
        {{"--trace"}, false, "", 0, false, ""},
        {{"--trace="}, false, "", 0, false, ""},
        {{"--no-music=1"}, false, "", 0, false, ""},
        {{"--bogus"}, false, "", 0, false, ""},
        {{"--display"}, false, "", 0, false, ""},
        {{"--display", "-1"}, false, "", 0, false, ""},
        {{"--display", "64"}, false, "", 0, false, ""},
        {{"--display", "one"}, false, "", 0, false, ""},
        {{"stray"}, false, "", 0, false, ""},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"tamblin"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Options o;
        std::string error;
        bool ok = parse_options(static_cast<int>(argv.size()), argv.data(), o, error);
        // The arguments joined with spaces label each failure message.
        std::string line;
        for (auto a : c.args)
            line += std::string(a) + " ";
        ASSERT_EQ(ok, c.ok) << line;
        // A rejected line must only explain itself in error; its fields are not compared.
        if (!ok) {
            EXPECT_FALSE(error.empty()) << line;
            continue;
        }
        EXPECT_EQ(o.directory, c.directory) << line;
        EXPECT_EQ(o.mode, c.mode) << line;
        EXPECT_EQ(o.no_music, c.no_music) << line;
        EXPECT_EQ(o.trace_path, c.trace) << line;
    }
}

TEST(Settings, ModesFollowTheDialogOrder)
{
    // Columns are fullscreen, window_in_640x480 and use_16bit for modes 1 to 5; mode 3 is the only
    // one that is not fullscreen.
    const int32_t expected[5][3] = {{1, 0, 0}, {1, 0, 1}, {0, 0, 0}, {1, 1, 0}, {1, 1, 1}};
    for (int mode = 1; mode <= 5; mode++) {
        reset_settings();
        ASSERT_TRUE(select_display_mode(mode));
        EXPECT_EQ(fullscreen, expected[mode - 1][0]) << mode;
        EXPECT_EQ(window_in_640x480, expected[mode - 1][1]) << mode;
        EXPECT_EQ(use_16bit, expected[mode - 1][2]) << mode;
    }
    // Modes 0 and 6 are refused and leave fullscreen at the 1 the reset gave it.
    reset_settings();
    EXPECT_FALSE(select_display_mode(0));
    EXPECT_FALSE(select_display_mode(6));
    EXPECT_EQ(fullscreen, 1);
}
