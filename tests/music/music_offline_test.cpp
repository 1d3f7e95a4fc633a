// The offline backend over real modules: syncs against the pattern data,
// the order-by-order position, exact sample counts, looping, determinism.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "music_player.h"
#include "music_test_support.h"

namespace {

// Each instrument's sync records with user = instrument; a sync on one
// particular note records with user = note_sync_user.
constexpr DWORD note_sync_user = 1000;

struct OfflineRun {
    std::vector<DWORD> positions;  // after every frame
    std::vector<SyncCall> syncs;
    std::vector<int16_t> audio;
};

// Plays `path` frame by frame until the position reaches order `end_order`
// (or `max_frames` pass), with a sync on every instrument and one on
// (note_instrument, note).
OfflineRun play_offline(const std::string& path, DWORD flags, uint32_t end_order, uint32_t max_frames,
                        uint32_t note_instrument = 0, uint32_t note = 0)
{
    OfflineRun run;
    music_use_backend(music_offline_backend());
    sync_recorder_clear();
    EXPECT_NE(BASS_Init(-1, 44100, 0, nullptr), 0);
    HMUSIC h = BASS_MusicLoad(0, path.c_str(), 0, 0, flags);
    EXPECT_NE(h, 0u);
    for (uint32_t i = 1; i <= module_instrument_count(path); i++)
        sync_recorder_register(h, i, 0xFFFF, i);
    if (note_instrument)
        sync_recorder_register(h, note_instrument, note, note_sync_user);
    BASS_Start();
    BASS_MusicPlay(h);
    for (uint32_t k = 1; k <= max_frames; k++) {
        music_offline_advance_to_frame(k, &run.audio);
        run.positions.push_back(BASS_ChannelGetPosition(h));
        if ((run.positions.back() & 0xFFFF) >= end_order)
            break;
    }
    run.syncs = sync_recorder_calls();
    BASS_Stop();
    BASS_Free();
    return run;
}

using Key = std::tuple<uint32_t, DWORD>;  // order, user

std::map<Key, int> count_syncs(const std::vector<SyncCall>& syncs, uint32_t end_order)
{
    std::map<Key, int> counts;
    for (const SyncCall& s : syncs)
        if ((s.position & 0xFFFF) < end_order)
            counts[Key{s.position & 0xFFFF, s.user}]++;
    return counts;
}

struct ModuleCase {
    const char* path;
    uint32_t orders;
};

void PrintTo(const ModuleCase& c, std::ostream* os)
{
    *os << c.path << " to order " << c.orders;
}

class OfflineModule : public ::testing::TestWithParam<ModuleCase> {};

// Per order and instrument, the syncs equal the note starts in the pattern
// data; so does the sync on one note. They run on the caller's thread while
// the position names their own row.
TEST_P(OfflineModule, SyncsMatchNoteStartsOfPatternData)
{
    const ModuleCase& c = GetParam();
    if (!have_module(c.path))
        GTEST_SKIP() << c.path << " is missing (make deps installs it)";
    std::vector<NoteStart> starts = note_starts_along_orders(c.path, c.orders);
    ASSERT_FALSE(starts.empty());
    uint32_t note_instrument = starts[0].instrument, note = starts[0].note;

    std::map<Key, int> expected;
    for (const NoteStart& s : starts) {
        expected[Key{s.order, s.instrument}]++;
        if (s.instrument == note_instrument && s.note == note)
            expected[Key{s.order, note_sync_user}]++;
    }
    OfflineRun run = play_offline(c.path, BASS_MUSIC_LOOP, c.orders, 200000, note_instrument, note);
    ASSERT_EQ(run.positions.back() & 0xFFFF, c.orders) << "never reached the last order";
    EXPECT_EQ(count_syncs(run.syncs, c.orders), expected);

    std::multiset<std::tuple<uint32_t, uint32_t, DWORD>> heard, written;  // order, row, user
    for (const SyncCall& s : run.syncs) {
        EXPECT_EQ(s.thread, std::this_thread::get_id());
        if ((s.position & 0xFFFF) < c.orders && s.user != note_sync_user)
            heard.insert({s.position & 0xFFFF, s.position >> 16, s.user});
    }
    for (const NoteStart& s : starts)
        written.insert({s.order, s.row, s.instrument});
    EXPECT_EQ(heard, written) << "syncs ran with the position of another row";
}

// Orders follow one another 0, 1, 2, ... and rows climb inside each order.
TEST_P(OfflineModule, PositionAdvancesOrderByOrder)
{
    const ModuleCase& c = GetParam();
    if (!have_module(c.path))
        GTEST_SKIP() << c.path << " is missing (make deps installs it)";
    OfflineRun run = play_offline(c.path, BASS_MUSIC_LOOP, c.orders, 200000);
    DWORD before = 0;
    std::vector<uint32_t> orders{0};
    for (DWORD p : run.positions) {
        uint32_t order = p & 0xFFFF, row = p >> 16;
        if (order == (before & 0xFFFF))
            EXPECT_GE(row, before >> 16) << "row went back inside order " << order;
        else
            orders.push_back(order);
        before = p;
    }
    std::vector<uint32_t> expected;
    for (uint32_t o = 0; o <= c.orders; o++)
        expected.push_back(o);
    EXPECT_EQ(orders, expected);
}

INSTANTIATE_TEST_SUITE_P(RealModules, OfflineModule,
                         ::testing::Values(ModuleCase{cuyo_module, 8}, ModuleCase{biniax_module, 12}),
                         [](const auto& info) { return info.index == 0 ? "cuyo" : "biniax"; });

// After advancing to frame k the module has given exactly floor(k * 7497 / 5)
// stereo frames, whatever the steps (going back or standing still adds
// nothing), and two runs give the same samples and the same syncs.
TEST(Offline, RendersExactlyUpToEachFrameAndRepeatsItself)
{
    if (!have_module(biniax_module))
        GTEST_SKIP() << biniax_module << " is missing (make deps installs it)";
    const uint32_t steps[] = {1, 2, 3, 7, 7, 5, 8, 100, 101, 997, 1000};
    std::vector<int16_t> audio[2];
    std::vector<SyncCall> syncs[2];
    for (int pass = 0; pass < 2; pass++) {
        music_use_backend(music_offline_backend());
        sync_recorder_clear();
        BASS_Init(-1, 44100, 0, nullptr);
        HMUSIC h = BASS_MusicLoad(0, biniax_module, 0, 0, BASS_MUSIC_LOOP);
        for (uint32_t i = 1; i <= 10; i++)
            sync_recorder_register(h, i, 0xFFFF, i);
        music_offline_advance_to_frame(5, &audio[pass]);
        EXPECT_TRUE(audio[pass].empty()) << "rendered before BASS_MusicPlay";
        BASS_MusicPlay(h);
        uint32_t furthest = 0;
        for (uint32_t k : steps) {
            music_offline_advance_to_frame(k, &audio[pass]);
            furthest = std::max(furthest, k);
            EXPECT_EQ(audio[pass].size(), 2 * (uint64_t(furthest) * 7497 / 5)) << "at frame " << k;
        }
        syncs[pass] = sync_recorder_calls();
        BASS_Free();
    }
    EXPECT_FALSE(syncs[0].empty());
    EXPECT_TRUE(audio[0] == audio[1]) << "two renders differ";
    ASSERT_EQ(syncs[0].size(), syncs[1].size());
    for (size_t i = 0; i < syncs[0].size(); i++)
        EXPECT_EQ(std::tie(syncs[0][i].user, syncs[0][i].note, syncs[0][i].position),
                  std::tie(syncs[1][i].user, syncs[1][i].note, syncs[1][i].position));
}

// With flag 4 the song starts over after its last order and its first order
// plays its notes again; without it the song ends in silence and quiet.
TEST(Offline, LoopFlagPlaysTheSongAgain)
{
    if (!have_module(cuyo_module))
        GTEST_SKIP() << cuyo_module << " is missing (make deps installs it)";
    const uint32_t frames_of_a_minute = 60000 / 34;  // the song lasts about 50 s
    for (DWORD flags : {BASS_MUSIC_LOOP, DWORD(0)}) {
        SCOPED_TRACE(flags);
        OfflineRun run = play_offline(cuyo_module, flags, 0xFFFF, frames_of_a_minute);
        size_t wrap = 0;
        for (size_t i = 1; i < run.positions.size() && !wrap; i++)
            if ((run.positions[i] & 0xFFFF) < (run.positions[i - 1] & 0xFFFF))
                wrap = i;
        size_t first_order_notes = 0;
        for (const SyncCall& s : run.syncs)
            first_order_notes += (s.position & 0xFFFF) == 0;
        if (flags & BASS_MUSIC_LOOP) {
            EXPECT_NE(wrap, 0u) << "the song never started over";
            EXPECT_EQ(run.positions[wrap], 0u);
            EXPECT_EQ(first_order_notes, 2 * note_starts_along_orders(cuyo_module, 1).size());
        } else {
            EXPECT_EQ(wrap, 0u) << "the song started over without the loop flag";
            EXPECT_EQ(first_order_notes, note_starts_along_orders(cuyo_module, 1).size());
            // The last 5 seconds come after the end: silence.
            std::vector<int16_t> tail(run.audio.end() - 2 * 5 * 44100, run.audio.end());
            EXPECT_EQ(tail, std::vector<int16_t>(tail.size(), 0));
        }
    }
}

}  // namespace
