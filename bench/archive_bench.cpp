// Throughput of the archive library's hot loops, in bytes per second:
//   BM_Unpack/<data>          the 2.0 decoder, bytes of output, on a member
//                             made by the packer at -m3, as extract_to_memory
//                             decodes it (straight into the output);
//   BM_UnpackWindow/<data>    the same through the window, as a member that
//                             a solid one may follow;
//   BM_UnpackPortable/<data>  as BM_Unpack with the portable LZ loop (no
//                             BMI2);
//   BM_ZlibInflate/<data>     zlib's inflate on the same unpacked bytes,
//                             packed by zlib at level 6;
//   BM_LibdeflateInflate/<data>  libdeflate's whole-buffer inflate of the
//                             same bytes packed by libdeflate at level 6:
//                             the fastest decoder of the same family;
//   BM_Decrypt                deciphering 1 MiB through read_packed, 32 KiB
//                             a call.
// The data sets: lz, 1.5 MB of seeded text-like words; wave, the fixtures'
// PCM recording (sampled sound, packed in LZ mode); pictures, the default
// content's JPEGs (`make-content --pictures`: many literals, few matches),
// one after the other; audio, the same PCM packed with -mm (audio blocks,
// which zlib and libdeflate see as the plain PCM, as for wave).
// Targets: BM_Unpack/lz at least as fast as BM_LibdeflateInflate/lz, no
// data set slower than BM_ZlibInflate; BM_Decrypt at least 150 MB/s.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cipher.h"
#include "pack_encode.h"
#include "crc32.h"
#include "quarrypak.h"
#include "unpack.h"
#include "walk.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t bytes_per_iteration = 1 << 20;

struct PackedMember {
    Bytes packed;    // the member's packed data as it stands in the archive
    Bytes unpacked;  // what it decodes to
    bool ok = false;
    std::string why;  // what is missing when not ok
};

// audio: as the packer's -mm (audio blocks where they pay) when -1, LZ
// blocks only when 0.
Bytes pack_m3(const Bytes& unpacked, int audio = 0)
{
    auto st = std::make_unique<PackState>();
    return encode_member(st.get(), unpacked.data(), unpacked.size(), 3, audio, false);
}

// 1.5 MB of words drawn with a skewed pick, in lines: text-like data for
// the LZ decoder, packed by the packer at its default level.
PackedMember make_text()
{
    PackedMember w;
    uint32_t seed = 20261212;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
    std::vector<std::string> words;
    for (int i = 0; i < 3000; i++) {
        std::string word;
        for (uint32_t k = 0, n = 2 + next() % 8; k < n; k++)
            word += char('a' + next() % 26);
        words.push_back(word);
    }
    while (w.unpacked.size() < 1536 * 1024) {
        uint32_t a = next() % 3000, b = next() % 3000;
        const std::string& word = words[a < b ? a : b];
        w.unpacked.insert(w.unpacked.end(), word.begin(), word.end());
        w.unpacked.push_back(next() % 11 == 0 ? '\n' : ' ');
    }
    w.packed = pack_m3(w.unpacked);
    w.ok = true;
    return w;
}

// The wave of the fixtures (56 KB of 8-bit PCM), packed again at -m3 in LZ
// mode, or with -mm as well (audio blocks where they pay).
PackedMember make_wave(int audio)
{
    PackedMember w;
    std::string path = std::string(TAMBLIN_FIXTURES_DIR) + "/rar/wave-lz.rar";
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    if (!extract_to_memory(&buffer, &size, "BoatModernEnglish.wav", path.c_str(), nullptr)) {
        free(buffer);
        w.why = "the fixtures' wave-lz.rar is missing";
        return w;
    }
    w.unpacked.assign(buffer, buffer + size);
    free(buffer);
    w.packed = pack_m3(w.unpacked, audio);
    w.ok = true;
    return w;
}

Bytes read_whole(const std::string& path)
{
    Bytes b;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        uint8_t chunk[65536];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
            b.insert(b.end(), chunk, chunk + n);
        fclose(f);
    }
    return b;
}

// The default content's pictures: make-content --pictures writes them as
// nnn/*.jpg into a scratch folder; they are joined in name order.
PackedMember make_pictures()
{
    PackedMember w;
    char dir[] = "/tmp/tamblin_bench_XXXXXX";
    if (!mkdtemp(dir)) {
        w.why = "no scratch folder";
        return w;
    }
    std::string tool = std::string(TAMBLIN_BUILD_DIR) + "/make-content";
    std::string command = "'" + tool + "' --pictures '" + dir + "' >/dev/null 2>&1";
    if (system(command.c_str()) == 0) {
        std::string nnn = std::string(dir) + "/nnn";
        std::vector<std::string> names;
        if (DIR* d = opendir(nnn.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string name = e->d_name;
                if (name.size() > 4 && name.substr(name.size() - 4) == ".jpg")
                    names.push_back(name);
            }
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            Bytes b = read_whole(nnn + "/" + name);
            w.unpacked.insert(w.unpacked.end(), b.begin(), b.end());
        }
    }
    std::string clean = std::string("rm -rf '") + dir + "'";
    if (system(clean.c_str()) != 0)
        fprintf(stderr, "could not remove %s\n", dir);
    if (w.unpacked.empty()) {
        w.why = "make-content --pictures gave no pictures (build make-content first)";
        return w;
    }
    w.packed = pack_m3(w.unpacked);
    w.ok = true;
    return w;
}

enum DataSet { text_data, wave_data, picture_data, audio_data };

const PackedMember& data_set(int which)
{
    static PackedMember text = make_text();
    if (which == text_data)
        return text;
    if (which == wave_data) {
        static PackedMember wave = make_wave(0);
        return wave;
    }
    if (which == audio_data) {
        static PackedMember audio = make_wave(-1);
        return audio;
    }
    static PackedMember pictures = make_pictures();
    return pictures;
}

// Runs the decoder on a member held in memory, the way the walk would.
void decode_member(ArchiveWalk* w, const Bytes& packed, uint8_t* out, uint32_t out_len, uint8_t* window_buffer,
                   bool final)
{
    static uint32_t count;
    FILE* f = fmemopen(const_cast<uint8_t*>(packed.data()), packed.size(), "rb");
    w->archive_file = f;
    w->reader.packed_left = uint32_t(packed.size());
    w->unpacked_left = out_len;
    w->reader.crypt_version = 0;
    w->member_wanted = 1;
    w->out_buffer = out;
    w->out_capacity = out_len;
    count = 0;
    w->out_size = &count;
    w->unpack.continue_solid = 0;
    w->unpack.output_is_final = final;
    unpack_member(w, window_buffer);
    w->unpack.output_is_final = 0;
    fclose(f);
    w->archive_file = nullptr;
    w->out_buffer = nullptr;
}

size_t rounds_for(const Bytes& unpacked)
{
    return (bytes_per_iteration + unpacked.size() - 1) / unpacked.size();
}

// final: the member is the last one decoded, as extract_to_memory's is
// (decoded straight into the output); otherwise through the window, as a
// member that a solid one may follow.
void unpack_benchmark(benchmark::State& state, int which, bool final)
{
    const PackedMember& w = data_set(which);
    if (!w.ok) {
        state.SkipWithError(w.why.c_str());
        return;
    }
    size_t rounds = rounds_for(w.unpacked);
    Bytes out(w.unpacked.size());
    uint8_t* window_buffer = static_cast<uint8_t*>(malloc(window_size));
    ArchiveWalk* record = walk_record_new();
    for (auto _ : state) {
        for (size_t r = 0; r < rounds; r++) {
            decode_member(record, w.packed, out.data(), uint32_t(out.size()), window_buffer, final);
            benchmark::DoNotOptimize(out.data());
        }
    }
    record->window = nullptr;  // the benchmark's own
    walk_record_free(record);
    free(window_buffer);
    if (out != w.unpacked)
        state.SkipWithError("decoded bytes differ");
    state.counters["packed_bytes"] = double(w.packed.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rounds * w.unpacked.size()));
}

void BM_Unpack(benchmark::State& state, int which)
{
    unpack_benchmark(state, which, true);
}

void BM_UnpackWindow(benchmark::State& state, int which)
{
    unpack_benchmark(state, which, false);
}

// The decoder's portable LZ loop, which processors without BMI2 and the
// WebAssembly build run.
void BM_UnpackPortable(benchmark::State& state, int which)
{
    unpack_force_portable_loop(1);
    unpack_benchmark(state, which, true);
    unpack_force_portable_loop(0);
}

void BM_ZlibInflate(benchmark::State& state, int which)
{
    const PackedMember& w = data_set(which);
    if (!w.ok) {
        state.SkipWithError(w.why.c_str());
        return;
    }
    uLongf packed_len = compressBound(uLong(w.unpacked.size()));
    Bytes packed(packed_len);
    if (compress2(packed.data(), &packed_len, w.unpacked.data(), uLong(w.unpacked.size()), 6) != Z_OK) {
        state.SkipWithError("zlib compress2 failed");
        return;
    }
    size_t rounds = rounds_for(w.unpacked);
    Bytes out(w.unpacked.size());
    for (auto _ : state) {
        for (size_t r = 0; r < rounds; r++) {
            uLongf out_len = uLongf(out.size());
            uncompress(out.data(), &out_len, packed.data(), packed_len);
            benchmark::DoNotOptimize(out.data());
        }
    }
    if (out != w.unpacked)
        state.SkipWithError("inflated bytes differ");
    state.counters["packed_bytes"] = double(packed_len);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rounds * w.unpacked.size()));
}

// Raw DEFLATE both ways (zlib's inflate above also checks an Adler-32; the
// difference is small beside the decoding).
void BM_LibdeflateInflate(benchmark::State& state, int which)
{
    const PackedMember& w = data_set(which);
    if (!w.ok) {
        state.SkipWithError(w.why.c_str());
        return;
    }
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    Bytes packed(libdeflate_deflate_compress_bound(c, w.unpacked.size()));
    size_t packed_len = libdeflate_deflate_compress(c, w.unpacked.data(), w.unpacked.size(), packed.data(), packed.size());
    libdeflate_free_compressor(c);
    if (packed_len == 0 || !d) {
        libdeflate_free_decompressor(d);
        state.SkipWithError("libdeflate compress failed");
        return;
    }
    size_t rounds = rounds_for(w.unpacked);
    Bytes out(w.unpacked.size());
    bool failed = false;
    for (auto _ : state) {
        for (size_t r = 0; r < rounds; r++) {
            size_t got = 0;
            if (libdeflate_deflate_decompress(d, packed.data(), packed_len, out.data(), out.size(), &got) !=
                    LIBDEFLATE_SUCCESS ||
                got != out.size())
                failed = true;
            benchmark::DoNotOptimize(out.data());
        }
    }
    libdeflate_free_decompressor(d);
    if (failed || out != w.unpacked)
        state.SkipWithError("inflated bytes differ");
    state.counters["packed_bytes"] = double(packed_len);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rounds * w.unpacked.size()));
}

// Registered by hand: one benchmark per decoder and data set, named
// BM_<decoder>/<data set>.
const bool registered = [] {
    const struct {
        const char* name;
        void (*run)(benchmark::State&, int);
    } decoders[] = {{"BM_Unpack", BM_Unpack}, {"BM_UnpackWindow", BM_UnpackWindow},
                    {"BM_UnpackPortable", BM_UnpackPortable},
                    {"BM_ZlibInflate", BM_ZlibInflate}, {"BM_LibdeflateInflate", BM_LibdeflateInflate}};
    const struct {
        const char* name;
        int which;
    } sets[] = {{"lz", text_data}, {"wave", wave_data}, {"pictures", picture_data},
                  {"audio", audio_data}};
    for (const auto& d : decoders)
        for (const auto& set : sets)
            benchmark::RegisterBenchmark((std::string(d.name) + "/" + set.name).c_str(), d.run, set.which)
                ->Unit(benchmark::kMicrosecond);
    return true;
}();

void BM_Decrypt(benchmark::State& state)
{
    const size_t size = 1 << 20;
    Bytes cipher_text(size);
    for (size_t i = 0; i < size; i++)
        cipher_text[i] = uint8_t(i * 131 + (i >> 9));
    Bytes buffer(stored_buffer_size);
    ArchiveWalk* w = walk_record_new();
    for (auto _ : state) {
        FILE* f = fmemopen(cipher_text.data(), size, "rb");
        w->archive_file = f;
        w->reader.packed_left = uint32_t(size);
        w->reader.crypt_version = 20;
        init_cipher_key(&w->reader.cipher, "glimtglimt");
        while (read_packed(w, buffer.data(), stored_buffer_size) > 0)
            benchmark::DoNotOptimize(buffer.data());
        fclose(f);
        w->archive_file = nullptr;
    }
    walk_record_free(w);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_Decrypt)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
