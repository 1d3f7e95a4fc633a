// The library's decoder against the byte-by-byte reference decoder of the
// 2.0 format (stream_model.h) on generated streams: every fast path of the decoder
// must give exactly the reference's bytes, member by member.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "extract_helper.h"
#include "stream_model.h"
#include "unpack.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(undefined_behavior_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// A few thousand seeds in an optimised build; fewer under the sanitizers,
// which make every byte many times dearer. TAMBLIN_DIFFERENTIAL_SEEDS
// overrides (and TAMBLIN_DIFFERENTIAL_FIRST picks the first seed).
uint64_t env_or(const char* name, uint64_t fallback)
{
    const char* v = getenv(name);
    return v && *v ? strtoull(v, nullptr, 10) : fallback;
}

size_t first_difference(const Bytes& a, const Bytes& b)
{
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        i++;
    return i;
}

}  // namespace

TEST(Differential, DecoderGivesTheReferenceBytesOnGeneratedStreams)
{
    const uint64_t first = env_or("TAMBLIN_DIFFERENTIAL_FIRST", 1);
    const uint64_t seeds = env_or("TAMBLIN_DIFFERENTIAL_SEEDS", sanitized ? 600 : 3000);
    stream_model::Stats stats;
    uint64_t bytes = 0, members = 0, past_window = 0;
    for (uint64_t seed = first; seed < first + seeds; seed++) {
        stream_model::Params params = stream_model::params_for_seed(seed);
        stream_model::Choices choices(params.seed);
        stream_model::Stream stream = stream_model::generate(params, choices);
        stream_model::Reference ref = stream_model::reference_decode(stream);
        ASSERT_EQ(ref.fault, "") << "seed " << seed << ": the generator left the format";
        for (size_t i = 0; i < stream.members.size(); i++) {
            ASSERT_EQ(ref.data_bits[i], stream.members[i].data_bits)
                << "seed " << seed << " member " << i << ": generator and reference disagree on the stream";
            ASSERT_EQ(ref.outputs[i].size(), stream.members[i].unp_size) << "seed " << seed << " member " << i;
        }
        std::string path = write_temp_file(stream_model::make_stream_archive(stream, ref.outputs), "diff.rar");
        // Odd seeds go through the portable LZ loop, even ones through the
        // one chosen for this processor.
        unpack_force_portable_loop(int(seed & 1));
        // Each member on its own call: a solid member's call decodes every
        // member before it again, from a clean state.
        for (size_t i = 0; i < stream.members.size(); i++) {
            Extraction e = extract(path, stream_model::member_name(i).c_str());
            const Bytes& want = ref.outputs[i];
            size_t at = first_difference(e.data, want);
            if (e.result != 1 || e.data.size() != want.size() || at != want.size()) {
                unlink(path.c_str());
                FAIL() << "seed " << seed << " member " << i << " of " << stream.members.size() << ": result "
                       << e.result << " (" << e.reason << "), " << e.data.size() << " of " << want.size()
                       << " bytes, first difference at byte " << at;
            }
            bytes += want.size();
            members++;
        }
        unlink(path.c_str());
        if (params.total_size > (1u << 20))
            past_window++;
        stats.add(stream.stats);
    }
    unpack_force_portable_loop(0);
    // The streams reach every case they are meant to (with the default
    // seeds; a handful of seeds need not).
    if (seeds >= 200) {
        EXPECT_GT(past_window, 0u);
        EXPECT_GT(stats.literals, 0u);
        EXPECT_GT(stats.matches, 0u);
        EXPECT_GT(stats.rep_matches, 0u);
        EXPECT_GT(stats.last_repeats, 0u);
        EXPECT_GT(stats.short_matches, 0u);
        EXPECT_GT(stats.near_window_distances, 0u);
        EXPECT_GT(stats.source_wraps, 0u);
        EXPECT_GT(stats.destination_wraps, 0u);
        EXPECT_GT(stats.max_length_matches, 0u);
        EXPECT_GT(stats.lz_tables, 0u);
        EXPECT_GT(stats.audio_tables, 0u);
        EXPECT_GT(stats.delta_tables, 0u);
        EXPECT_GT(stats.incomplete_codes, 0u);
        EXPECT_GT(stats.audio_bytes, 0u);
        EXPECT_GT(stats.solid_members, 0u);
        EXPECT_GT(stats.look_ahead_tables, 0u);
        EXPECT_GT(stats.flat_literal_tables, 0u);
        for (uint64_t runs : stats.bitlen_runs)
            EXPECT_GT(runs, 0u);
    }
    std::printf("%llu seeds, %llu members, %llu bytes; %llu matches (%llu within 9 bytes of the window, %llu "
                "wrapping sources, %llu wrapping destinations), %llu audio bytes, %llu tables\n",
                (unsigned long long)seeds, (unsigned long long)members, (unsigned long long)bytes,
                (unsigned long long)stats.matches, (unsigned long long)stats.near_window_distances,
                (unsigned long long)stats.source_wraps, (unsigned long long)stats.destination_wraps,
                (unsigned long long)stats.audio_bytes,
                (unsigned long long)(stats.lz_tables + stats.audio_tables));
}

TEST(Differential, InputsTheFuzzTargetFound)
{
    // fuzz_differential inputs (the generator's parameters) that once
    // tripped a check. 1: the data ended 31 bytes past the first refill
    // point, so the refill there delivered nothing and the end look-ahead
    // was skipped; the generator now pads every member by 40 bytes.
    const std::vector<Bytes> inputs = {
        {0x03, 0x5e, 0x1d, 0x57, 0x01, 0x00, 0x60, 0x3c, 0xe6, 0x0a, 0x1e, 0x14, 0x3c, 0x1e, 0x50, 0x40, 0x80, 0x20},
    };
    for (size_t k = 0; k < inputs.size(); k++) {
        const uint8_t* data = inputs[k].data();
        size_t size = inputs[k].size();
        stream_model::Params params = stream_model::params_from_bytes(data, size, 3u << 20);
        stream_model::Choices choices(params.seed, data, size);
        stream_model::Stream stream = stream_model::generate(params, choices);
        stream_model::Reference ref = stream_model::reference_decode(stream);
        ASSERT_EQ(ref.fault, "") << "input " << k;
        std::string path = write_temp_file(stream_model::make_stream_archive(stream, ref.outputs), "diff.rar");
        for (size_t i = 0; i < stream.members.size(); i++) {
            Extraction e = extract(path, stream_model::member_name(i).c_str());
            EXPECT_EQ(e.result, 1) << "input " << k << " member " << i << ": " << e.reason;
            EXPECT_TRUE(e.data == ref.outputs[i]) << "input " << k << " member " << i;
        }
        unlink(path.c_str());
    }
}
