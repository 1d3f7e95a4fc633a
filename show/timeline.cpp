/*
 * Defines the show state from its X-list, and derives the trace's names and values from that same
 * list. Each note handler runs a small effect through show_run_note. Once per frame,
 * timeline_update steps the triangle field and the counters, applies the song-position rules P1 to
 * P8 in order, scrolls the greetings, advances the swell, fades the flash and relaxes the tear.
 */
#include "timeline.h"

#include <array>
#include <limits>

#include "show_lock.h"
#include "show_random.h"
#include "tear.h"
#include "triangle_field.h"

#define TAMBLIN_SHOW_STATE_DEFINE(type, name, start, traced) type name = start;
TAMBLIN_SHOW_STATE(TAMBLIN_SHOW_STATE_DEFINE)
#undef TAMBLIN_SHOW_STATE_DEFINE

namespace {

struct StateEntry {
    const char* name;
    bool traced;
};
// Holds the names and trace flags in list order; traced_names keeps only the traced ones.
constexpr StateEntry state_entries[] = {
#define TAMBLIN_SHOW_STATE_ENTRY(type, name, start, traced) {#name, traced},
    TAMBLIN_SHOW_STATE(TAMBLIN_SHOW_STATE_ENTRY)
#undef TAMBLIN_SHOW_STATE_ENTRY
};

constexpr std::array<const char*, show_state_traced_count> traced_names()
{
    std::array<const char*, show_state_traced_count> names{};
    size_t n = 0;
    for (const StateEntry& e : state_entries)
        if (e.traced)
            names[n++] = e.name;
    return names;
}

}  // namespace

const std::array<const char*, show_state_traced_count> show_state_traced_names = traced_names();

void read_show_state(double values[show_state_traced_count])
{
    size_t n = 0;
// Each entry expands to one guarded store, so untraced entries such as swell_phase are skipped and
// n stays in step with the names.
#define TAMBLIN_SHOW_STATE_READ(type, name, start, traced) \
    if (traced)                                            \
        values[n++] = double(name);
    TAMBLIN_SHOW_STATE(TAMBLIN_SHOW_STATE_READ)
#undef TAMBLIN_SHOW_STATE_READ
}

void reset_show_state()
{
#define TAMBLIN_SHOW_STATE_RESET(type, name, start, traced) name = start;
    TAMBLIN_SHOW_STATE(TAMBLIN_SHOW_STATE_RESET)
#undef TAMBLIN_SHOW_STATE_RESET
}

// These are bounce sequences: frame_step 0..5 gives pictures 0, 1, 2, 3, 2, 1. The wrap values in
// timeline_update are these lengths minus one.
const int32_t frame_seq[6] = {0, 1, 2, 3, 2, 1};
const int32_t vid_seq[8] = {0, 0, 1, 1, 2, 2, 1, 1};
const int32_t neo_seq[14] = {0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1};

// ---- the note handlers ----

namespace {

void instrument1_effect()
{
    // From -1, seven notes run 0..5 and then return to -1.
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
    // Its draws come in a fixed order: 75 for the tear, then the swell, the picture and the
    // overlay.
    scramble_tear();
    // Adds 0 to 6.2829 radians in steps of 0.0001.
    swell_phase = static_cast<float>(static_cast<double>(swell_phase) +
                                     (show_random() % 62830) * 0.0001);
    pic_select = show_random() % 8;
    // Draws of 91..99 turn the overlay on, about 9 notes in 100.
    sub_on = (show_random() % 100) > 90 ? 1 : 0;
}

}  // namespace

void on_instrument1(HSYNC, DWORD, DWORD, DWORD)
{
    show_run_note(instrument1_effect);
}

void on_instrument2(HSYNC, DWORD, DWORD, DWORD)
{
    show_run_note(instrument2_effect);
}

void on_instrument7(HSYNC, DWORD, DWORD, DWORD)
{
    show_run_note(instrument7_effect);
}

void register_show_syncs()
{
    // The low word selects the instrument and the high word 0xFFFF means any note.
    BASS_ChannelSetSync(music_handle, BASS_SYNC_MUSICINST, 0xFFFF0001u, on_instrument1, 0);
    BASS_ChannelSetSync(music_handle, BASS_SYNC_MUSICINST, 0xFFFF0002u, on_instrument2, 0);
    BASS_ChannelSetSync(music_handle, BASS_SYNC_MUSICINST, 0xFFFF0007u, on_instrument7, 0);
}

// ---- the timeline ----

namespace {

inline void step_counter(int32_t& counter, int32_t last)
{
    // A counter at -1 stays off; an active one wraps from last to 0, so neo_step 13 becomes 0.
    if (counter == -1)
        return;
    counter++;
    if (counter > last)
        counter = 0;
}

void apply_position_rules(uint32_t p)
{
    // The rules run in order, so later ones override earlier ones where ranges overlap; at p 600,
    // P3 follows P2 and sets picture 3.
    if (p >= 448 && p < 576) {  // P1
        group_mode = 1;
        if (frame_step == -1)
            frame_step = 0;
    }
    // Fires only while vid_step is -1, so once on entering the range; after that, step_counter
    // advances vid_step.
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
        // On for the first five positions of every eight, for example 1024..1028.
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
    // Read once, so every rule in this call sees the same position.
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
    // At delta 1, a full flash fades over about ten updates and is clamped at zero.
    flash = static_cast<float>(static_cast<double>(flash) - 0.1 * delta);
    if (flash < 0.0f)
        flash = 0.0f;
    relax_tear(delta);
}
