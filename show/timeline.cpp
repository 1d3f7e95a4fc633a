#include "timeline.h"

#include <atomic>
#include <limits>
#include <mutex>
#include <thread>

#include "show_random.h"
#include "tear.h"
#include "triangle_field.h"

int32_t inst1_step = -1;
float flash = 0.0f;
float swell_phase = 0.0f;
int32_t pic_select = -1;
int32_t sub_on = 0;
int32_t frame_step = -1;
int32_t vid_step = -1;
int32_t neo_step = -1;
int32_t frames_additive = 0;
int32_t logo_on = 0;
int32_t group_mode = 0;
int32_t greetz_on = 0;
int32_t greetz_y = 300;
int32_t tasty_on = 0;
int32_t doggy_on = 0;

const int32_t frame_seq[6] = {0, 1, 2, 3, 2, 1};
const int32_t vid_seq[8] = {0, 0, 1, 1, 2, 2, 1, 1};
const int32_t neo_seq[14] = {0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1};

void reset_show_state()
{
    inst1_step = -1;
    flash = 0.0f;
    swell_phase = 0.0f;
    pic_select = -1;
    sub_on = 0;
    frame_step = -1;
    vid_step = -1;
    neo_step = -1;
    frames_additive = 0;
    logo_on = 0;
    group_mode = 0;
    greetz_on = 0;
    greetz_y = 300;
    tasty_on = 0;
    doggy_on = 0;
}

// ---- the show lock ----

namespace {

typedef void NoteEffect();

std::mutex show_mutex;
std::atomic<std::thread::id> lock_owner{};

// Notes that arrived on the thread holding the lock; only that thread touches
// them, and show_unlock applies them before anyone else can take the lock.
constexpr int32_t pending_capacity = 64;
NoteEffect* pending[pending_capacity];
int32_t pending_count = 0;

void run_note(NoteEffect* effect)
{
    if (lock_owner.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
        if (pending_count < pending_capacity)
            pending[pending_count++] = effect;
        else
            effect();  // never in practice; better early than lost
        return;
    }
    show_lock();
    effect();
    show_unlock();
}

void instrument1_effect()
{
    inst1_step++;
    if (inst1_step > 5)
        inst1_step = -1;
}

void instrument2_effect()
{
    flash = 1.0f;
}

void instrument7_effect()
{
    scramble_tear();
    swell_phase = static_cast<float>(static_cast<double>(swell_phase) +
                                     (show_random() % 62830) * 0.0001);
    pic_select = show_random() % 8;
    sub_on = (show_random() % 100) > 90 ? 1 : 0;
}

}  // namespace

void show_lock()
{
    show_mutex.lock();
    lock_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

void show_unlock()
{
    for (int32_t i = 0; i < pending_count; i++)
        pending[i]();
    pending_count = 0;
    lock_owner.store(std::thread::id(), std::memory_order_relaxed);
    show_mutex.unlock();
}

void on_instrument1(HSYNC, DWORD, DWORD, DWORD)
{
    run_note(instrument1_effect);
}

void on_instrument2(HSYNC, DWORD, DWORD, DWORD)
{
    run_note(instrument2_effect);
}

void on_instrument7(HSYNC, DWORD, DWORD, DWORD)
{
    run_note(instrument7_effect);
}

void register_show_syncs()
{
    BASS_ChannelSetSync(music_handle, BASS_SYNC_MUSICINST, 0xFFFF0001u, on_instrument1, 0);
    BASS_ChannelSetSync(music_handle, BASS_SYNC_MUSICINST, 0xFFFF0002u, on_instrument2, 0);
    BASS_ChannelSetSync(music_handle, BASS_SYNC_MUSICINST, 0xFFFF0007u, on_instrument7, 0);
}

// ---- the timeline ----

namespace {

inline void step_counter(int32_t& counter, int32_t last)
{
    if (counter == -1)
        return;
    counter++;
    if (counter > last)
        counter = 0;
}

void apply_position_rules(uint32_t p)
{
    if (p >= 448 && p < 576) {  // P1
        group_mode = 1;
        if (frame_step == -1)
            frame_step = 0;
    }
    if (p >= 576 && p < 1024 && vid_step == -1) {  // P2
        vid_step = 0;
        frame_step = -1;
        logo_on = 1;
        group_mode = 0;
    }
    if (p >= 576 && p < 704) {  // P3
        logo_on = 1;
        pic_select = 3;
        sub_on = 0;
    }
    if (p >= 704 && p < 832) {  // P4
        logo_on = 0;
        greetz_on = 1;
    }
    if (p >= 1024 && p < 1280) {  // P5
        if (vid_step != -1) {
            vid_step = -1;
            frame_step = 0;
            logo_on = 0;
        }
        doggy_on = 1;
        tasty_on = (p % 8) < 5 ? 1 : 0;
    }
    if (p >= 1280 && p < 1536 && neo_step == -1) {  // P6
        neo_step = 0;
        vid_step = -1;
        frame_step = -1;
        pic_select = 7;
        sub_on = 0;
        doggy_on = 0;
    }
    if (p >= 1536 && frame_step == -1) {  // P7
        neo_step = -1;
        frame_step = 0;
        vid_step = -1;
        frames_additive = 1;
    }
    if (p >= 1792)  // P8
        group_mode = 2;
}

}  // namespace

void timeline_update(int32_t delta)
{
    const uint32_t p = song_position(BASS_ChannelGetPosition(music_handle));

    if (inst1_step > 5)
        inst1_step = -1;
    update_triangle_field(delta, swell_phase);
    step_counter(frame_step, 5);
    step_counter(vid_step, 7);
    step_counter(neo_step, 13);
    apply_position_rules(p);

    if (greetz_on) {
        // Saturates rather than wrapping if the show runs for months.
        const int64_t y = static_cast<int64_t>(greetz_y) - 5 * static_cast<int64_t>(delta);
        greetz_y = y < std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::min()
                   : y > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                             : static_cast<int32_t>(y);
    }
    swell_phase = static_cast<float>(static_cast<double>(swell_phase) + 0.1 * delta);
    flash = static_cast<float>(static_cast<double>(flash) - 0.1 * delta);
    if (flash < 0.0f)
        flash = 0.0f;
    relax_tear(delta);
}
