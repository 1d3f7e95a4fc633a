// Throughput of the archive library's hot loops, in bytes per second:
//   BM_Unpack/lz    the 2.0 decoder, bytes of output, on the fixture's wave
//                   member (real data packed by the original archiver),
//                   decoded again and again to pass 1 MB per iteration;
//   BM_ZlibInflate  zlib's inflate on the same unpacked bytes, packed by
//                   zlib at level 6: the peer decoder of the same family;
//   BM_Decrypt      deciphering 1 MiB through read_packed, 32 KiB a call.
// Targets: BM_Unpack/lz at least as fast as BM_ZlibInflate; BM_Decrypt at
// least 150 MB/s.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cipher.h"
#include "crc32.h"
#include "quarrypak.h"
#include "unpack.h"
#include "walk.h"

namespace {

using Bytes = std::vector<uint8_t>;

const char wave_archive[] = TAMBLIN_FIXTURES_DIR "/rar/wave-lz.rar";
const char wave_member[] = "BoatModernEnglish.wav";
constexpr size_t bytes_per_iteration = 1 << 20;

struct Wave {
    Bytes packed;    // the member's packed data as it stands in the archive
    Bytes unpacked;  // what it decodes to
    bool ok = false;
};

void remember_header(const MemberEntry* e, void* context)
{
    if (std::strcmp(e->name, wave_member) == 0)
        *static_cast<MemberEntry*>(context) = *e;
}

// The packed data sits right before the next header; find it from the
// sizes in the listing and the fact that it is the archive's first member.
const Wave& wave()
{
    static Wave w = [] {
        Wave w;
        MemberEntry entry{};
        if (!list_members(wave_archive, remember_header, &entry) || entry.pack_size == 0)
            return w;
        uint8_t* data = nullptr;
        uint32_t size = 0;
        if (!extract_to_memory(&data, &size, wave_member, wave_archive, nullptr))
            return w;
        w.unpacked.assign(data, data + size);
        free(data);
        FILE* f = fopen(wave_archive, "rb");
        if (!f)
            return w;
        Bytes all;
        uint8_t buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            all.insert(all.end(), buf, buf + n);
        fclose(f);
        // Marker (7), main header (13 + extra), file header (32 + name + extra):
        // the data ends where the second header begins, pack_size after its start.
        uint32_t main_size = all[7 + 5] | all[7 + 6] << 8;
        size_t header = 7 + main_size;
        uint32_t head_size = all[header + 5] | all[header + 6] << 8;
        size_t start = header + head_size;
        w.packed.assign(all.begin() + long(start), all.begin() + long(start + entry.pack_size));
        w.ok = true;
        return w;
    }();
    return w;
}

// Runs the decoder on a member held in memory, the way the walk would.
void decode_member(const Bytes& packed, uint8_t* out, uint32_t out_len, uint8_t* window_buffer)
{
    static uint32_t count;
    FILE* f = fmemopen(const_cast<uint8_t*>(packed.data()), packed.size(), "rb");
    archive_file = f;
    packed_left = uint32_t(packed.size());
    unpacked_left = out_len;
    crypt_version = 0;
    member_wanted = 1;
    out_buffer = out;
    out_capacity = out_len;
    count = 0;
    out_size = &count;
    continue_solid = 0;
    unpack_member(window_buffer);
    fclose(f);
    archive_file = nullptr;
    out_buffer = nullptr;
}

void BM_Unpack(benchmark::State& state)
{
    const Wave& w = wave();
    if (!w.ok) {
        state.SkipWithError("fixture wave-lz.rar not found or not readable");
        return;
    }
    size_t rounds = (bytes_per_iteration + w.unpacked.size() - 1) / w.unpacked.size();
    Bytes out(w.unpacked.size());
    uint8_t* window_buffer = static_cast<uint8_t*>(malloc(window_size));
    window_dirty = window_size;
    build_crc_table();
    for (auto _ : state) {
        for (size_t r = 0; r < rounds; r++) {
            decode_member(w.packed, out.data(), uint32_t(out.size()), window_buffer);
            benchmark::DoNotOptimize(out.data());
        }
    }
    free(window_buffer);
    if (out != w.unpacked)
        state.SkipWithError("decoded bytes differ");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rounds * w.unpacked.size()));
}
BENCHMARK(BM_Unpack)->Name("BM_Unpack/lz")->Unit(benchmark::kMicrosecond);

void BM_ZlibInflate(benchmark::State& state)
{
    const Wave& w = wave();
    if (!w.ok) {
        state.SkipWithError("fixture wave-lz.rar not found or not readable");
        return;
    }
    uLongf packed_len = compressBound(uLong(w.unpacked.size()));
    Bytes packed(packed_len);
    if (compress2(packed.data(), &packed_len, w.unpacked.data(), uLong(w.unpacked.size()), 6) != Z_OK) {
        state.SkipWithError("zlib compress2 failed");
        return;
    }
    size_t rounds = (bytes_per_iteration + w.unpacked.size() - 1) / w.unpacked.size();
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
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMicrosecond);

void BM_Decrypt(benchmark::State& state)
{
    const size_t size = 1 << 20;
    Bytes cipher_text(size);
    for (size_t i = 0; i < size; i++)
        cipher_text[i] = uint8_t(i * 131 + (i >> 9));
    Bytes buffer(stored_buffer_size);
    build_crc_table();
    for (auto _ : state) {
        FILE* f = fmemopen(cipher_text.data(), size, "rb");
        archive_file = f;
        packed_left = uint32_t(size);
        crypt_version = 20;
        init_cipher_key("glimtglimt");
        while (read_packed(buffer.data(), stored_buffer_size) > 0)
            benchmark::DoNotOptimize(buffer.data());
        fclose(f);
        archive_file = nullptr;
    }
    crypt_version = 0;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_Decrypt)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
