// The library as other programs use it: archives in memory give what the
// same bytes give from a file; calls run at once in many threads; members
// come in pieces with memory that does not grow with them; every pointer is
// checked; a visitor may call the library; the log goes where it is told.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "crc32.h"
#include "extract_helper.h"
#include "pack.h"
#include "quarrypak.h"
#include "test_log.h"

namespace {

// Deterministic text built from a fixed word list. Each step advances a linear congruential state,
// picks a word from bits 16 and up, and ends it with a newline when (seed >> 8) % 7 is 0,
// otherwise with a space. The result is cut to exactly n bytes, so the last word may be partial.
Bytes some_text(size_t n, uint32_t seed)
{
    static const char* words[] = {"quarry", "window", "match", "literal", "glimt", "tear", "field", "spin"};
    Bytes out;
    while (out.size() < n) {
        seed = seed * 1103515245u + 12345u;
        const char* w = words[(seed >> 16) % 8];
        out.insert(out.end(), w, w + std::strlen(w));
        out.push_back((seed >> 8) % 7 == 0 ? '\n' : ' ');
    }
    out.resize(n);
    return out;
}

// Each byte is the top byte of a separate linear congruential state, giving data that repeats
// little, unlike some_text.
Bytes noise(size_t n, uint32_t seed)
{
    Bytes out(n);
    for (auto& b : out) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return out;
}

// An archive made by the packer, with the members it holds.
struct Sample {
    std::string what;
    Bytes bytes;
    std::vector<PackMember> members;
    // Null for archives without a password, matching what the extraction calls receive.
    const char* password;
};

Bytes read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Sample packed_sample(const std::string& what, const PackOptions& options, uint32_t seed)
{
    // The password here must be the one the encrypted options use in samples.
    Sample s{what, {}, {}, options.password.empty() ? nullptr : "glimtglimt"};
    // Four members: 70000 bytes of text, 5000 noise bytes under a backslash path, 300000 bytes of
    // text, and an empty member.
    s.members = {{"a.txt", some_text(70000, seed), 0, 0x20, false},
                 {"dir\\b.bin", noise(5000, seed + 1), 0, 0x20, false},
                 {"c.txt", some_text(300000, seed + 2), 0, 0x20, false},
                 {"empty", {}, 0, 0x20, false}};
    // The archive goes through a file next to the test log; only its bytes are kept, and the file
    // is removed.
    std::string path = test_log_path() + "." + what + ".rar";
    std::string error;
    // EXPECT rather than ASSERT, so a failed pack is reported while the function still returns a
    // sample.
    EXPECT_TRUE(pack_archive(path, s.members, options, true, &error)) << error;
    s.bytes = read_file(path);
    unlink(path.c_str());
    return s;
}

const std::vector<Sample>& samples()
{
    // Built once per process as a function-local static. The order is fixed: 0 plain, 1 solid, 2
    // encrypted, 3 stored. Tests pick samples by these indices, and each sample gets its own seed.
    static const std::vector<Sample> all = [] {
        std::vector<Sample> v;
        PackOptions plain;
        PackOptions solid;
        solid.solid = true;
        PackOptions encrypted;
        encrypted.password = "glimtglimt";
        PackOptions stored;
        stored.method = 0;
        v.push_back(packed_sample("plain", plain, 1));
        v.push_back(packed_sample("solid", solid, 2));
        v.push_back(packed_sample("encrypted", encrypted, 3));
        v.push_back(packed_sample("stored", stored, 4));
        return v;
    }();
    return all;
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    // The search resumes after the inserted text, so a replacement that contains `from` is not
    // replaced again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The log lines of a call without their times and source lines.
std::string messages_of(const std::string& log)
{
    std::string out;
    size_t at = 0;
    while ((at = log.find("- ", at)) != std::string::npos) {
        size_t end = log.find('\n', at);
        out += log.substr(at + 2, end - at - 2) + "\n";
        at = end;
    }
    return out;
}

// What a walk or a list saw, as one text.
void note_member(const MemberEntry* e, const uint8_t* data, uint32_t size, const char* failure, void* context)
{
    // The context is a std::string. Each member adds one line: its name, whole_name_size,
    // header_damaged, the failure or "ok", and the data's CRC-32, or 0 when there is no data.
    std::string& seen = *static_cast<std::string*>(context);
    seen += std::string(e->name) + " " + std::to_string(e->whole_name_size) + " " +
            std::to_string(e->header_damaged) + ": " + (failure ? failure : "ok") + " " +
            std::to_string(data ? ~crc32_update(0xFFFFFFFFu, data, size) : 0u) + "\n";
}

void note_entry(const MemberEntry* e, void* context)
{
    // Entries from a list carry no data or failure, so their lines end in "ok 0".
    note_member(e, nullptr, 0, nullptr, context);
}

}  // namespace

// Every archive, whole, cut or with a flipped byte, gives from memory the
// results, bytes, reasons and log lines it gives from a file.
TEST(Library, BufferCallsGiveWhatTheSameBytesGiveFromAFile)
{
    struct Archive {
        std::string what;
        Bytes bytes;
        const char* password;
        std::vector<std::string> names;
    };
    std::vector<Archive> archives;
    for (const Sample& s : samples()) {
        std::vector<std::string> names;
        for (const PackMember& m : s.members)
            names.push_back(pack_stored_name(m.name));
        names.push_back("missing");
        archives.push_back({s.what, s.bytes, s.password, names});
        // Keeps the first two thirds of the bytes, so the archive ends inside its contents.
        archives.push_back({s.what + " cut", Bytes(s.bytes.begin(), s.bytes.begin() + s.bytes.size() * 2 / 3),
                            s.password, names});
        Bytes flipped = s.bytes;
        // Flips bit 0x20 of the byte at one third of the archive.
        flipped[flipped.size() / 3] ^= 0x20;
        archives.push_back({s.what + " flipped", flipped, s.password, names});
        // A wrong password is also given to the unencrypted samples.
        archives.push_back({s.what + " wrong password", s.bytes, "wrong", names});
    }
    archives.push_back({"not an archive", text_bytes("plain text, no marker"), nullptr, {"a"}});
    archives.push_back({"empty", {}, nullptr, {"a"}});
    for (const char* name : {"enc-stored.rar", "enc-compressed.rar", "tiny-compressed.rar", "wave-lz.rar",
                             "comment-stored.rar"}) {
        std::string path = fixture_path(name);
        // A missing fixture archive is left out rather than skipping the test.
        if (path.empty())
            continue;
        // Every fixture is tried with all six fixture names; a name from another archive exercises
        // the not-found path.
        archives.push_back({name, read_file(path), "password",
                            {"SECRET.TXT", "file.txt", "BoatModernEnglish.wav", "LICENSE.txt", "FILE1.TXT", "FILE2.TXT"}});
    }

    for (const Archive& a : archives) {
        // The same bytes go to a file, so both entry points see identical input.
        std::string path = write_temp_file(a.bytes, "same.rar");
        for (const std::string& name : a.names) {
            Extraction f = extract(path, name.c_str(), a.password);
            Extraction m = extract_from_memory(a.bytes, name.c_str(), a.password);
            std::string where = a.what + " / " + name;
            EXPECT_EQ(m.result, f.result) << where;
            EXPECT_EQ(m.buffer_null, f.buffer_null) << where;
            EXPECT_EQ(m.size, f.size) << where;
            EXPECT_TRUE(m.data == f.data) << where;
            EXPECT_EQ(m.reason, f.reason) << where;
            // Messages are compared without times and source lines. The file call's archive path
            // must appear as "(memory)" in the buffer call's log.
            EXPECT_EQ(messages_of(m.log), replaced(messages_of(f.log), path, "(memory)")) << where;
        }
        std::string walked_file, walked_memory, listed_file, listed_memory;
        int wf = walk_members(path.c_str(), a.password, note_member, &walked_file);
        // Saved at once, because the buffer walk that follows sets the reason again.
        std::string wf_reason = extract_failure_reason();
        int wm = walk_members_buffer(a.bytes.data(), a.bytes.size(), a.password, note_member, &walked_memory);
        EXPECT_EQ(wm, wf) << a.what;
        EXPECT_EQ(extract_failure_reason(), wf_reason) << a.what;
        EXPECT_EQ(walked_memory, walked_file) << a.what;
        int lf = list_members(path.c_str(), note_entry, &listed_file);
        int lm = list_members_buffer(a.bytes.data(), a.bytes.size(), note_entry, &listed_memory);
        EXPECT_EQ(lm, lf) << a.what;
        EXPECT_EQ(listed_memory, listed_file) << a.what;
        unlink(path.c_str());
    }
}

// Threads extracting, walking and listing at once, from files and from
// memory, each checking its own bytes and reasons.
TEST(Library, ManyCallsAtOnceInManyThreads)
{
    const std::vector<Sample>& all = samples();
    std::vector<std::string> paths;
    for (const Sample& s : all)
        paths.push_back(write_temp_file(s.bytes, "threads.rar"));

    // Each round picks sample (t + round) % 4, so at any moment the threads work on different
    // samples, and every sample is used by several threads.
    constexpr int threads = 6;
    std::vector<std::string> faults(threads);
    std::vector<std::thread> running;
    for (int t = 0; t < threads; t++) {
        running.emplace_back([&, t] {
            // Each thread writes only its own slot, so no lock is needed; the slots are read after
            // the join.
            std::string& fault = faults[t];
            // A thread stops at the end of the round in which it recorded a fault.
            for (int round = 0; round < 6 && fault.empty(); round++) {
                size_t which = size_t(t + round) % all.size();
                const Sample& s = all[which];
                for (const PackMember& m : s.members) {
                    std::string name = pack_stored_name(m.name);
                    uint8_t* buffer = nullptr;
                    uint32_t size = 0;
                    // Odd values of t + round extract from memory and even ones from the file.
                    int ok = (t + round) % 2
                                 ? extract_from_buffer(&buffer, &size, name.c_str(), s.bytes.data(), s.bytes.size(),
                                                       s.password)
                                 : extract_to_memory(&buffer, &size, name.c_str(), paths[which].c_str(), s.password);
                    // The memcmp is skipped for the empty member, whose size is 0.
                    if (!ok || size != m.data.size() || (size && std::memcmp(buffer, m.data.data(), size) != 0))
                        fault = s.what + "/" + name + ": " + extract_failure_reason();
                    else if (*extract_failure_reason())
                        fault = "a reason after success: " + std::string(extract_failure_reason());
                    free(buffer);
                }
                // A wrong password fails with this thread's own reason.
                if (s.password) {
                    uint8_t* buffer = nullptr;
                    uint32_t size = 0;
                    // The reason is read in this thread right after its own failing call; a reason
                    // from another thread's call would not match the exact text.
                    if (extract_to_memory(&buffer, &size, "a.txt", paths[which].c_str(), "wrong") ||
                        std::strcmp(extract_failure_reason(), "checksum error: data corrupt or wrong password") != 0)
                        fault = "wrong password: " + std::string(extract_failure_reason());
                    free(buffer);
                }
                std::string seen;
                if (!walk_members(paths[which].c_str(), s.password, note_member, &seen) ||
                    seen.find(": ok", seen.find("c.txt")) == std::string::npos)
                    fault = "walk of " + s.what + ": " + seen;
                std::string listed;
                if (!list_members_buffer(s.bytes.data(), s.bytes.size(), note_entry, &listed))
                    fault = "list of " + s.what;
            }
        });
    }
    for (std::thread& t : running)
        t.join();
    for (int t = 0; t < threads; t++)
        EXPECT_EQ(faults[t], "") << "thread " << t;
    for (const std::string& p : paths)
        unlink(p.c_str());
}

namespace {

struct PieceCount {
    // The running CRC-32 state over every piece of every member; it is complemented at the end.
    uint32_t crc_state = 0xFFFFFFFFu;
    uint64_t bytes = 0;
    uint32_t largest = 0;
    uint32_t pieces = 0;
    // Reset in count_begin, so it counts pieces of the current member only.
    uint32_t member_pieces = 0;
    int ends = 0;
    std::string failure;
    std::string names;
    // The default of -1 never matches, since the piece count is at least 1 once compared.
    int stop_after = -1;  // pieces of the member "c.txt" before saying stop
    std::string pass_by;  // a member to pass by
};

int count_begin(const MemberEntry* e, void* context)
{
    PieceCount* c = static_cast<PieceCount*>(context);
    c->member_pieces = 0;
    // Returning 0 passes the member by; an empty pass_by matches none of the sample's names.
    return c->pass_by != e->name;
}

int count_piece(const MemberEntry* e, const uint8_t* data, uint32_t size, void* context)
{
    PieceCount* c = static_cast<PieceCount*>(context);
    c->crc_state = crc32_update(c->crc_state, data, size);
    c->bytes += size;
    c->pieces++;
    c->member_pieces++;
    if (size > c->largest)
        c->largest = size;
    // Returns 0, which stops the member, once c.txt has delivered stop_after pieces.
    return !(std::string(e->name) == "c.txt" && int(c->member_pieces) == c->stop_after);
}

void count_end(const MemberEntry* e, const char* failure, void* context)
{
    PieceCount* c = static_cast<PieceCount*>(context);
    c->ends++;
    // Every member that ends adds its name, with ": failure" when it failed; failure keeps the
    // last failure seen.
    c->names += std::string(e->name) + (failure ? std::string(": ") + failure : "") + "\n";
    if (failure)
        c->failure = failure;
}

// Callbacks in the order begin, piece, end.
constexpr MemberPieceVisitor counting = {count_begin, count_piece, count_end};

}  // namespace

// Pieces: passing a member by, stopping one, and a walk without a visitor.
TEST(Library, MembersInPieces)
{
    // Index 1 is the solid sample; the walks below pass no password.
    const Sample& solid = samples()[1];
    PieceCount all;
    ASSERT_EQ(walk_member_pieces_buffer(solid.bytes.data(), solid.bytes.size(), nullptr, &counting, &all), 1);
    uint64_t total = 0;
    for (const PackMember& m : solid.members)
        total += m.data.size();
    EXPECT_EQ(all.bytes, total);
    // One end call for each of the four members, the empty one included.
    EXPECT_EQ(all.ends, 4);
    EXPECT_EQ(all.failure, "");

    // Passed by in a solid archive: the member after it still comes out
    // right, since the walk decodes what the window needs.
    PieceCount some;
    some.pass_by = "a.txt";
    ASSERT_EQ(walk_member_pieces_buffer(solid.bytes.data(), solid.bytes.size(), nullptr, &counting, &some), 1);
    // No end call comes for the passed-by a.txt; the walk still returns 1.
    EXPECT_EQ(some.names, "dir\\b.bin\nc.txt\nempty\n");
    // The delivered bytes leave out only a.txt's 70000.
    EXPECT_EQ(some.bytes, total - solid.members[0].data.size());

    PieceCount stopped;
    stopped.stop_after = 1;
    ASSERT_EQ(walk_member_pieces_buffer(solid.bytes.data(), solid.bytes.size(), nullptr, &counting, &stopped), 1);
    // Only the stopped member ends with "stopped by the caller". The walk goes on to "empty" and
    // still returns 1.
    EXPECT_EQ(stopped.names, "a.txt\ndir\\b.bin\nc.txt: stopped by the caller\nempty\n");

    // Without a visitor or a context, the walk still completes.
    EXPECT_EQ(walk_member_pieces_buffer(solid.bytes.data(), solid.bytes.size(), nullptr, nullptr, nullptr), 1);
    // A visitor with only an end callback is accepted, and every member still ends.
    MemberPieceVisitor only_end = {nullptr, nullptr, count_end};
    PieceCount ends;
    ASSERT_EQ(walk_member_pieces_buffer(solid.bytes.data(), solid.bytes.size(), nullptr, &only_end, &ends), 1);
    EXPECT_EQ(ends.ends, 4);
    EXPECT_EQ(ends.failure, "");
}

// A member of 1 GiB (one literal, then the longest match at distance 1 over
// and over) walked in pieces in a process of its own: its peak memory grows
// by far less than the member, and the pieces carry exactly its bytes.
TEST(Library, AHugeMemberInPiecesTakesLittleMemory)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Sanitizers change what memory a process takes; the bytes are still
    // checked, on a smaller member.
    constexpr uint32_t size = 64u << 20;
    // A 64 MiB member under sanitizers keeps the bytes and CRC checks but skips the memory bound.
    constexpr bool check_memory = false;
#else
    constexpr uint32_t size = 1u << 30;
    constexpr bool check_memory = true;
#endif
    TestMember m = repeated_byte_member("huge", 'x', size);
    uint32_t crc = ~m.file_crc;
    std::string path = write_temp_file(make_archive({m}), "huge.rar");

    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    // The walk runs in a child process that sends its results to the parent as one line of text
    // through a pipe.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Reads a kB figure from the line of /proc/self/status that starts with `field`, or 0 when
        // no line does.
        auto rss_kib = [](const char* field) {
            std::ifstream status("/proc/self/status");
            std::string line;
            while (std::getline(status, line))
                if (line.rfind(field, 0) == 0)
                    return std::atol(line.c_str() + std::strlen(field));
            return 0L;
        };
        // VmRSS before the walk and VmHWM (peak resident size) after it; their difference is the
        // growth that is reported.
        long before = rss_kib("VmRSS:");
        PieceCount c;
        int complete = walk_member_pieces(path.c_str(), nullptr, &counting, &c);
        long peak = rss_kib("VmHWM:");
        // Failure is written as "-" when empty, so the parent's sscanf always finds seven fields.
        char report[300];
        snprintf(report, sizeof report, "%d %llu %u %u %d %ld %s", complete, (unsigned long long)c.bytes, c.largest,
                 ~c.crc_state, c.ends, peak - before, c.failure.empty() ? "-" : c.failure.c_str());
        ssize_t unused = write(pipe_ends[1], report, std::strlen(report));
        (void)unused;
        // _exit ends the child without running exit handlers or the test framework's teardown.
        _exit(0);
    }
    // With its own write end closed, the parent's read returns 0 if the child dies without
    // writing, and ASSERT_GT then fails.
    close(pipe_ends[1]);
    char report[300] = {};
    ssize_t n = read(pipe_ends[0], report, sizeof report - 1);
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    unlink(path.c_str());
    ASSERT_GT(n, 0);
    int complete = 0, ends = 0;
    unsigned long long bytes = 0;
    unsigned largest = 0, piece_crc = 0;
    long grown_kib = 0;
    char failure[200] = {};
    // %199s fits the 200-byte array; a failure with spaces yields only its first word.
    ASSERT_EQ(sscanf(report, "%d %llu %u %u %d %ld %199s", &complete, &bytes, &largest, &piece_crc, &ends,
                     &grown_kib, failure),
              7)
        << report;
    EXPECT_EQ(complete, 1);
    EXPECT_EQ(bytes, size);
    EXPECT_EQ(piece_crc, ~crc);
    EXPECT_LE(largest, QUARRYPAK_MAX_PIECE);
    EXPECT_EQ(ends, 1);
    EXPECT_STREQ(failure, "-");
    std::printf("%llu bytes walked in pieces; peak memory grew by %ld KiB\n", bytes, grown_kib);
    if (check_memory) {
        // A 16 MiB bound for a 1 GiB member.
        EXPECT_LT(grown_kib, 16 * 1024) << "the walk's memory grew with the member";
    }
}

// Every call fails with a reason on a null pointer it must use, and never
// crashes; a null visitor still walks.
TEST(Library, NullPointersFailWithAReason)
{
    const Sample& s = samples()[0];
    std::string path = write_temp_file(s.bytes, "null.rar");
    // Preset to 1 so the loop can tell whether a call stored a buffer; only a changed buffer is
    // freed.
    uint8_t* buffer = reinterpret_cast<uint8_t*>(1);
    uint32_t size = 7;
    struct Case {
        const char* what;
        std::function<int()> call;
    } cases[] = {
        {"no buffer pointer", [&] { return extract_to_memory(nullptr, &size, "a.txt", path.c_str(), nullptr); }},
        {"no size pointer", [&] { return extract_to_memory(&buffer, nullptr, "a.txt", path.c_str(), nullptr); }},
        {"no member name", [&] { return extract_to_memory(&buffer, &size, nullptr, path.c_str(), nullptr); }},
        {"no archive path", [&] { return extract_to_memory(&buffer, &size, "a.txt", nullptr, nullptr); }},
        {"no archive bytes", [&] { return extract_from_buffer(&buffer, &size, "a.txt", nullptr, 10, nullptr); }},
        {"no path to list", [&] { return list_members(nullptr, nullptr, nullptr); }},
        {"no bytes to list", [&] { return list_members_buffer(nullptr, 5, nullptr, nullptr); }},
        {"no path to walk", [&] { return walk_members(nullptr, nullptr, nullptr, nullptr); }},
        {"no bytes to walk", [&] { return walk_members_buffer(nullptr, 5, nullptr, nullptr, nullptr); }},
        {"no path for pieces", [&] { return walk_member_pieces(nullptr, nullptr, nullptr, nullptr); }},
        {"no bytes for pieces", [&] { return walk_member_pieces_buffer(nullptr, 5, nullptr, nullptr, nullptr); }},
        {"no path to pack", [&] { return pack_members(nullptr, nullptr, 0, nullptr); }},
        {"no sources to pack", [&] { return pack_members(path.c_str(), nullptr, 2, nullptr); }},
    };
    for (const Case& c : cases) {
        buffer = reinterpret_cast<uint8_t*>(1);
        EXPECT_EQ(c.call(), 0) << c.what;
        // Every case must return 0 with the reason "missing argument".
        EXPECT_STREQ(extract_failure_reason(), "missing argument") << c.what;
        if (buffer != reinterpret_cast<uint8_t*>(1))
            free(buffer);
    }
    // Null visitors and contexts are accepted when the path is valid.
    EXPECT_EQ(walk_members(path.c_str(), nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(list_members(path.c_str(), nullptr, nullptr), 1);
    // A null name sorts before any name, and two nulls compare equal.
    EXPECT_EQ(compare_member_names(nullptr, "a"), -1);
    EXPECT_EQ(compare_member_names(nullptr, nullptr), 0);
    unlink(path.c_str());
}

// A visitor that calls the library: the inner calls have their own reasons,
// and the outer walk's reason is its own when it returns.
TEST(Library, AVisitorMayCallTheLibrary)
{
    const Sample& s = samples()[0];
    // Cut to two thirds, so the walk fails partway through.
    Bytes cut(s.bytes.begin(), s.bytes.begin() + s.bytes.size() * 2 / 3);
    struct Inner {
        const Sample* sample;
        int ok;
        std::string reasons;
    } inner{&s, 0, ""};
    auto visit = [](const MemberEntry* e, const uint8_t*, uint32_t, const char* failure, void* context) {
        Inner* in = static_cast<Inner*>(context);
        uint8_t* buffer = nullptr;
        uint32_t size = 0;
        // Counts the successful extractions of each visited member from the whole archive.
        in->ok += extract_from_buffer(&buffer, &size, e->name, in->sample->bytes.data(), in->sample->bytes.size(),
                                      nullptr);
        free(buffer);
        // A deliberate not-found, so the inner reason that is recorded is "member not found".
        extract_from_buffer(&buffer, &size, "missing", in->sample->bytes.data(), in->sample->bytes.size(), nullptr);
        free(buffer);
        // Records the inner reason together with the outer walk's failure for this member.
        in->reasons += std::string(extract_failure_reason()) + "/" + (failure ? failure : "ok") + "\n";
    };
    EXPECT_EQ(walk_members_buffer(cut.data(), cut.size(), nullptr, visit, &inner), 0);
    // The cut runs through a member's data: the walk's own reason.
    EXPECT_STREQ(extract_failure_reason(), "member sizes out of range");
    EXPECT_GE(inner.ok, 2);
    // The first visited member must be recorded as "member not found/ok".
    EXPECT_EQ(inner.reasons.find("member not found/ok"), 0u) << inner.reasons;
}

// quarrypak_set_log: a path of the caller's, or no log; $QUARRYPAK_LOG wins.
TEST(Library, TheLogGoesWhereTheCallerSays)
{
    const Sample& s = samples()[0];
    std::string path = write_temp_file(s.bytes, "logged.rar");
    std::string own = test_log_path() + ".own";
    auto extract_once = [&] {
        uint8_t* buffer = nullptr;
        uint32_t size = 0;
        extract_to_memory(&buffer, &size, "a.txt", path.c_str(), nullptr);
        free(buffer);
    };
    auto size_of = [](const std::string& p) { return read_file(p).size(); };

    // Here $QUARRYPAK_LOG is set: the call changes nothing.
    size_t before = read_test_log().size();
    // With the variable set, the log still grows in the test log and the caller's path is never
    // created.
    quarrypak_set_log(own.c_str());
    extract_once();
    EXPECT_GT(read_test_log().size(), before);
    EXPECT_EQ(access(own.c_str(), F_OK), -1);

    // Unsetting the variable changes the process, so that and the log setting stay in a child.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        unsetenv("QUARRYPAK_LOG");
        quarrypak_set_log(own.c_str());
        extract_once();
        // After the log is switched off, the caller's file must keep this size.
        size_t logged = size_of(own);
        quarrypak_set_log(nullptr);
        extract_once();
        // The caller's log must hold the extraction of a.txt, whose size is 70000.
        bool right = logged > 0 && size_of(own) == logged &&
                     read_file(own).size() > 0 &&
                     std::string(reinterpret_cast<const char*>(read_file(own).data()), logged).find("Extracted 70000 Bytes.") !=
                         std::string::npos;
        _exit(right ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The child exits with 0 only when every check held.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    unlink(own.c_str());
    unlink(path.c_str());
}

// A solid member passed by is still read for the window; when the archive
// is cut under it (here by the visitor, once the member before it is done),
// the walk ends with a read error instead of missing the members after it.
TEST(Library, AReadErrorInAMemberPassedByEndsTheWalk)
{
    const Sample& solid = samples()[1];
    std::string path = write_temp_file(solid.bytes, "cut-under.rar");
    struct Cut {
        std::string path;
        off_t keep;
        std::string names;
    } cut{path, off_t(solid.bytes.size() - 1000), ""};
    MemberPieceVisitor v = {
        [](const MemberEntry* e, void*) { return int(std::string(e->name) != "c.txt"); },
        nullptr,
        [](const MemberEntry* e, const char* failure, void* context) {
            Cut* c = static_cast<Cut*>(context);
            c->names += std::string(e->name) + (failure ? std::string(": ") + failure : "") + "\n";
            if (std::string(e->name) == "dir\\b.bin") {
                EXPECT_EQ(truncate(c->path.c_str(), c->keep), 0);
            }
        },
    };
    // The walk fails with "Read error!" and no end call for c.txt or the members after it.
    EXPECT_EQ(walk_member_pieces(path.c_str(), nullptr, &v, &cut), 0);
    EXPECT_STREQ(extract_failure_reason(), "Read error!");
    EXPECT_EQ(cut.names, "a.txt\ndir\\b.bin\n");
    unlink(path.c_str());
}
