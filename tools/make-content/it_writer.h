// it_writer: writes an Impulse Tracker module (.it, format 2.14) from a song
// held in memory: header, order list, instruments (new format, with volume
// envelopes), sample headers with raw 16-bit signed data, and packed patterns.
// Only what the show's module uses is offered; every byte written is defined,
// so the same song always gives the same file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int it_note_off = 255;
constexpr int it_note_cut = 254;

// One pattern cell; -1 (or 0 for instrument and effect) leaves a field empty.
struct ItCell {
    int note = -1;        // 0..119 (60 is C-5), it_note_off or it_note_cut
    int instrument = 0;   // 1..99
    int volume = -1;      // 0..64
    int effect = 0;       // 1..26 for A..Z
    int effect_value = 0;
};

struct ItPattern {
    int rows = 64;
    int channels = 0;
    std::vector<ItCell> cells;  // rows * channels, row by row
    ItCell& at(int row, int channel) { return cells[size_t(row) * channels + channel]; }
};

struct ItEnvelopePoint {
    int tick;
    int value;  // 0..64
};

struct ItInstrument {
    std::string name;
    int sample = 1;            // every note plays this sample (from 1)
    int new_note_action = 0;   // 0 cut, 1 continue, 2 note off, 3 fade
    int fadeout = 0;           // 0..1024
    int global_volume = 128;   // 0..128
    std::vector<ItEnvelopePoint> volume_envelope;  // empty: no envelope
    int sustain_point = -1;    // index of the point held until note off, -1 none
};

struct ItSample {
    std::string name;
    std::vector<int16_t> pcm;
    uint32_t c5_speed = 44100;  // playback rate of note C-5
    int volume = 64;            // 0..64
    bool loop = false;
    uint32_t loop_begin = 0, loop_end = 0;
};

struct ItSong {
    std::string name;
    int speed = 6;   // ticks per row
    int tempo = 125;
    int global_volume = 128;  // 0..128
    int mix_volume = 48;      // 0..128
    std::vector<int> channel_pan;  // 0..64 for each used channel; the rest are switched off
    std::vector<int> orders;       // pattern numbers, played in order, then from the start again
    std::vector<ItInstrument> instruments;
    std::vector<ItSample> samples;
    std::vector<ItPattern> patterns;
};

std::vector<uint8_t> write_it(const ItSong& song);
