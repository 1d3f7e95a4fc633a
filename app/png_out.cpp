#include "png_out.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "file_names.h"

namespace {

// libpng reports fatal errors by longjmp to the set-up below; the message is
// kept for the caller instead of going to standard error.
void on_png_error(png_structp png, png_const_charp message)
{
    // The error pointer is the reason string that write_frame_png passed to
    // png_create_write_struct.
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message;
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// Kept apart so that nothing it changes is live across the longjmp.
bool encode(png_structp png, png_infop info, FILE* file, const uint32_t* frame, int width, int height,
            png_byte* row)
{
    // A fatal libpng error jumps back here, so encode returns false instead of going on.
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; y++) {
        const uint32_t* p = frame + size_t(y) * size_t(width);
        for (int x = 0; x < width; x++) {
            // Red is bits 16 to 23, green 8 to 15 and blue 0 to 7, and the top byte is dropped:
            // 0xFF123456 gives 0x12, 0x34, 0x56.
            row[size_t(x) * 3 + 0] = png_byte(p[x] >> 16);
            row[size_t(x) * 3 + 1] = png_byte(p[x] >> 8);
            row[size_t(x) * 3 + 2] = png_byte(p[x]);
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

bool write_frame_png(const char* path, const uint32_t* frame, int width, int height, std::string& error)
{
    FILE* file = open_file(path, "wb");
    if (!file) {
        error = std::string(path) + ": " + std::strerror(errno);
        return false;
    }
    std::string reason;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &reason, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // The row buffer lives out here, so a longjmp inside encode never skips its destructor.
    std::vector<png_byte> row(size_t(width) * 3);
    bool ok = png && info && encode(png, info, file, frame, width, height, row.data());
    // Null is passed for any structure that was never created, so this one call cleans up after
    // every earlier failure.
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // fclose is checked too, since buffered bytes may only fail to reach the file here.
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        error = std::string(path) + ": " + (reason.empty() ? "cannot write the picture" : reason);
        std::remove(path);
    }
    return ok;
}
