// A packer-made archive cut short at every 1/200 of its length and with
// single bits flipped at seeded positions: every extraction of every member
// ends promptly, and gives either result 0 or exactly the member's bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "pack.h"
#include "quarrypak.h"
#include "rar_writer.h"

namespace {

// Linear congruential bytes, taking the top byte of each 32-bit state, so n and seed alone fix the
// sequence.
Bytes pseudo_random(size_t n, uint32_t seed)
{
    Bytes b(n);
    for (uint8_t& x : b) {
        seed = seed * 1664525u + 1013904223u;
        x = uint8_t(seed >> 24);
    }
    return b;
}

Bytes wave(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = uint8_t(128 + 100 * std::sin(double(i) * 0.031) + 20 * std::sin(double(i) * 0.7));
    return b;
}

Bytes text(size_t n)
{
    const std::string s = "the pictures come from an archive the show reads at start; ";
    Bytes b;
    for (size_t i = 0; b.size() < n; i++)
        b.push_back(uint8_t(s[i % s.size()] ^ ((i / 977) & 1 ? 0x20 : 0)));
    b.resize(n);
    return b;
}

struct Variant {
    const char* what;
    PackOptions options;
};

std::vector<PackMember> sample_members()
{
    std::vector<PackMember> ms(4);
    ms[0].name = "nnn/text.txt";
    ms[0].data = text(3000);
    ms[1].name = "noise.bin";
    ms[1].data = pseudo_random(700, 5);
    // The noise member is stored; the others are left to the chosen method.
    ms[1].store = true;
    ms[2].name = "sound.wav";
    ms[2].data = wave(4000);
    ms[3].name = "tail";
    ms[3].data = text(200);
    return ms;
}

// Packs to a file in a fresh directory under /tmp, returns its bytes and removes both; a failed
// pack throws with the packer's error.
Bytes packed_archive(const std::vector<PackMember>& members, const PackOptions& options)
{
    char dir[] = "/tmp/tamblin_reliability_XXXXXX";
    if (!mkdtemp(dir))
        throw std::runtime_error("mkdtemp failed");
    std::string path = std::string(dir) + "/a.rar";
    std::string error;
    if (!pack_archive(path, members, options, true, &error))
        throw std::runtime_error(error);
    std::ifstream in(path, std::ios::binary);
    Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unlink(path.c_str());
    rmdir(dir);
    return b;
}

// Extracts every member from the damaged bytes and checks the outcome of
// each. A generous deadline per call catches a decoder that loops.
void check_every_member(const Bytes& archive, const std::vector<PackMember>& members, const char* password,
                        const std::string& where)
{
    std::string path = write_temp_file(archive, "damaged.rar");
    for (const PackMember& m : members) {
        // Members are looked up by their stored name, not by the name they were packed under.
        const std::string name = pack_stored_name(m.name);
        uint8_t* buffer = nullptr;
        uint32_t size = 0;
        auto start = std::chrono::steady_clock::now();
        int result = extract_to_memory(&buffer, &size, name.c_str(), path.c_str(), password);
        auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_LT(elapsed, std::chrono::seconds(1)) << where << ", " << name;
        // Any result other than 0 or 1 stops the test.
        ASSERT_TRUE(result == 0 || result == 1) << where;
        if (result == 1) {
            ASSERT_NE(buffer, nullptr) << where << ", " << name;
            // Result 1 must give exactly the member's bytes, never a partial or altered copy.
            EXPECT_TRUE(size == m.data.size() && std::equal(buffer, buffer + size, m.data.begin()))
                << where << ", " << name << ": result 1 with other bytes";
        } else {
            // Result 0 must come with a non-empty reason.
            EXPECT_STRNE(extract_failure_reason(), "") << where << ", " << name;
        }
        // Freed after both outcomes; free accepts the null left by a failure.
        free(buffer);
    }
    unlink(path.c_str());
}

const Variant variants[] = {
    {"plain, stored and compressed", [] { PackOptions o; o.method = 3; return o; }()},
    {"solid, encrypted, audio", [] {
         PackOptions o;
         o.method = 5;
         o.solid = true;
         o.password = "glimtglimt";
         o.audio = -1;
         return o;
     }()},
};

}  // namespace

TEST(CorruptArchive, EveryTruncationEndsInZeroOrTheWholeMember)
{
    std::vector<PackMember> members = sample_members();
    for (const Variant& v : variants) {
        Bytes archive = packed_archive(members, v.options);
        // A variant without a password extracts with a null password.
        const char* password = v.options.password.empty() ? nullptr : v.options.password.c_str();
        check_every_member(archive, members, password, std::string(v.what) + ", intact");
        for (int step = 0; step < 200; step++) {
            // Cuts run from 0 bytes up to 199/200 of the archive; a 10000-byte archive at step 37
            // is cut at 1850.
            size_t length = archive.size() * size_t(step) / 200;
            Bytes cut(archive.begin(), archive.begin() + long(length));
            check_every_member(cut, members, password, std::string(v.what) + ", cut at " + std::to_string(length));
            // A failed ASSERT inside check_every_member ends only that call, so the test stops
            // here itself.
            if (HasFatalFailure())
                return;
        }
    }
}

TEST(CorruptArchive, SingleBitFlipsEndInZeroOrTheWholeMember)
{
    std::vector<PackMember> members = sample_members();
    for (const Variant& v : variants) {
        Bytes archive = packed_archive(members, v.options);
        const char* password = v.options.password.empty() ? nullptr : v.options.password.c_str();
        uint32_t seed = 20261212;
        for (int flip = 0; flip < 1000; flip++) {
            // A seeded LCG, so the 1000 flipped bits are the same in every run; the state's low
            // bit is dropped.
            seed = seed * 1103515245u + 12345u;
            size_t bit = (seed >> 1) % (archive.size() * 8);
            Bytes damaged = archive;
            // Each damaged copy differs from the packed archive in one bit only.
            damaged[bit / 8] ^= uint8_t(1u << (bit % 8));
            check_every_member(damaged, members, password,
                               std::string(v.what) + ", bit " + std::to_string(bit) + " flipped");
            if (HasFatalFailure())
                return;
        }
    }
}
