// Test-side makers of show content: JPEG pictures written with libjpeg and
// archives of stored members under the 2.0 cipher, as the archive library
// reads them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TestMember {
    std::string name;
    std::vector<uint8_t> data;
};

// Marker, 13-byte main header, then each member stored (method '0', unpack
// version 2.0) with a correct header checksum; with a password the data is
// enciphered and padded to whole 16-byte blocks.
std::vector<uint8_t> make_stored_archive(const std::vector<TestMember>& members, const char* password);

// components 3 (colour from rgb) or 1 (greyscale from the red byte).
// keep_rgb stores the colours as RGB rather than YCbCr, so flat colours
// at quality 100 come back exactly.
std::vector<uint8_t> make_jpeg(int width, int height, int components,
                               const std::function<uint32_t(int x, int y)>& rgb, int quality = 95,
                               bool keep_rgb = false);

// What libjpeg itself makes of a JPEG, as 0xFFRRGGBB pixels.
std::vector<uint32_t> decode_jpeg(const std::vector<uint8_t>& jpeg, int* width, int* height);

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes);

// A fresh directory under the system's temporary directory.
std::string make_temp_dir();
// Environment variables, on POSIX and on Windows alike.
void set_env(const char* name, const std::string& value);
void unset_env(const char* name);
void remove_tree(const std::string& path);
std::vector<std::string> list_dir(const std::string& path);
