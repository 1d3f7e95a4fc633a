// The music layer's portable backend (select it with music_use_backend());
// the live ones belong to the platform layers (sdl/music_live.h, web/).
// A sync procedure's data argument is the note, 0 (C-0) to 119 (B-9).
//
// Offline: virtual time for rendering to a file. Nothing plays by itself; the
// host moves the clock by whole frames of 34 ms with
// music_offline_advance_to_frame(), which renders the module exactly up to
// that frame and runs the syncs of the notes in between on the caller's
// thread, in order.
//
// Every backend loads a module file with BASS_MusicLoad (flag BASS_MUSIC_LOOP
// loops it forever) and reports the row being heard through BASS_ChannelGetPosition.
#pragma once
#include "music.h"

#include <cstdint>
#include <vector>

constexpr uint32_t music_sample_rate = 44100;

const MusicBackend* music_offline_backend();

// First sample of frame k of the offline clock: floor(k * 7497 / 5), that is
// k * 34 ms at 44100 Hz.
inline uint64_t music_offline_frame_sample(uint32_t k)
{
    return static_cast<uint64_t>(k) * 7497 / 5;
}

// Renders the playing module up to (not including) sample
// music_offline_frame_sample(k), counted from BASS_MusicPlay, and appends
// the interleaved stereo samples (left, right) to audio_out unless it is
// null. The syncs of the notes whose rows start in that stretch run before
// it returns, in order; while one runs, BASS_ChannelGetPosition reports that
// note's row, and afterwards the row of the last sample rendered. Does
// nothing before BASS_MusicPlay or when k is not past the last call's frame.
void music_offline_advance_to_frame(uint32_t k, std::vector<int16_t>* audio_out);

// While an offline sync runs: the sample at which its row starts (exact to
// within a few milliseconds); outside a sync, the last such sample.
uint64_t music_offline_event_sample();
