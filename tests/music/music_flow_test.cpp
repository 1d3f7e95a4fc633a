// Note starts as a module actually plays them: a test-made module with
// pattern loops (one of a single row onto itself), a pattern delay, a note delay, a retrigger, a break into the
// middle of the next pattern, a skipped order entry, a jump over an order,
// notes without an instrument, an instrument without a note, and note-off,
// cut and fade, played twice round (loop flag) on the offline backend and in
// silent real time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <tuple>

#include "it_writer.h"
#include "music_live.h"
#include "music_player.h"
#include "music_test_support.h"

namespace {

enum { B = 2, C = 3, Q = 17, S = 19 };
enum { off = 255, cut = 254, fade = 253 };

ItSong flow_song(int speed, int tempo)
{
    ItSong song;
    song.speed = speed;
    song.tempo = tempo;
    song.samples = 3;
    song.orders = {0, 1, 254, 2, 3, 4, 255};
    song.patterns = {
        {8,
         {
             {0, 0, 60, 1, 0, 0}, {0, 1, 62, 2, 0, 0}, {0, 2, -1, 3, 0, 0}, {0, 3, off, 0, 0, 0},
             {1, 0, 64, 0, 0, 0}, {1, 1, cut, 0, 0, 0}, {1, 2, 65, 0, 0, 0}, {1, 3, 60, 0, 0, 0},
             {2, 0, 67, 2, 0, 0}, {2, 3, -1, 0, S, 0xB0},         // loop start
             {3, 1, 69, 0, 0, 0}, {3, 3, fade, 0, 0, 0},
             {4, 0, 71, 0, 0, 0}, {4, 3, -1, 0, S, 0xB2},         // back to row 2, twice
             {5, 0, 72, 1, Q, 0x31}, {5, 1, 74, 3, S, 0xE2},     // retrigger; row delay
             {6, 0, 76, 2, S, 0xD1},                             // note delay
             {7, 0, -1, 0, C, 0x04}, {7, 1, 77, 1, 0, 0},        // break to row 4
         }},
        {8,
         {
             {0, 0, 60, 3, 0, 0}, {1, 0, 60, 3, 0, 0}, {2, 0, 60, 3, 0, 0}, {3, 0, 60, 3, 0, 0},
             {4, 0, 79, 1, 0, 0}, {5, 1, 81, 3, 0, 0},
         }},
        {4, {{0, 0, 83, 2, 0, 0}, {1, 2, 84, 0, B, 5}}},  // jump over order 4
        {4, {{0, 0, 60, 1, 0, 0}, {1, 0, 60, 1, 0, 0}}},
        {4,
         {
             {0, 0, 86, 3, 0, 0}, {0, 4, -1, 0, S, 0xB0},
             {1, 4, -1, 0, S, 0xB1},                        // rows 0 and 1 again
             {2, 1, 88, 1, 0, 0}, {2, 4, -1, 0, S, 0xB1},    // row 2 again, on its own
         }},
    };
    return song;
}

using Start = std::tuple<uint32_t, uint32_t, DWORD, DWORD>;  // order, row, instrument, note

// One pass of flow_song, as played.
const std::vector<Start> one_pass = {
    {0, 0, 1, 60}, {0, 0, 2, 62},
    {0, 1, 1, 64}, {0, 1, 3, 65},
    {0, 2, 2, 67}, {0, 3, 2, 69}, {0, 4, 2, 71},
    {0, 2, 2, 67}, {0, 3, 2, 69}, {0, 4, 2, 71},
    {0, 2, 2, 67}, {0, 3, 2, 69}, {0, 4, 2, 71},
    {0, 5, 1, 72}, {0, 5, 3, 74},
    {0, 6, 2, 76},
    {0, 7, 1, 77},
    {1, 4, 1, 79}, {1, 5, 3, 81},
    {3, 0, 2, 83}, {3, 1, 3, 84},
    {5, 0, 3, 86}, {5, 0, 3, 86},
    {5, 2, 1, 88}, {5, 2, 1, 88},
};

struct FlowCase {
    const char* name;
    const MusicBackend* (*backend)();
    int device;
    int speed, tempo;  // rows from 432 samples (1, 255) to 20672 (6, 32)
};

void PrintTo(const FlowCase& c, std::ostream* os)
{
    *os << c.name;
}

class Flow : public ::testing::TestWithParam<FlowCase> {};

TEST_P(Flow, SyncsFollowTheRowsAsPlayed)
{
    const FlowCase& c = GetParam();
    std::string path = it_module_file(flow_song(c.speed, c.tempo));
    music_use_backend(c.backend());
    sync_recorder_clear();
    ASSERT_NE(BASS_Init(c.device, 44100, 0, nullptr), 0);
    HMUSIC h = BASS_MusicLoad(0, path.c_str(), 0, 0, BASS_MUSIC_LOOP);
    std::remove(path.c_str());
    ASSERT_NE(h, 0u) << "libopenmpt refused the test module";
    for (DWORD i = 1; i <= 3; i++)
        sync_recorder_register(h, i, 0xFFFF, i);
    BASS_Start();
    BASS_MusicPlay(h);

    const size_t wanted = 2 * one_pass.size() + 1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (uint32_t k = 1; sync_recorder_calls().size() < wanted && k < 30000; k++) {
        if (c.backend == music_offline_backend) {
            music_offline_advance_to_frame(k, nullptr);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (std::chrono::steady_clock::now() > deadline)
                break;
        }
    }
    BASS_Stop();
    BASS_Free();

    std::vector<Start> heard;
    for (const SyncCall& s : sync_recorder_calls())
        heard.push_back(Start{s.position & 0xFFFF, s.position >> 16, s.user, s.note});
    ASSERT_GE(heard.size(), wanted);
    heard.resize(wanted);
    std::vector<Start> expected = one_pass;
    expected.insert(expected.end(), one_pass.begin(), one_pass.end());
    expected.push_back(one_pass[0]);
    EXPECT_EQ(heard, expected);
}

INSTANTIATE_TEST_SUITE_P(Backends, Flow,
                         ::testing::Values(FlowCase{"offline", music_offline_backend, -1, 2, 200},
                                           FlowCase{"offline_fastest", music_offline_backend, -1, 1, 255},
                                           FlowCase{"offline_slow", music_offline_backend, -1, 6, 32},
                                           FlowCase{"live_silent", music_live_backend, BASS_DEVICE_NOSOUND, 2, 200}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
