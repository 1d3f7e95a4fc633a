// Where a rendered show goes, chosen by the output's name:
//   "null"                  nothing is written (the frames are still made);
//   NAME.y4m                YUV4MPEG2 video (4:2:0) and its sound in NAME.wav
//                           beside it;
//   NAME.mp4 .mkv .webm     video with sound, encoded by ffmpeg.
// Frames are words 0x??RRGGBB in the size and rate given at opening; sound
// is interleaved 16-bit stereo at 44100 Hz. Files appear under their names only when video_close
// succeeds; until then they are written under temporary names, so a failed
// render leaves an older file of the same name as it was.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr int video_width = 400;
constexpr int video_height = 300;

// Frame size in pixels (even, for 4:2:0) and frames a second as a fraction.
struct VideoFormat {
    int width = video_width;
    int height = video_height;
    int rate_num = 500;
    int rate_den = 17;
};

// False with the reason in error when the output cannot be started.
bool video_open(const std::string& path, const VideoFormat& format, std::string& error);
// Adds the sound that plays next and `copies` frames (none or more) showing frame.
bool video_write(const uint32_t* frame, int copies, const int16_t* sound, size_t sound_frames, std::string& error);
// Finishes the files and gives them their names.
bool video_close(std::string& error);
// Gives up: stops the encoder and removes everything written so far.
void video_abort();
