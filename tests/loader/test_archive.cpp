/*
 * Builds inputs for the loader tests. It makes archive bytes whose members are stored, optionally
 * enciphered, and carry header checksums; JPEG pictures compressed in memory by libjpeg; and
 * libjpeg's own decoding of those pictures as reference pixels. The remaining functions wrap
 * filesystem and environment calls for POSIX and Windows. They report failure by return value or
 * ignore it rather than throwing.
 */
#include "test_archive.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include <jpeglib.h>

#include "cipher.h"
#include "crc32.h"

namespace {

// Little-endian: put16(out, 0x1234) appends 0x34 then 0x12.
void put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// put32(out, 0x12345678) appends 78 56 34 12, because the low half goes through put16 first.
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

std::vector<uint8_t> make_stored_archive(const std::vector<TestMember>& members, const char* password)
{
    // The table must exist before any crc32_update call below.
    build_crc_table();
    std::vector<uint8_t> out = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    // Main header: crc (not checked), type 0x73, flags 0, size 13, reserved.
    put16(out, 0);
    out.push_back(0x73);
    put16(out, 0);
    put16(out, 13);
    put16(out, 0);
    put32(out, 0);
    // Members are enciphered only when the password is non-null and non-empty.
    bool encrypt = password && *password;
    for (const TestMember& m : members) {
        // This is a copy, so padding and enciphering never touch the caller's member, which the
        // checksums below still read.
        std::vector<uint8_t> data = m.data;
        if (encrypt) {
            // Rounds up to whole 16-byte blocks with zero bytes: 100 bytes become 112, and 0 stays
            // 0.
            data.resize((data.size() + 15) / 16 * 16, 0);
            // The cipher is keyed afresh for each member, so each member starts from the same key
            // state.
            CipherState cipher;
            init_cipher_key(&cipher, password);
            for (size_t i = 0; i < data.size(); i += 16)
                encrypt_block(&cipher, data.data() + i);
        }
        std::vector<uint8_t> header;
        put16(header, 0);
        header.push_back(0x74);
        // Bit 0x04 is set only when the data is enciphered.
        put16(header, 0x8000 | (encrypt ? 0x04 : 0));
        // The fixed part is 2+1+2+2+4+4+1+4+4+1+1+2+4 = 32 bytes, and the name follows it.
        put16(header, uint32_t(32 + m.name.size()));
        // The packed size is the padded length, while the next field keeps the original, so a
        // 100-byte member records 112 and then 100.
        put32(header, uint32_t(data.size()));
        put32(header, uint32_t(m.data.size()));
        header.push_back(3);  // host: Unix
        // The file checksum covers the plain, unpadded data; it starts from all ones and is
        // inverted at the end.
        put32(header, ~crc32_update(0xFFFFFFFFu, m.data.data(), uint32_t(m.data.size())));
        put32(header, 0);
        header.push_back(20);    // version needed: 2.0
        header.push_back(0x30);  // stored
        put16(header, uint32_t(m.name.size()));
        put32(header, 0x20);
        header.insert(header.end(), m.name.begin(), m.name.end());
        // The header checksum covers everything after its own two bytes, and only its low 16 bits
        // are stored in them.
        uint32_t crc = ~crc32_update(0xFFFFFFFFu, header.data() + 2, uint32_t(header.size() - 2));
        header[0] = uint8_t(crc);
        header[1] = uint8_t(crc >> 8);
        out.insert(out.end(), header.begin(), header.end());
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

std::vector<uint8_t> make_jpeg(int width, int height, int components,
                               const std::function<uint32_t(int x, int y)>& rgb, int quality, bool keep_rgb)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows buffer while writing, and size holds the final length after
    // jpeg_finish_compress.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = components;
    // Must be set before jpeg_set_defaults, which bases its choices on the input colour space.
    c.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    if (keep_rgb)
        jpeg_set_colorspace(&c, JCS_RGB);
    // TRUE limits the quality-scaled quantisation tables to baseline values.
    jpeg_set_quality(&c, quality, TRUE);
    // Full-resolution colour, so flat colours come back within rounding.
    for (int i = 0; i < c.num_components; i++)
        c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    // The sampling factors above must follow jpeg_set_defaults and jpeg_set_colorspace, because
    // both rewrite comp_info.
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(size_t(width) * components);
    while (c.next_scanline < c.image_height) {
        int y = int(c.next_scanline);
        for (int x = 0; x < width; x++) {
            uint32_t p = rgb(x, y);
            if (components == 3) {
                row[3 * x] = JSAMPLE(p >> 16);
                row[3 * x + 1] = JSAMPLE(p >> 8);
                row[3 * x + 2] = JSAMPLE(p);
            } else {
                // Greyscale takes the red byte of each colour.
                row[x] = JSAMPLE(p >> 16);
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    // The bytes are copied out before the buffer that jpeg_mem_dest handed back is freed.
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&c);
    std::free(buffer);
    return out;
}

// Uses libjpeg's standard error manager, whose fatal errors end the process, so a malformed
// picture ends the test run rather than returning.
std::vector<uint32_t> decode_jpeg(const std::vector<uint8_t>& jpeg, int* width, int* height)
{
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), jpeg.size());
    jpeg_read_header(&d, TRUE);
    // Set between reading the header and starting, so greyscale input also comes out as three
    // samples per pixel.
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    *width = int(d.output_width);
    *height = int(d.output_height);
    std::vector<uint32_t> out;
    std::vector<JSAMPLE> row(size_t(d.output_width) * 3);
    while (d.output_scanline < d.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&d, rows, 1);
        for (unsigned x = 0; x < d.output_width; x++)
            out.push_back(0xFF000000u | uint32_t(row[3 * x]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x + 2]);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return out;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // An empty vector skips fwrite. The result is false if the open, the write or the close fails.
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::string make_temp_dir()
{
    std::string base = std::filesystem::temp_directory_path().string() + "/tamblin-test-";
#ifdef _WIN32
    // No mkdtemp there: a random name that create_directory makes only when new.
    std::random_device seed;
    // Gives up after 100 names that already exist or cannot be made.
    for (int attempt = 0; attempt < 100; attempt++) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", unsigned(seed()));
        std::error_code ec;
        if (std::filesystem::create_directory(base + suffix, ec))
            return base + suffix;
    }
    return "";
#else
    std::string pattern = base + "XXXXXX";
    // mkdtemp replaces the six X's in place and creates the directory; on failure an empty string
    // is returned.
    if (!mkdtemp(pattern.data()))
        return "";
    return pattern;
#endif
}

void set_env(const char* name, const std::string& value)
{
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    // The final 1 overwrites any existing value.
    setenv(name, value.c_str(), 1);
#endif
}

void unset_env(const char* name)
{
#ifdef _WIN32
    // On Windows an empty value removes the variable.
    _putenv_s(name, "");
#else
    unsetenv(name);
#endif
}

void remove_tree(const std::string& path)
{
    std::error_code ec;
    // The error_code overload reports failure instead of throwing, and the result is ignored.
    std::filesystem::remove_all(path, ec);
}

std::vector<std::string> list_dir(const std::string& path)
{
    std::vector<std::string> names;
    std::error_code ec;
    // A missing or unreadable directory gives an empty list rather than an exception.
    for (const auto& entry : std::filesystem::directory_iterator(path, ec))
        names.push_back(entry.path().filename().string());
    return names;
}
