// Links every library of win32/deps.sh's prefix the way the program will
// (pkg-config, static) and uses each once under Wine: SDL2 with its video
// and audio on the dummy drivers, libopenmpt, libjpeg-turbo, libpng, zlib.
// Prints their versions; exit 0 when all of them work.
#include <SDL.h>
#include <jpeglib.h>
#include <libopenmpt/libopenmpt.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

int main(int, char**)
{
    int failures = 0;

    SDL_version v;
    SDL_GetVersion(&v);
    std::printf("SDL2 %d.%d.%d\n", v.major, v.minor, v.patch);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) {
        std::printf("SDL_Init failed: %s\n", SDL_GetError());
        failures++;
    } else {
        SDL_Quit();
    }

    uint32_t mpt = openmpt_get_library_version();
    std::printf("libopenmpt %u.%u.%u\n", mpt >> 24, (mpt >> 16) & 0xFF, mpt & 0xFFFF);
    // An empty buffer is no module: the library answers without crashing.
    const char nothing[1] = {0};
    openmpt_module* module = openmpt_module_create_from_memory2(nothing, 0, nullptr, nullptr, nullptr, nullptr,
                                                                nullptr, nullptr, nullptr);
    if (module) {
        std::printf("libopenmpt took an empty buffer for a module\n");
        openmpt_module_destroy(module);
        failures++;
    }

    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    std::printf("libjpeg API %d\n", JPEG_LIB_VERSION);
    jpeg_destroy_compress(&cinfo);

    std::printf("libpng %s\n", png_get_libpng_ver(nullptr));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) {
        std::printf("png_create_write_struct failed\n");
        failures++;
    } else {
        png_destroy_write_struct(&png, nullptr);
    }

    std::printf("zlib %s\n", zlibVersion());
    if (std::strcmp(zlibVersion(), ZLIB_VERSION) != 0)
        failures++;

    return failures == 0 ? 0 : 1;
}
