// quarrypak a, run as a program: archives written by one process are read
// by others (quarrypak x and t), so nothing may depend on state that only
// the writing process happened to set up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "crc32.h"
#include "pack.h"
#include "pack_inputs.h"
#include "quarrypak.h"
#include "test_log.h"

namespace {

// Wraps s in single quotes for the shell and turns each ' into '\'' (close the quote, add an
// escaped quote, reopen it), so it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Reads the whole file as bytes; a missing file gives an empty string rather than an error.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

struct ToolRun {
    int status;
    std::string out, err;
};

// Runs the tool in dir with the given environment assignments prefixed.
ToolRun tool(const std::string& dir, const std::vector<std::string>& args, const std::string& env = "")
{
    const std::string out = dir + "/.out", err = dir + "/.err";
    // QUARRYPAK_LOG points into dir so each run's log is removed with it; env, when given, goes
    // before the program as shell assignments for that one command.
    std::string cmd = "cd " + shell_quoted(dir) + " && QUARRYPAK_LOG=" + shell_quoted(dir + "/.log") + " " + env + " " +
                      shell_quoted(std::string(TAMBLIN_BUILD_DIR) + "/quarrypak");
    for (const std::string& a : args)
        cmd += " " + shell_quoted(a);
    cmd += " >" + shell_quoted(out) + " 2>" + shell_quoted(err);
    int raw = std::system(cmd.c_str());
    // A run ended by a signal, or one where the shell did not exit normally, gives status -1.
    ToolRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
    unlink(out.c_str());
    unlink(err.c_str());
    unlink((dir + "/.log").c_str());
    return r;
}

// A fresh temporary directory with an empty nnn subdirectory, removed with everything in it when
// the object is destroyed.
struct Dir {
    std::string path;
    Dir()
    {
        std::string t = std::string(getenv("TMPDIR") && *getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") +
                        "/pack_tool_XXXXXX";
        std::vector<char> buf(t.begin(), t.end());
        buf.push_back('\0');
        path = mkdtemp(buf.data());
        // nnn holds the subfolder inputs of the first test and is the directory input that the
        // refusals test offers.
        mkdir((path + "/nnn").c_str(), 0755);
    }
    ~Dir() { std::system(("rm -rf " + shell_quoted(path)).c_str()); }
};

// Counts newline characters, so a last line without one is not counted.
size_t lines(const std::string& s) { return size_t(std::count(s.begin(), s.end(), '\n')); }

}  // namespace

// Written by one process, listed, tested and extracted by others.
TEST(PackTool, ArchivesReadBackInOtherProcesses)
{
    Dir d;
    const auto logo = random_bytes(4000, 1);
    const auto text = text_bytes(90000, 2);
    const auto pcm = pcm_bytes(8000, 2, 3);
    spit(d.path + "/nnn/logo.jpg", logo);
    spit(d.path + "/notes.txt", text);
    spit(d.path + "/nnn/sound.pcm", pcm);
    // Six option sets, each packed plain and with a password: twelve archives, all named kwelm in
    // the same directory.
    const std::vector<std::vector<std::string>> settings = {
        {}, {"-m0"}, {"-m1", "-s"}, {"-m5", "-s", "-mm"}, {"-mm=2"}, {"-m4", "-mm=4", "-s"},
    };
    for (const auto& extra : settings)
        for (bool encrypted : {false, true}) {
            std::string label;
            for (const auto& e : extra)
                label += e + " ";
            SCOPED_TRACE(label + (encrypted ? "-p" : ""));
            // -f lets each run replace the kwelm left by the run before.
            std::vector<std::string> args = {"a", "kwelm", "-f"};
            args.insert(args.end(), extra.begin(), extra.end());
            if (encrypted)
                args.insert(args.end(), {"-p", "glimtglimt"});
            args.insert(args.end(), {"nnn/logo.jpg", "notes.txt", "nnn/sound.pcm"});
            ToolRun packed = tool(d.path, args);
            ASSERT_EQ(packed.status, 0) << packed.err;
            EXPECT_EQ(packed.out + packed.err, "");

            std::vector<std::string> pw = encrypted ? std::vector<std::string>{"-p", "glimtglimt"}
                                                    : std::vector<std::string>{};
            std::vector<std::string> t = {"t", "kwelm"};
            t.insert(t.end(), pw.begin(), pw.end());
            ToolRun tested = tool(d.path, t);
            EXPECT_EQ(tested.status, 0) << tested.out << tested.err;
            // The listing has one line per member, three in all.
            EXPECT_EQ(lines(tested.out), 3u) << tested.out;

            const std::pair<const char*, const std::vector<uint8_t>*> want[] = {
                {"nnn\\logo.jpg", &logo}, {"notes.txt", &text}, {"nnn\\sound.pcm", &pcm}};
            for (const auto& [name, bytes] : want) {
                // Each member is extracted on its own into got, replacing what the previous one
                // wrote.
                std::vector<std::string> x = {"x", "kwelm", name, "-o", "got"};
                x.insert(x.end(), pw.begin(), pw.end());
                ToolRun got = tool(d.path, x);
                EXPECT_EQ(got.status, 0) << name << got.err;
                std::string data = slurp(d.path + "/got");
                // Compared as one boolean, so a mismatch reports only the member's name and not
                // its bytes.
                EXPECT_TRUE(data == std::string(bytes->begin(), bytes->end())) << name;
            }
        }
}

TEST(PackTool, RefusalsAndUsage)
{
    Dir d;
    spit(d.path + "/a.txt", text_bytes(1000, 1));
    // arc exists before the cases run, so the first case can be refused because of it.
    ASSERT_EQ(tool(d.path, {"a", "arc", "a.txt"}).status, 0);
    const std::string first = slurp(d.path + "/arc");

    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
    };
    // Status 1 marks refusals of input or of an existing archive; status 2 marks usage errors.
    const Case cases[] = {
        {"existing archive", {"a", "arc", "a.txt"}, 1},
        {"missing input", {"a", "new", "nothere.txt"}, 1},
        {"directory input", {"a", "new", "nnn"}, 1},
        {"no files", {"a", "new"}, 2},
        {"unknown option", {"a", "new", "-x", "a.txt"}, 2},
        {"six channels", {"a", "new", "-mm=6", "a.txt"}, 2},
        {"method six", {"a", "new", "-m6", "a.txt"}, 2},
        {"password missing", {"a", "new", "a.txt", "-p"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToolRun r = tool(d.path, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        // rfind from position 0 returns 0 only when err begins with the prefix.
        EXPECT_EQ(r.err.rfind("quarrypak: ", 0), 0u) << r.err;
        if (c.status == 1) {
            // A refusal is exactly one line of error output.
            EXPECT_EQ(lines(r.err), 1u) << r.err;
        }
        EXPECT_FALSE(exists(d.path + "/new"));
    }
    // The refused run left the existing archive byte for byte as it was.
    EXPECT_EQ(slurp(d.path + "/arc"), first);

    spit(d.path + "/b.txt", {'b'});
    ToolRun forced = tool(d.path, {"a", "arc", "-f", "b.txt"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    // The listing's first line starts with b.txt, the one file given to the replacing run.
    EXPECT_EQ(tool(d.path, {"t", "arc"}).out.find("b.txt"), 0u);

    // --help is not an error: it exits 0 and describes the -mm=N option on standard output.
    ToolRun help = tool(d.path, {"a", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("-mm=N"), std::string::npos);
}

// With SOURCE_DATE_EPOCH the file times drop out: same inputs, same bytes.
TEST(PackTool, SourceDateEpochGivesTheSameBytes)
{
    Dir d;
    spit(d.path + "/a.txt", text_bytes(5000, 4));
    const std::string env = "SOURCE_DATE_EPOCH=1700000000";
    // Packed with a password, so the encrypted form must also repeat byte for byte.
    ASSERT_EQ(tool(d.path, {"a", "one", "-p", "pw", "a.txt"}, env).status, 0);
    // Changes the input's modification time between the two packs; the archives must still match.
    std::system(("touch -d '2001-02-03 04:05:06' " + shell_quoted(d.path + "/a.txt")).c_str());
    ASSERT_EQ(tool(d.path, {"a", "two", "-p", "pw", "a.txt"}, env).status, 0);
    EXPECT_EQ(slurp(d.path + "/one"), slurp(d.path + "/two"));

    uint32_t time = 0;
    // The callback stores the member's time through the context pointer; list_members is expected
    // to return 1 for this one-member archive.
    ASSERT_EQ(list_members((d.path + "/one").c_str(), [](const MemberEntry* e, void* c) {
                  *static_cast<uint32_t*>(c) = e->file_time;
              }, &time), 1);
    // The stored time is the DOS form of the epoch value, not of the file's time.
    EXPECT_EQ(time, dos_time_from_unix(1700000000));

    // A value that is not a number is refused with status 1, and no archive is written.
    ToolRun bad = tool(d.path, {"a", "three", "a.txt"}, "SOURCE_DATE_EPOCH=soon");
    EXPECT_EQ(bad.status, 1);
    EXPECT_FALSE(exists(d.path + "/three"));
}

namespace {

// A large file written a piece at a time: text that repeats every 192 KiB
// (within every level's reach, so even the fastest level finds long
// matches), with each MiB marked by its number so no two are alike. The
// bytes go on into a running CRC-32.
void write_big_file(const std::string& path, uint64_t size, uint32_t seed, uint32_t* crc)
{
    // text is 196608 bytes; a 1 MiB piece is not a multiple of that, so each piece starts at a
    // different point in the text.
    const std::vector<uint8_t> text = text_bytes(192 << 10, seed);
    std::vector<uint8_t> piece(1 << 20);
    std::ofstream out(path, std::ios::binary);
    for (uint64_t at = 0; at < size; at += piece.size()) {
        for (size_t i = 0; i < piece.size(); i++)
            piece[i] = text[(at + i) % text.size()];
        const uint64_t mib = at >> 20;
        // The MiB number overwrites 8 bytes at offset 1000 of the piece, so the piece at 3 MiB
        // carries 3. The next pass rebuilds the whole piece, so the mark does not carry over.
        std::memcpy(piece.data() + 1000, &mib, sizeof mib);
        // Only the last piece can be short: a size of 160 MiB + 12345 ends with a piece of 12345
        // bytes.
        const size_t n = size_t(std::min<uint64_t>(piece.size(), size - at));
        out.write(reinterpret_cast<const char*>(piece.data()), std::streamsize(n));
        *crc = crc32_update(*crc, piece.data(), uint32_t(n));
    }
}

// Runs the tool in dir with its output thrown away; returns the exit status
// and the process's peak resident memory in KiB.
std::pair<int, long> tool_peak(const std::string& dir, const std::vector<std::string>& args)
{
    const std::string program = std::string(TAMBLIN_BUILD_DIR) + "/quarrypak";
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        // The child sends both output streams to /dev/null and moves into dir; any failure before
        // or in execv exits 127.
        int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 || chdir(dir.c_str()) != 0)
            _exit(127);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    // wait4 returns the resource use of this child alone; ru_maxrss is its peak resident size,
    // given in KiB on Linux.
    if (child < 0 || wait4(child, &status, 0, &ru) != child)
        return {-1, 0};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ru.ru_maxrss};
}

// Collects what the archive walk delivers: a byte count, a running CRC-32 started as the writer's
// was, member names in order, and failures.
struct Received {
    uint64_t bytes = 0;
    uint32_t crc = 0xFFFFFFFFu;
    std::string names, failures;
};

// The first slot is left null; the second takes each piece of member data, and the third takes
// each member's end with its failure text or null.
constexpr MemberPieceVisitor receiving = {
    nullptr,
    [](const MemberEntry*, const uint8_t* data, uint32_t size, void* c) {
        auto* r = static_cast<Received*>(c);
        r->bytes += size;
        r->crc = crc32_update(r->crc, data, size);
        return 1;
    },
    [](const MemberEntry* e, const char* failure, void* c) {
        auto* r = static_cast<Received*>(c);
        r->names += std::string(e->name) + "\n";
        if (failure)
            r->failures += std::string(e->name) + ": " + failure + "\n";
    },
};

}  // namespace

// Files far larger than the packer's pieces and the window are read and
// packed a piece at a time: the tool's memory stays far below their size.
TEST(PackTool, HugeFilesTakeLittleMemory)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Sanitizers change what memory a process takes; the bytes are still
    // checked, on smaller files.
    constexpr uint64_t scale = 16;
    constexpr bool check_memory = false;
#else
    constexpr uint64_t scale = 1;
    constexpr bool check_memory = true;
#endif
    struct Case {
        std::vector<std::string> options;
        uint64_t sizes[2];  // a second file when not zero
    };
    // One 1 GiB file with -m1, then two files of 96 MiB and 160 MiB + 12345 bytes with -m4 -s and
    // a password; under sanitizers the sizes are divided by 16.
    const Case cases[] = {
        {{"-m1"}, {(uint64_t(1) << 30) / scale, 0}},
        {{"-m4", "-s", "-p", "grommel"}, {(uint64_t(96) << 20) / scale, (uint64_t(160) << 20) / scale + 12345}},
    };
    for (const Case& c : cases) {
        Dir d;
        std::string label;
        for (const std::string& o : c.options)
            label += o + " ";
        SCOPED_TRACE(label);
        std::vector<std::string> args = {"a", "huge.rar"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        uint64_t total = 0, largest = 0;
        uint32_t crc = 0xFFFFFFFFu;
        // A zero second size ends the loop after one file; the seeds are 7 and 8, and crc runs
        // over the files in the order they are packed.
        for (int k = 0; k < 2 && c.sizes[k]; k++) {
            const std::string name = "big" + std::to_string(k);
            write_big_file(d.path + "/" + name, c.sizes[k], uint32_t(k + 7), &crc);
            total += c.sizes[k];
            largest = std::max(largest, c.sizes[k]);
            args.push_back(name);
        }
        const auto [status, peak_kib] = tool_peak(d.path, args);
        ASSERT_EQ(status, 0);
        if (check_memory) {
            // 200 << 10 KiB is 200 MiB, a fifth of the 1 GiB file.
            EXPECT_LT(peak_kib, 200 << 10) << "peak " << peak_kib << " KiB for a file of " << (largest >> 20) << " MiB";
        }
        struct stat st;
        ASSERT_EQ(stat((d.path + "/huge.rar").c_str(), &st), 0);
        EXPECT_LT(uint64_t(st.st_size), total / 4);  // it was compressed, not stored

        Received r;
        // The second case's options are -m4 -s -p grommel, so the password sits at index 3; the
        // first case has none.
        const std::string password = c.options.size() > 2 ? c.options[3] : "";
        EXPECT_EQ(walk_member_pieces((d.path + "/huge.rar").c_str(), password.empty() ? nullptr : password.c_str(),
                                     &receiving, &r),
                  1);
        EXPECT_EQ(r.failures, "");
        EXPECT_EQ(r.bytes, total);
        EXPECT_EQ(r.names, c.sizes[1] ? "big0\nbig1\n" : "big0\n");
        // Both CRCs started at 0xFFFFFFFF and are inverted alike, so equality means the walked
        // bytes match the written ones in order.
        EXPECT_EQ(~r.crc, ~crc);
    }
}
