// Where a rendered show goes, chosen by the output's name:
//   "null"                  nothing is written (the frames are still made);
//   NAME.y4m                YUV4MPEG2 video (4:2:0, 500/17 frames a second)
//                           and its sound in NAME.wav beside it;
//   NAME.mp4 .mkv .webm     video with sound, encoded by ffmpeg.
// Frames are 400 by 300 words 0x??RRGGBB; sound is interleaved 16-bit stereo
// at 44100 Hz. Files appear under their names only when video_close
// succeeds; until then they are written under temporary names, so a failed
// render leaves an older file of the same name as it was.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr int video_width = 400;
constexpr int video_height = 300;

// False with the reason in error when the output cannot be started.
bool video_open(const std::string& path, std::string& error);
// Adds one frame and the sound that plays while it is shown.
bool video_write(const uint32_t* frame, const int16_t* sound, size_t sound_frames, std::string& error);
// Finishes the files and gives them their names.
bool video_close(std::string& error);
// Gives up: stops the encoder and removes everything written so far.
void video_abort();
