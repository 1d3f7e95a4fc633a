// Image: a decoded picture. width x height pixels 0xFFRRGGBB, rows top to
// bottom with no gap. An empty image (0, 0, null) is drawn as nothing.
#pragma once
#include <cstdint>

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t* pixels = nullptr;
};
