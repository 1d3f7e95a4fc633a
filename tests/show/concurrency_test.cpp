#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "composer.h"
#include "music_double.h"
#include "show_random.h"
#include "tear.h"
#include "test_support.h"
#include "timeline.h"
#include "triangle_field.h"

namespace {

class ShowLock : public ::testing::Test {
protected:
    void SetUp() override
    {
        music_double_install();
        music_handle = BASS_MusicLoad(0, "stupid.it", 0, 0, BASS_MUSIC_LOOP);
        reset_show_state();
        clear_tear();
        show_random_state = 1;
        seed_triangle_field();
        register_show_syncs();
    }
};

struct NoteState {
    int32_t tear[tear_band_count];
    float flash, swell_phase;
    int32_t pic_select, sub_on, inst1_step;
    uint32_t random_state;

    static NoteState take()
    {
        NoteState s;
        std::memcpy(s.tear, tear_offsets, sizeof s.tear);
        s.flash = ::flash;
        s.swell_phase = ::swell_phase;
        s.pic_select = ::pic_select;
        s.sub_on = ::sub_on;
        s.inst1_step = ::inst1_step;
        s.random_state = show_random_state;
        return s;
    }
    bool operator==(const NoteState& o) const
    {
        return std::memcmp(tear, o.tear, sizeof tear) == 0 && flash == o.flash &&
               swell_phase == o.swell_phase && pic_select == o.pic_select && sub_on == o.sub_on &&
               inst1_step == o.inst1_step && random_state == o.random_state;
    }
};

// Notes from a second thread while the main thread composes and updates: no
// note may land inside a composition, and none may be lost.
TEST_F(ShowLock, NotesFromAnotherThreadLandBetweenFrames)
{
    std::atomic<int> frames{0};
    int notes = 0;
    std::thread player([&] {
        // Notes keep coming for the whole run of frames, and for at least 2000 rounds.
        while (frames < 40 || notes < 2000) {
            music_double_note(7);
            music_double_note(1);
            music_double_note(2);
            notes++;
        }
    });

    GuardedFrame frame;
    bool stable = true;
    for (; frames < 40; frames++) {
        show_lock();
        const NoteState before = NoteState::take();
        compose_frame(frame.pixels());
        stable = stable && NoteState::take() == before;
        show_unlock();
        show_lock();
        timeline_update(1);
        show_unlock();
        std::this_thread::yield();  // a live loop waits for its timer here
    }
    player.join();
    EXPECT_TRUE(stable) << "a note changed the state during a composition";
    EXPECT_EQ(inst1_step, notes % 7 - 1) << "a note of instrument 1 was lost";
    EXPECT_TRUE(frame.guards_intact());
}

// A note that arrives on the thread holding the lock waits for show_unlock
// instead of deadlocking or landing inside the update; several keep their order.
TEST_F(ShowLock, NotesOnTheLockingThreadWaitForUnlock)
{
    show_lock();
    on_instrument1(0, 0, 0, 0);
    on_instrument2(0, 0, 0, 0);
    on_instrument1(0, 0, 0, 0);
    EXPECT_EQ(inst1_step, -1);
    EXPECT_EQ(flash, 0.0f);
    timeline_update(1);
    show_unlock();
    EXPECT_EQ(inst1_step, 1);
    EXPECT_EQ(flash, 1.0f);

    // Without a lock held, a note on the main thread applies at once.
    on_instrument1(0, 0, 0, 0);
    EXPECT_EQ(inst1_step, 2);
}

}  // namespace
