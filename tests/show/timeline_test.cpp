/*
 * Checks how timeline_update, the instrument handlers and setup_show change the show's global
 * state. A music double supplies the song position and the notes. The fixture installs it, loads a
 * song, resets the state, tear, random state and triangle field, then registers the syncs, so
 * music_double_note fires the show's instrument handlers. set_song_position controls the position
 * the timeline reads. Position rules are checked through snapshots of the layer counters after
 * updates at chosen positions, and the other tests trace exact random draws with ShowDraws.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>

#include "music_double.h"
#include "setup_show.h"
#include "show_random.h"
#include "tear.h"
#include "test_support.h"
#include "timeline.h"
#include "triangle_field.h"

namespace {

// Positions count 64 rows per order: 1029 becomes order 16, row 5.
void set_song_position(uint32_t p)
{
    music_double_set_position(p / 64, p % 64);
}

class Timeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        music_double_install();
        music_handle = BASS_MusicLoad(0, "stupid.it", 0, 0, BASS_MUSIC_LOOP);
        // The later steps need a loaded song, so a zero handle stops the test here.
        ASSERT_NE(music_handle, 0u);
        reset_show_state();
        clear_tear();
        show_random_state = 1;
        seed_triangle_field();
        register_show_syncs();
    }
};

// The layer counters the position rules change; the defaulted == lets one EXPECT_EQ compare them
// all, and operator<< prints a mismatch readably.
struct Snapshot {
    int32_t frame_step, vid_step, neo_step, group_mode, logo_on, pic_select, sub_on, greetz_on,
        tasty_on, doggy_on, frames_additive;
    bool operator==(const Snapshot&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Snapshot& s)
{
    return out << "frame " << s.frame_step << " vid " << s.vid_step << " neo " << s.neo_step
               << " group " << s.group_mode << " logo " << s.logo_on << " pic " << s.pic_select
               << " sub " << s.sub_on << " greetz " << s.greetz_on << " tasty " << s.tasty_on
               << " doggy " << s.doggy_on << " additive " << s.frames_additive;
}

Snapshot snapshot()
{
    return {frame_step, vid_step, neo_step, group_mode, logo_on, pic_select,
            sub_on,     greetz_on, tasty_on, doggy_on, frames_additive};
}

struct RuleCase {
    const char* what;
    std::initializer_list<uint32_t> positions;  // one update of delta 1 at each
    Snapshot want;
};

//                       frame vid neo grp logo pic sub grtz tasty dog add
const RuleCase rule_cases[] = {
    {"447: no rule acts", {447}, {-1, -1, -1, 0, 0, -1, 0, 0, 0, 0, 0}},
    {"448: group and the first frame picture", {447, 448}, {0, -1, -1, 1, 0, -1, 0, 0, 0, 0, 0}},
    {"frame pictures step once per update", {448, 449, 450}, {2, -1, -1, 1, 0, -1, 0, 0, 0, 0, 0}},
    {"the frame sequence wraps after six", {448, 449, 450, 451, 452, 453, 454},
     {0, -1, -1, 1, 0, -1, 0, 0, 0, 0, 0}},
    {"first update in 576..703", {600}, {-1, 0, -1, 0, 1, 3, 0, 0, 0, 0, 0}},
    {"576 after the group section", {500, 576}, {-1, 0, -1, 0, 1, 3, 0, 0, 0, 0, 0}},
    {"704: logo off, greetings on, the picture stays", {600, 700, 704},
     {-1, 2, -1, 0, 0, 3, 0, 1, 0, 0, 0}},
    {"1029 mod 8 = 5: no tasty", {1029}, {-1, -1, -1, 0, 0, -1, 0, 0, 0, 1, 0}},
    {"1032: tasty", {1032}, {-1, -1, -1, 0, 0, -1, 0, 0, 1, 1, 0}},
    {"1024 stops the vid pictures once", {1000, 1024, 1025},
     {1, -1, -1, 0, 0, -1, 0, 0, 1, 1, 0}},
    {"a jump over 1024..1279: vid steps until 1280 stops it, no doggy", {1000, 1300},
     {-1, -1, 0, 0, 1, 7, 0, 0, 0, 0, 0}},
    {"neo pictures step", {1300, 1301, 1302}, {-1, -1, 2, 0, 0, 7, 0, 0, 0, 0, 0}},
    {"1280: doggy off, tasty kept from 1276", {1032, 1276, 1280},
     {-1, -1, 0, 0, 0, 7, 0, 0, 1, 0, 0}},
    {"1536: frame pictures added under the tear", {1400, 1536, 1537},
     {1, -1, -1, 0, 0, 7, 0, 0, 0, 0, 1}},
    {"1792: group2", {1792}, {0, -1, -1, 2, 0, -1, 0, 0, 0, 0, 1}},
};

// Each case starts from reset state and runs one update of delta 1 per listed position, in order,
// because several rules depend on what an earlier update set.
TEST_F(Timeline, PositionRulesAtTheirBoundaries)
{
    for (const RuleCase& c : rule_cases) {
        reset_show_state();
        for (uint32_t p : c.positions) {
            set_song_position(p);
            timeline_update(1);
        }
        EXPECT_EQ(snapshot(), c.want) << c.what;
    }
}

// A position read that fails, all bits set, acts like the song's end: the expected values match
// the 1792 case, with group2 and additive frame pictures.
TEST_F(Timeline, FailedPositionReadCountsAsTheEnd)
{
    music_double_set_raw_position(0xFFFFFFFFu);
    timeline_update(1);
    EXPECT_EQ(frames_additive, 1);
    EXPECT_EQ(frame_step, 0);
    EXPECT_EQ(group_mode, 2);
}

TEST_F(Timeline, InstrumentOneStepsThroughThePictures)
{
    // Notes cycle inst1_step through 0..5, then -1, then 0 again; a note never stores 6.
    const int32_t want[] = {0, 1, 2, 3, 4, 5, -1, 0};
    for (int32_t w : want) {
        music_double_note(1);
        EXPECT_EQ(inst1_step, w);
    }
    inst1_step = 6;  // set from outside: the next update takes it back
    timeline_update(1);
    EXPECT_EQ(inst1_step, -1);
}

TEST_F(Timeline, FlashDecaysOverTenSteps)
{
    // A note of instrument 2 sets flash to 1; each update of delta 1 then takes 0.1 off.
    music_double_note(2);
    EXPECT_EQ(flash, 1.0f);
    timeline_update(1);
    EXPECT_EQ(flash, 0.9f);
    // The field colour at flash 0.9 is checked exactly.
    EXPECT_EQ(field_colour(flash), 211u << 16 | 125u << 8 | 89u);
    for (int i = 0; i < 9; i++)
        timeline_update(1);
    // Nine more updates reach 0, and a further update keeps it there rather than going negative.
    EXPECT_EQ(flash, 0.0f);
    timeline_update(1);
    EXPECT_EQ(flash, 0.0f);
}

TEST_F(Timeline, InstrumentSevenTearsTurnsAndPicks)
{
    // A start whose last draw turns the subtractive overlay on.
    uint32_t seed = 0;
    // Searches for a seed whose 78th draw, the note's last, is above 90 mod 100, the value that
    // turns sub_on on.
    for (;; seed++) {
        ShowDraws d{seed};
        d.skip(77);
        if (d.next() % 100 > 90)
            break;
    }
    swell_phase = 0.5f;
    show_random_state = seed;
    music_double_note(7);

    // Replays the note: one draw per tear band, mod 100 minus 50, then the swell phase advances by
    // a draw mod 62830 times 0.0001 in double before the cast to float, then the picture is a draw
    // mod 8.
    ShowDraws d{seed};
    for (int32_t e : tear_offsets)
        ASSERT_EQ(e, d.next() % 100 - 50);
    EXPECT_EQ(swell_phase, static_cast<float>(static_cast<double>(0.5f) + (d.next() % 62830) * 0.0001));
    EXPECT_EQ(pic_select, d.next() % 8);
    EXPECT_EQ(sub_on, 1);
    // Skips the draw that set sub_on, leaving the replay where the note left the generator.
    d.next();
    EXPECT_EQ(show_random_state, d.state) << "78 draws a note";
}

TEST_F(Timeline, OtherInstrumentsChangeNothing)
{
    // Notes of instruments 3 and 8 draw nothing: the random state stays where seeding the field
    // left it, six draws per triangle.
    music_double_note(3);
    music_double_note(8);
    ShowDraws seeded;
    seeded.skip(6 * triangle_count);
    EXPECT_EQ(show_random_state, seeded.state);
    EXPECT_EQ(inst1_step, -1);
    EXPECT_EQ(flash, 0.0f);
    EXPECT_EQ(pic_select, -1);
}

// An update of delta 2 moves the time-based values twice as far, but frame_step still steps by
// one.
TEST_F(Timeline, DeltaScalesTimeButNotTheCounters)
{
    greetz_on = 1;
    frame_step = 0;
    swell_phase = 1.0f;
    triangle_field[0].spin = 0.01f;
    triangle_field[0].angle = 0.0f;
    const uint32_t state = show_random_state;
    timeline_update(2);
    EXPECT_EQ(greetz_y, 290);
    // The swell phase advances 0.1 per unit of delta.
    EXPECT_EQ(swell_phase, static_cast<float>(1.0 + 0.2));
    EXPECT_EQ(frame_step, 1);
    EXPECT_EQ(triangle_field[0].angle, static_cast<float>(2 * static_cast<double>(0.01f)));
    EXPECT_EQ(show_random_state, state) << "an untorn update draws nothing";
    // The swell of this update used the phase from before it.
    const double k = 1.0 + 0.7 * std::sin(1.0);
    // The radius uses the old phase of 1.0, so the base radius is scaled by 1 + 0.7 sin(1.0),
    // about 1.589.
    EXPECT_EQ(triangle_field[5].radius, static_cast<int32_t>(triangle_field[5].base_radius * k));
}

}  // namespace

namespace {

// The set-up seeds the field as its first draws, clears the tear and leaves
// the three handlers answering their instruments and nothing else.
TEST(SetupShow, SeedsClearsAndRegisters)
{
    music_double_install();
    music_handle = BASS_MusicLoad(0, "stupid.it", 0, 0, BASS_MUSIC_LOOP);
    reset_show_state();
    show_random_state = 1;
    // The tear is set nonzero first, so the test sees setup_show clear it.
    for (int32_t& e : tear_offsets)
        e = -9;
    setup_show();

    ShowDraws d;
    // Triangle 0's x comes from the first draw, mod 600 minus 100; then all six draws per triangle
    // must be used, and no more.
    EXPECT_EQ(triangle_field[0].x, d.next() % 600 - 100);
    d.skip(6 * triangle_count - 1);
    EXPECT_EQ(show_random_state, d.state);
    for (int32_t e : tear_offsets)
        ASSERT_EQ(e, 0);

    // None of these three notes draws a number, so the random state has not moved by the check
    // below.
    music_double_note(1);
    music_double_note(2);
    music_double_note(4);
    EXPECT_EQ(inst1_step, 0);
    EXPECT_EQ(flash, 1.0f);
    EXPECT_EQ(show_random_state, d.state);
    // Instrument 7 picks a picture with a draw mod 8, so pic_select leaves -1.
    music_double_note(7);
    EXPECT_NE(pic_select, -1);
}

}  // namespace
