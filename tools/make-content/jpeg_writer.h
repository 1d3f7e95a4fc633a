// jpeg_writer: encodes 8-bit RGB rows as a baseline colour JPEG (three
// components, JFIF) in memory with libjpeg. The output depends only on the
// pixels and the quality, so the same picture always gives the same bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// rgb holds width * height * 3 bytes, rows top to bottom. Returns false with a reason on failure.
bool encode_jpeg(const std::vector<uint8_t>& rgb, int width, int height, int quality, std::vector<uint8_t>* out,
                 std::string* error);
