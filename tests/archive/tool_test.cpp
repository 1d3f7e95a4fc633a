// The quarrypak tool, run as a program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "extract_helper.h"
#include "fixture_members.h"
#include "test_log.h"
#include "tool_run.h"


// Each fixture member is fetched three ways. To standard output, it is checked by size and CRC
// against the fixture table. With -o, the file must hold the same bytes and standard output must
// stay empty. Testing its whole archive must print the member's OK line.
TEST(Tool, ExtractsAndTestsEveryFixtureMember)
{
    for (const FixtureMember& m : fixture_members) {
        std::string path = fixture_path(m.archive);
        // GTEST_SKIP ends the whole test, so the first fixture that cannot be found stops the
        // loop.
        if (path.empty())
            GTEST_SKIP() << "fixture archives not found under " << TAMBLIN_FIXTURES_DIR;
        std::vector<std::string> args = {"x", path, m.member};
        if (m.password)
            args.insert(args.end(), {"-p", m.password});
        ToolRun to_stdout = run_tool(args);
        EXPECT_EQ(to_stdout.status, 0) << m.member << ": " << to_stdout.err;
        EXPECT_EQ(to_stdout.out.size(), m.size) << m.member;
        EXPECT_EQ(crc32_of(Bytes(to_stdout.out.begin(), to_stdout.out.end())), m.crc) << m.member;

        std::string file = test_log_path() + ".member";
        // The same request again with -o appended, so only the destination differs from the first
        // run.
        args.insert(args.end(), {"-o", file});
        ToolRun to_file = run_tool(args);
        EXPECT_EQ(to_file.status, 0) << m.member << ": " << to_file.err;
        EXPECT_EQ(to_file.out, "");
        EXPECT_EQ(slurp(file), to_stdout.out) << m.member;
        unlink(file.c_str());

        // No member name is given, so t checks every member of the archive; the password, when
        // there is one, is passed the same way.
        std::vector<std::string> test_args = {"t", path};
        if (m.password)
            test_args.insert(test_args.end(), {"-p", m.password});
        ToolRun tested = run_tool(test_args);
        EXPECT_EQ(tested.status, 0) << m.archive << ": " << tested.out;
        EXPECT_NE(tested.out.find(std::string(m.member) + ": OK\n"), std::string::npos) << tested.out;
    }
}

TEST(Tool, ListsOneLinePerFileHeader)
{
    std::string path = fixture_path("wave-lz.rar");
    if (path.empty())
        GTEST_SKIP() << "fixture archives not found under " << TAMBLIN_FIXTURES_DIR;
    ToolRun r = run_tool({"l", path});
    EXPECT_EQ(r.status, 0) << r.err;
    // One tab-separated line per file header: name, unpacked size, packed size, method, a version,
    // further columns, the CRC as eight lowercase hex digits, and a last column that is a dash for
    // a sound header.
    EXPECT_EQ(r.out,
              "BoatModernEnglish.wav\t56464\t42551\tcompressed\t2.0\tplain\t-\t-\t82d2ed89\t-\n"
              "LICENSE.txt\t107\t107\tstored\t2.0\tplain\t-\t-\t8eaf20c4\t-\n");
}

TEST(Tool, FailuresGiveStatusOneAndAReasonAndWriteNothing)
{
    TestMember secret = stored_member("s.txt", text_bytes("secret"));
    encrypt_member(secret, "right");
    std::string archive = write_temp_file(make_archive({secret, stored_member("p.txt", text_bytes("plain"))}), "t.rar");
    std::string not_archive = write_temp_file(text_bytes("just some text, no archive"), "n.rar");
    // Filled beforehand so each failing case can be checked not to overwrite or truncate the file
    // named by -o.
    std::string file = test_log_path() + ".kept";
    { std::ofstream(file) << "keep me"; }

    struct Case {
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {{"x", archive, "missing.txt", "-o", file}, "member not found"},
        {{"x", archive, "s.txt", "-p", "wrong", "-o", file}, "checksum error: data corrupt or wrong password"},
        {{"x", not_archive, "s.txt", "-o", file}, "Not a RAR file"},
        {{"x", "/nonexistent.rar", "s.txt", "-o", file}, "Error opening file."},
        {{"l", not_archive}, "Not a RAR file"},
    };
    // Every failure exits with status 1, gives exactly one error line, prints nothing on standard
    // output and leaves the kept file as it was.
    for (const Case& c : cases) {
        ToolRun r = run_tool(c.args);
        EXPECT_EQ(r.status, 1) << c.args[1];
        EXPECT_EQ(count_lines(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(slurp(file), "keep me");
    }

    // An archive that ends inside a member's data: what was read is listed,
    // and the listing fails.
    Bytes whole = make_archive({stored_member("a.txt", text_bytes("first")), stored_member("b.txt", Bytes(5000, 'b'))});
    // Dropping the last 3000 bytes leaves b.txt's header whole but cuts into its 5000 data bytes.
    // Both headers are still listed, and the listing fails.
    std::string cut = write_temp_file(Bytes(whole.begin(), whole.end() - 3000), "cut.rar");
    ToolRun listed = run_tool({"l", cut});
    EXPECT_EQ(listed.status, 1);
    EXPECT_EQ(count_lines(listed.out), 2u) << listed.out;
    EXPECT_NE(listed.err.find("archive ends inside a member's data"), std::string::npos) << listed.err;
    unlink(cut.c_str());

    // With the wrong password only the encrypted member fails, so status is 1 while p.txt is still
    // OK; with the right one both pass and status is 0.
    ToolRun wrong = run_tool({"t", archive, "-p", "wrong"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.out, "s.txt: checksum error: data corrupt or wrong password\np.txt: OK\n");
    ToolRun right = run_tool({"t", archive, "-p", "right"});
    EXPECT_EQ(right.status, 0);
    EXPECT_EQ(right.out, "s.txt: OK\np.txt: OK\n");
    unlink(archive.c_str());
    unlink(not_archive.c_str());
    unlink(file.c_str());
}

TEST(Tool, UsageErrorsAndHelp)
{
    // Each entry is a malformed command line: no command, an unknown command, missing operands, an
    // extra member, -o together with -d, -o with no member or with two, -p without its value, an
    // unknown option, and -o given to t.
    const std::vector<std::string> usage_errors[] = {
        {},
        {"q"},
        {"x"},
        {"x", "archive.rar", "member", "extra"},
        {"x", "archive.rar", "member", "-o", "file", "-d", "dir"},
        {"x", "archive.rar", "-o", "file"},
        {"x", "archive.rar", "one", "two", "-o", "file"},
        {"x", "archive.rar", "member", "-p"},
        {"x", "archive.rar", "member", "-z", "1"},
        {"l"},
        {"t", "archive.rar", "-o", "file"},
    };
    // Usage errors exit with status 2 and put the usage text on standard error. Help requests exit
    // 0 and start standard output with that text.
    for (const auto& args : usage_errors) {
        ToolRun r = run_tool(args);
        EXPECT_EQ(r.status, 2) << (args.empty() ? "(none)" : args[0]);
        EXPECT_NE(r.err.find("usage: quarrypak"), std::string::npos) << r.err;
    }
    const std::vector<std::string> helps[] = {{"--help"}, {"l", "--help"}, {"x", "--help"}, {"t", "-h"}};
    for (const auto& args : helps) {
        ToolRun r = run_tool(args);
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_EQ(r.out.rfind("usage: quarrypak", 0), 0u) << r.out;
    }
}

TEST(Tool, LogLivesInTheStateDirectoryAndIsOptional)
{
    std::string archive = write_temp_file(make_archive({stored_member("m", text_bytes("mm"))}), "s.rar");
    std::string state = test_log_path() + ".state";
    // env -u removes the log variable that run_tool would otherwise set, so the tool must put its
    // log under the given state directory.
    ToolRun r = run_tool({"x", archive, "m"}, "env -u QUARRYPAK_LOG XDG_STATE_HOME=" + shell_quoted(state));
    EXPECT_EQ(r.status, 0) << r.err;
    std::string log_file = state + "/tamblin/debug_quarrypak.txt";
    struct stat st;
    ASSERT_EQ(stat(log_file.c_str(), &st), 0);
    // The log is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(slurp(log_file).find("- Walked 1 members."), std::string::npos);

    // A log path that cannot be created does not make the extraction fail.
    ToolRun nowhere = run_tool({"x", archive, "m"}, "QUARRYPAK_LOG=/nonexistent/dir/debug_quarrypak.txt");
    EXPECT_EQ(nowhere.status, 0) << nowhere.err;
    EXPECT_EQ(nowhere.out, "mm");

    // The file goes first, then the two directories innermost first, since rmdir removes only
    // empty ones.
    unlink(log_file.c_str());
    rmdir((state + "/tamblin").c_str());
    rmdir(state.c_str());
    unlink(archive.c_str());
}

TEST(Tool, TestChecksEveryMemberOnceEvenUnderEqualNames)
{
    TestMember bad = stored_member("A.TXT", text_bytes("second"));
    // Flipping one bit of the stored bytes makes only this member's data checksum fail.
    bad.packed[0] ^= 1;
    std::string archive = write_temp_file(
        make_archive({stored_member("a.txt", text_bytes("first")), bad, stored_member("a.txt", text_bytes("third"))}),
        "eq.rar");
    ToolRun r = run_tool({"t", archive});
    EXPECT_EQ(r.status, 1);
    // Names that are equal exactly or apart from case stay separate members: each is tested once,
    // in archive order.
    EXPECT_EQ(r.out, "a.txt: OK\nA.TXT: checksum error: data corrupt or wrong password\na.txt: OK\n");
    unlink(archive.c_str());
}
