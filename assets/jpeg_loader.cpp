#include "jpeg_loader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>

#include <jpeglib.h>

#include "debug_log.h"
#include "quarrypak.h"

// The road of one picture: the archive library hands over the member's bytes,
// they go to a private temporary file, libjpeg's standard file source decodes
// that file row by row into RGB, and every RGB triple becomes 0xFFRRGGBB.
//
// Failures: a member that cannot be delivered, a temporary file that cannot be
// written or read back, or a picture too large to hold return E_FAIL with the
// image untouched and nothing left behind. A picture without three colour
// components returns E_FAIL with an opaque black image of its size. Fatal
// decoding errors go through libjpeg's standard error manager, which prints
// the reason and ends the process with status 1.

namespace {

const char archive_name[] = "kwelm";
const char archive_password[] = "glimtglimt";

// Beyond this many pixels (16384 by 16384) a picture is refused rather than allocated.
constexpr uint64_t max_pixels = uint64_t(1) << 28;

std::string temp_directory()
{
    const char* dir = std::getenv("TMPDIR");
#ifdef _WIN32
    // Windows names its folder for temporary files in TEMP (or TMP); there
    // is no /tmp there.
    if (!dir || !*dir)
        dir = std::getenv("TEMP");
    if (!dir || !*dir)
        dir = std::getenv("TMP");
#endif
    if (!dir || !*dir)
        dir = "/tmp";
    return dir;
}

// Writes the bytes to a new file only this user can read (mkstemp makes it
// 0600 and never reuses an existing name). Fills path; false on any failure,
// with nothing left on disk.
bool write_temp_file(const uint8_t* bytes, uint32_t length, std::string& path)
{
    path = temp_directory() + "/tamblin-XXXXXX";
    int fd = mkstemp(path.data());
    if (fd < 0)
        return false;
    uint32_t done = 0;
    while (done < length) {
        ssize_t n = write(fd, bytes + done, length - done);
        if (n <= 0) {
            close(fd);
            unlink(path.c_str());
            return false;
        }
        done += static_cast<uint32_t>(n);
    }
    if (close(fd) != 0) {
        unlink(path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int32_t load_jpeg_image(const char* member_name, Image& image)
{
    // The show's extractions log where the show keeps its state.
    static std::once_flag log_chosen;
    std::call_once(log_chosen, log_to_default_place);
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    int extracted = extract_to_memory(&bytes, &length, member_name, archive_name, archive_password);
    if (extracted == 0 || !bytes) {
        std::free(bytes);
        return E_FAIL;
    }

    std::string path;
    bool written = write_temp_file(bytes, length, path);
    std::free(bytes);
    if (!written)
        return E_FAIL;

    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);

#ifdef _WIN32
    // Windows removes no file that is open: "D" (delete on close) has the
    // system remove it when it is closed or the process ends, even through a
    // fatal decoding error.
    FILE* file = std::fopen(path.c_str(), "rbD");
    if (!file)
        std::remove(path.c_str());
#else
    FILE* file = std::fopen(path.c_str(), "rb");
    // The name is no longer needed once the file is open; removing it now
    // means no path, not even a fatal decoding error, leaves it behind.
    std::remove(path.c_str());
#endif
    if (!file) {
        jpeg_destroy_decompress(&cinfo);
        return E_FAIL;
    }

    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);

    uint32_t width = cinfo.output_width, height = cinfo.output_height;
    uint64_t count = uint64_t(width) * height;
    uint32_t* pixels = count <= max_pixels ? new (std::nothrow) uint32_t[count] : nullptr;
    JSAMPLE* row = pixels ? new (std::nothrow) JSAMPLE[size_t(width) * 3] : nullptr;
    if (!row) {
        delete[] pixels;
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
        return E_FAIL;
    }
    image.width = static_cast<int32_t>(width);
    image.height = static_cast<int32_t>(height);
    image.pixels = pixels;

    if (cinfo.out_color_components != 3) {
        // Greyscale or four-channel: refused, but the slot still shows a picture of the right size.
        for (uint64_t i = 0; i < count; i++)
            pixels[i] = 0xFF000000u;
        delete[] row;
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
        return E_FAIL;
    }

    JSAMPROW rows[1] = {row};
    uint32_t r = 0;
    while (cinfo.output_scanline < cinfo.output_height) {
        // The file source never suspends, so this only stops short if the
        // library does; the rows not delivered stay black.
        if (jpeg_read_scanlines(&cinfo, rows, 1) != 1)
            break;
        uint32_t* out = pixels + size_t(r) * width;
        for (uint32_t x = 0; x < width; x++)
            out[x] = 0xFF000000u | uint32_t(row[3 * x]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x + 2];
        r++;
    }
    for (uint64_t i = uint64_t(r) * width; i < count; i++)
        pixels[i] = 0xFF000000u;

    if (r == height)
        jpeg_finish_decompress(&cinfo);
    else
        jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    delete[] row;
    return 0;
}
