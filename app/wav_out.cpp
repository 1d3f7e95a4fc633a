/*
 * Writes a 16-bit stereo 44100 Hz PCM WAV file in one pass. wav_open writes a 44-byte header whose
 * sizes are zero, wav_write appends samples and counts frames, and wav_close seeks back to rewrite
 * the header with the final sizes. A write error only sets failed, so later writes are skipped and
 * wav_close reports it.
 */
#include "wav_out.h"

#include <bit>
#include <cstring>

#include "file_names.h"

namespace {

constexpr uint32_t rate = 44100;
constexpr uint32_t channels = 2;
constexpr uint32_t bytes_per_frame = channels * 2;
constexpr uint64_t header_bytes = 44;

// Little-endian store, the byte order of every WAV field.
void put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

void put16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// RIFF sizes count everything after their own field; both are set from the
// data size, which wav_close only knows at the end.
void make_header(uint8_t h[header_bytes], uint32_t data_bytes)
{
    std::memcpy(h, "RIFF", 4);
    // The RIFF size is the 36 header bytes after this field plus the data, so one second of sound
    // (44100 frames, 176400 bytes) gives 176436.
    put32(h + 4, uint32_t(header_bytes - 8) + data_bytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);  // PCM
    put16(h + 22, channels);
    put32(h + 24, rate);
    put32(h + 28, rate * bytes_per_frame);
    put16(h + 32, bytes_per_frame);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data_bytes);
}

}  // namespace

bool wav_open(WavFile& wav, const char* path)
{
    wav = WavFile{};
    wav.file = open_file(path, "wb");
    if (!wav.file)
        return false;
    uint8_t header[header_bytes];
    make_header(header, 0);
    // A failed header write still returns true with the file open, so the caller's wav_close
    // closes it and reports the failure.
    wav.failed = std::fwrite(header, 1, sizeof header, wav.file) != sizeof header;
    return true;
}

void wav_write(WavFile& wav, const int16_t* samples, size_t frames)
{
    if (!wav.file || wav.failed || frames == 0)
        return;
    // WAV is little-endian, like every machine this program is built for;
    // big-endian ones would need a swap here.
    static_assert(std::endian::native == std::endian::little);
    size_t count = frames * channels;
    wav.failed = std::fwrite(samples, sizeof(int16_t), count, wav.file) != count;
    wav.frames += frames;
}

bool wav_close(WavFile& wav)
{
    if (!wav.file)
        return false;
    uint64_t data_bytes = wav.frames * bytes_per_frame;
    // Keeps the RIFF size, which is the data plus 36, within 32 bits.
    bool ok = !wav.failed && data_bytes <= 0xFFFFFFFFu - (header_bytes - 8);
    if (ok) {
        uint8_t header[header_bytes];
        make_header(header, uint32_t(data_bytes));
        ok = std::fseek(wav.file, 0, SEEK_SET) == 0 && std::fwrite(header, 1, sizeof header, wav.file) == sizeof header;
    }
    // The file is closed even when the header could not be rewritten, and resetting the record
    // makes a second wav_close return false.
    ok = std::fclose(wav.file) == 0 && ok;
    wav = WavFile{};
    return ok;
}
