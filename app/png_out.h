// Writes a frame of the show (400 by 300 words 0x??RRGGBB, the top byte
// ignored as the display ignores it) as an 8-bit RGB PNG with libpng.
#pragma once
#include <cstdint>
#include <string>

// False with the reason in error when the file cannot be written; a file
// that failed half-way is removed.
bool write_frame_png(const char* path, const uint32_t* frame, int width, int height, std::string& error);
