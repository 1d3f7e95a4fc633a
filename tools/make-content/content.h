// content: the steps of make-content, each returning false with a reason.
// A painted picture travels as its archive member name and its JPEG bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PictureFile {
    std::string name;  // "nnn\name.jpg"
    std::vector<uint8_t> jpeg;
};

// Paints and encodes every picture of the plan, in plan order.
bool make_pictures(std::vector<PictureFile>* pictures, std::string* error);
// Composes the module and returns the bytes of its Impulse Tracker file.
std::vector<uint8_t> make_module();
// Packs the pictures into the show's archive at path.
bool pack_pictures(const std::vector<PictureFile>& pictures, const std::string& path, std::string* error);

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);
