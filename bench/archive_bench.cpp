// Throughput of the archive library's hot loops, in bytes per second:
//   BM_Unpack/lz    the 2.0 decoder, bytes of output, on a 1.5 MB member of
//                   seeded text-like data made by the packer at -m3;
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
};

// 1.5 MB of words drawn with a skewed pick, in lines: text-like data for
// the LZ decoder, packed by the packer at its default level.
const PackedMember& packed_member()
{
    static PackedMember w = [] {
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
        auto st = std::make_unique<PackState>();
        w.packed = encode_member(st.get(), w.unpacked.data(), w.unpacked.size(), 3, 0, false);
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
    const PackedMember& w = packed_member();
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
    const PackedMember& w = packed_member();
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
