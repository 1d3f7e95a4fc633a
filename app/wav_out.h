// A 16-bit stereo 44100 Hz WAV file written as the sound comes: the header
// goes out first with empty sizes and is completed by wav_close.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct WavFile {
    FILE* file = nullptr;
    uint64_t frames = 0;  // stereo frames written so far
    bool failed = false;
};

// Creates (or truncates) path; false when it cannot be opened.
bool wav_open(WavFile& wav, const char* path);
// Appends interleaved left/right samples.
void wav_write(WavFile& wav, const int16_t* samples, size_t frames);
// Fills in the sizes and closes; false when any write failed or the sound
// outgrew the 4 GB a WAV file can describe.
bool wav_close(WavFile& wav);
