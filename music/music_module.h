// A loaded tracker module as the music layer plays it: libopenmpt renders it
// as 16-bit interleaved stereo, and every row that is actually played (jumps,
// breaks and pattern loops followed) is reported as a MusicEvent, followed by
// one event per note start of that row, in channel order.
//
// A note start is a cell whose note column holds a note (1..120; note-off,
// cut and fade are not notes). Its instrument is the cell's instrument
// number, or the channel's last one when the cell has none. A new row shows
// as a new (order, row); a row that loops onto itself, which does not change
// them, is told by its length (see music_module.cpp).
//
// Not thread-safe: one thread at a time may use a module.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct MusicModule;

struct MusicEvent {
    uint64_t sample;      // where the row (or its repeat) starts, to within one read (see music_module_render)
    uint32_t position;    // order in the low 16 bits, row in the high 16
    uint16_t instrument;  // 0 for the row start itself, else the instrument of a note start
    uint8_t note;         // of a note start: 0 (C-0) to 119 (B-9), the numbering of sync parameters
};

// The longest read from libopenmpt. Every row lasts at least one tick, and a
// tick at least 2.5 / 255 s (tempo 255, 432 frames at 44100 Hz); reads are
// kept shorter than that at any rate, so none holds the start of two rows.
constexpr size_t music_scan_frames = 256;

// Loads a whole module file. Null when the file cannot be read or libopenmpt
// does not take it; libopenmpt's own log stays silent. loop: play forever.
MusicModule* music_module_open(const char* file, bool loop, int32_t rate);
void music_module_close(MusicModule* m);

// Renders exactly `frames` stereo frames (2 * frames samples into out, or
// nowhere when out is null), silence once a module without loop has ended.
// Appends the events of the rows that start inside the stretch; an event's
// sample is the first frame of the read in which its row begins, at most
// music_scan_frames early and always inside the stretch of this call.
void music_module_render(MusicModule* m, int16_t* out, size_t frames, std::vector<MusicEvent>* events);

// Frames rendered since the module was opened.
uint64_t music_module_frames(const MusicModule* m);

// Order and row (as above) of the last frame rendered; 0 before any.
uint32_t music_module_position(const MusicModule* m);

inline uint32_t music_position_value(uint32_t order, uint32_t row)
{
    return (row << 16) | (order & 0xFFFFu);
}
