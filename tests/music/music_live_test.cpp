// The live backend in real time: with no sound, with SDL's dummy output
// device (which consumes samples at the real rate), and with no device to be
// had at all. The position keeps pace with the clock, the syncs of every row
// heard have run by the time its position shows, on a thread of the layer's.
#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <map>

#include "music_live.h"
#include "music_player.h"
#include "music_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

struct LiveCase {
    const char* name;
    int device;
    const char* sdl_driver;  // SDL_AUDIODRIVER for the test, null: left alone
    const char* alsa_config; // ALSA_CONFIG_PATH for the test, null: left alone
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
        set_test_env("SDL_AUDIODRIVER", c.sdl_driver);
    if (c.alsa_config)
        set_test_env("ALSA_CONFIG_PATH", c.alsa_config);
    music_use_backend(music_live_backend());
    sync_recorder_clear();

    testing::internal::CaptureStderr();
    int ok = BASS_Init(c.device, 44100, 0, nullptr);
    std::string said = testing::internal::GetCapturedStderr();
    unset_test_env("SDL_AUDIODRIVER");
    unset_test_env("ALSA_CONFIG_PATH");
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
        // Not before its row can be heard: the row's start is known to within
        // one read of 256 samples (6 ms).
        double row_start = (s.position >> 16) * 5280 / 44100.0;
        EXPECT_GE(std::chrono::duration<double>(s.when - started).count(), row_start - 0.015)
            << "the sync of row " << (s.position >> 16) << " ran before the row was heard";
    }
    EXPECT_EQ(counted, expected) << "up to row " << row;
}

INSTANTIATE_TEST_SUITE_P(
    Devices, LivePlay,
    ::testing::Values(LiveCase{"no_sound", BASS_DEVICE_NOSOUND, nullptr, nullptr, false},
                      LiveCase{"dummy_device", BASS_DEVICE_DEFAULT, "dummy", nullptr, false},
                      LiveCase{"no_device_at_all", BASS_DEVICE_DEFAULT, "no_such_driver", nullptr, true},
                      // ALSA without a configuration finds no card and says so
                      // in lines of its own, which must not reach the user.
                      LiveCase{"alsa_without_cards", BASS_DEVICE_DEFAULT, "alsa", "/nonexistent", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

std::mutex show_lock;  // stands for the lock a show handler waits for
std::atomic<int> handler_entries{0};

void blocking_handler(HSYNC, DWORD, DWORD, DWORD)
{
    handler_entries++;
    std::lock_guard<std::mutex> wait_for_the_show(show_lock);
}

void quiet_handler(HSYNC, DWORD, DWORD, DWORD) {}

// A handler stuck behind the show's lock for one and a half seconds holds up
// neither the sound (the device keeps taking samples, so the position
// catches up at once) nor the layer's calls on the main thread.
TEST(LiveSyncs, BlockedHandlerHoldsUpNeitherSoundNorLayer)
{
    if (!have_module(cuyo_module))
        GTEST_SKIP() << cuyo_module << " is missing (make deps installs it)";
    set_test_env("SDL_AUDIODRIVER", "dummy");
    music_use_backend(music_live_backend());
    ASSERT_NE(BASS_Init(BASS_DEVICE_DEFAULT, 44100, 0, nullptr), 0);
    unset_test_env("SDL_AUDIODRIVER");
    HMUSIC h = BASS_MusicLoad(0, cuyo_module, 0, 0, BASS_MUSIC_LOOP);
    ASSERT_NE(h, 0u);
    BASS_ChannelSetSync(h, BASS_SYNC_MUSICINST, 0xFFFF0001u, blocking_handler, 0);

    std::unique_lock<std::mutex> held(show_lock);
    handler_entries = 0;
    Clock::time_point started = Clock::now();
    BASS_Start();
    BASS_MusicPlay(h);
    while (handler_entries == 0 && Clock::now() - started < std::chrono::seconds(3))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(handler_entries, 1) << "no note of instrument 1 within 3 s";

    // The layer answers while the handler waits.
    auto answer = std::async(std::launch::async, [h] {
        return BASS_ChannelSetSync(h, BASS_SYNC_MUSICINST, 0xFFFF0002u, quiet_handler, 0) != 0 &&
               BASS_ChannelGetPosition(h) != 0xFFFFFFFFu;
    });
    bool answered = answer.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    held.unlock();
    EXPECT_TRUE(answered) << "a layer call waited for the blocked handler";
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    DWORD p = BASS_ChannelGetPosition(h);
    BASS_Free();
    if (answered) {
        EXPECT_TRUE(answer.get());
    }

    double rows = seconds * 44100 / 5280;
    uint32_t heard = (p & 0xFFFF) * 64 + (p >> 16);
    EXPECT_GE(heard, rows * 0.7 - 2) << "the position fell behind while the handler waited";
    EXPECT_LE(heard, rows + 2);
}

}  // namespace

namespace {

// Reads the position every 30 ms for `ms`, as the show's frame loop does.
DWORD poll_position(HMUSIC h, int ms)
{
    DWORD p = 0;
    for (Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < end;) {
        p = BASS_ChannelGetPosition(h);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return p;
}

}  // namespace

// The output device goes away in the middle of the music and comes back: the
// position never stands still, every row's syncs run once, one notice is
// given, and the device takes the music again once it is back.
TEST(LiveDevice, GoesOnSilentlyWhileTheOutputIsGoneAndTakesItBack)
{
    if (!have_module(cuyo_module))
        GTEST_SKIP() << cuyo_module << " is missing (make deps installs it)";
    set_test_env("SDL_AUDIODRIVER", "dummy");
    music_use_backend(music_live_backend());
    sync_recorder_clear();
    ASSERT_NE(BASS_Init(BASS_DEVICE_DEFAULT, 44100, 0, nullptr), 0);
    unset_test_env("SDL_AUDIODRIVER");
    HMUSIC h = BASS_MusicLoad(0, cuyo_module, 0, 0, BASS_MUSIC_LOOP);
    ASSERT_NE(h, 0u);
    sync_recorder_register(h, 1, 0xFFFF, 1);
    sync_recorder_register(h, 2, 0xFFFF, 2);
    BASS_Start();
    Clock::time_point started = Clock::now();
    BASS_MusicPlay(h);

    poll_position(h, 600);
    EXPECT_TRUE(music_live_heard_through_device());
    auto rows_since_start = [&] {
        return std::chrono::duration<double>(Clock::now() - started).count() * 44100 / 5280;
    };
    auto heard_row = [](DWORD p) { return (p & 0xFFFF) * 64 + (p >> 16); };

    testing::internal::CaptureStderr();
    music_live_test_unplug(true);
    DWORD while_gone = poll_position(h, 1200);
    double rows_then = rows_since_start();
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_FALSE(music_live_heard_through_device());
    EXPECT_GE(heard_row(while_gone), rows_then * 0.6 - 3) << "the position stood still without the device";

    music_live_test_unplug(false);
    DWORD back = poll_position(h, 1600);
    double rows = rows_since_start();
    EXPECT_TRUE(music_live_heard_through_device()) << "the device was not taken up again";
    BASS_Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    DWORD p = BASS_ChannelGetPosition(h);
    std::vector<SyncCall> syncs = sync_recorder_calls();
    BASS_Free();

    EXPECT_GE(heard_row(back), heard_row(while_gone));
    ASSERT_EQ(p & 0xFFFF, 0u);
    uint32_t row = p >> 16;
    EXPECT_GE(row, rows * 0.6 - 3);
    EXPECT_LE(row, rows + 2);
    std::map<DWORD, int> expected, counted;
    for (const NoteStart& s : note_starts_along_orders(cuyo_module, 1))
        if (s.row <= row)
            expected[s.instrument]++;
    for (const SyncCall& s : syncs)
        counted[s.user]++;
    EXPECT_EQ(counted, expected) << "up to row " << row;
}
