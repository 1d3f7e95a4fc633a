// The live backend in real time: with no sound, with SDL's dummy output
// device (which consumes samples at the real rate), and with no device to be
// had at all. The position keeps pace with the clock, the syncs of every row
// heard have run by the time its position shows, on a thread of the layer's.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>

#include "music_player.h"
#include "music_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

struct LiveCase {
    const char* name;
    int device;
    const char* sdl_driver;  // SDL_AUDIODRIVER for the test, null: left alone
    bool notice;             // one line on standard error
};

void PrintTo(const LiveCase& c, std::ostream* os)
{
    *os << c.name;
}

class LivePlay : public ::testing::TestWithParam<LiveCase> {};

TEST_P(LivePlay, KeepsRealTimePaceAndRunsSyncsOfRowsHeard)
{
    const LiveCase& c = GetParam();
    if (!have_module(cuyo_module))
        GTEST_SKIP() << cuyo_module << " is missing (make deps installs it)";
    if (c.sdl_driver)
        setenv("SDL_AUDIODRIVER", c.sdl_driver, 1);
    music_use_backend(music_live_backend());
    sync_recorder_clear();

    testing::internal::CaptureStderr();
    int ok = BASS_Init(c.device, 44100, 0, nullptr);
    std::string said = testing::internal::GetCapturedStderr();
    unsetenv("SDL_AUDIODRIVER");
    ASSERT_NE(ok, 0) << "BASS_Init failed";
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), c.notice ? 1 : 0) << said;

    HMUSIC h = BASS_MusicLoad(0, cuyo_module, 0, 0, BASS_MUSIC_LOOP);
    ASSERT_NE(h, 0u);
    sync_recorder_register(h, 1, 0xFFFF, 1);
    sync_recorder_register(h, 2, 0xFFFF, 2);
    BASS_Start();
    Clock::time_point started = Clock::now();
    BASS_MusicPlay(h);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    BASS_Stop();
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // Whatever was heard before the stop is published a moment later.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    DWORD p = BASS_ChannelGetPosition(h);
    std::vector<SyncCall> syncs = sync_recorder_calls();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(BASS_ChannelGetPosition(h), p) << "the position moved after BASS_Stop";
    BASS_Free();

    // cuyo.it plays every row in 5280 samples; allow for a busy machine and
    // for the device's buffers.
    uint32_t order = p & 0xFFFF, row = p >> 16;
    double rows = seconds * 44100 / 5280;
    ASSERT_EQ(order, 0u);
    EXPECT_GE(row, rows * 0.6 - 3) << seconds << " s";
    EXPECT_LE(row, rows + 2) << seconds << " s";

    std::map<DWORD, int> expected, counted;
    for (const NoteStart& s : note_starts_along_orders(cuyo_module, 1))
        if (s.row <= row)
            expected[s.instrument]++;
    for (const SyncCall& s : syncs) {
        counted[s.user]++;
        EXPECT_NE(s.thread, std::this_thread::get_id()) << "a sync ran on the caller's thread";
    }
    EXPECT_EQ(counted, expected) << "up to row " << row;
}

INSTANTIATE_TEST_SUITE_P(
    Devices, LivePlay,
    ::testing::Values(LiveCase{"no_sound", BASS_DEVICE_NOSOUND, nullptr, false},
                      LiveCase{"dummy_device", BASS_DEVICE_DEFAULT, "dummy", false},
                      LiveCase{"no_device_at_all", BASS_DEVICE_DEFAULT, "no_such_driver", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
