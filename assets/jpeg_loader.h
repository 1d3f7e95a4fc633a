// load_jpeg_image: extracts one JPEG member of the archive "kwelm" (password
// "glimtglimt") from the working directory and decodes it into an Image of
// 0xFFRRGGBB pixels. Returns 0 on success, E_FAIL otherwise; a failed load
// leaves the image drawable (empty, or black after a colour-count failure).
#pragma once
#include <cstdint>

#include "image.h"

constexpr int32_t E_FAIL = static_cast<int32_t>(0x80004005u);

int32_t load_jpeg_image(const char* member_name, Image& image);
