#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "console_sdl.h"
#include "entry.h"
#include "frame_loop.h"
#include "frame_wait.h"
#include "music_double.h"
#include "settings.h"
#include "timer.h"

namespace {

// The frame loop against the music double and a window on SDL's off-screen driver.
struct FrameLoop : ::testing::Test {
    DisplayObjects display;
    void SetUp() override
    {
        SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
        use_sdl_console(platform);
        reset_settings();
        select_display_mode(3);
        music_double_install();
        music_handle = BASS_MusicLoad(0, "stupid.it", 0, 0, BASS_MUSIC_LOOP);
        try {
            build_display(display);
        } catch (const ptc::DynamicError& e) {
            tear_down_display(display);
            GTEST_SKIP() << "no off-screen video driver: " << e.what();
        }
    }
    void TearDown() override { tear_down_display(display); }
};

}  // namespace

TEST_F(FrameLoop, EndsOnThePositionReadAtTheEndOfATurn)
{
    struct Case {
        const char* what;
        DWORD raw;
    };
    // The first turn's end test sees 0 whatever the music says; its own read then ends the loop.
    const Case cases[] = {
        {"order 29 row 0", 29},
        {"order 40 row 3", 3u << 16 | 40},
        {"a failed read", 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        music_double_set_raw_position(c.raw);
        EXPECT_EQ(run_frame_loop(display), 1u) << c.what;
    }
}

TEST_F(FrameLoop, RunsOnBelowOrder29)
{
    music_double_set_position(28, 63);
    // Order 29 arrives once the loop has read the position at the end of five
    // turns (each turn also reads it in the timeline), however slow the machine.
    const uint32_t reads_before = music_double_position_reads();
    std::thread later([reads_before] {
        for (int wait = 0; wait < 60000 && music_double_position_reads() < reads_before + 10; wait++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        music_double_set_position(29, 0);
    });
    uint32_t frames = run_frame_loop(display);
    later.join();
    EXPECT_GE(frames, 5u);
}

TEST_F(FrameLoop, APendingKeyEndsTheShowBeforeTheFirstFrame)
{
    music_double_set_position(0, 0);
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    SDL_PushEvent(&event);
    EXPECT_EQ(run_frame_loop(display), 0u);
    EXPECT_EQ(run_frame_loop(display), 0u) << "the key stays pending";
}

TEST(DisplaySetUp, WithoutAScreenFailsAndTearsDownCleanly)
{
    SDL_setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    reset_settings();
    select_display_mode(4);
    DisplayObjects display;
    EXPECT_THROW(build_display(display), ptc::DynamicError);
    EXPECT_NE(display.console, nullptr);
    EXPECT_EQ(display.surface, nullptr) << "nothing after the failed open is built";
    tear_down_display(display);
    EXPECT_EQ(display.console, nullptr);
}

TEST(FrameWait, EndsOnlyOnceTheTimerCountsAStep)
{
    // Marks at the start of the wait and part-way into it: either way the wait
    // ends no earlier than 34 ms after the mark, by the same clock.
    for (uint32_t head_start_ms : {0u, 10u, 32u, 33u, 0u, 20u}) {
        timer_mark();
        std::this_thread::sleep_for(std::chrono::milliseconds(head_start_ms));
        wait_for_timer_step();
        uint32_t elapsed = timer_now() - timer_mark_ticks();
        EXPECT_GE(elapsed, 34u) << head_start_ms;
        EXPECT_GE(timer_delta(), 1) << head_start_ms;
    }
}
