// Names as the tool uses and shows them: whole however long, refused when
// they cannot be used whole, matched over their whole length, escaped where a
// terminal would act on them; and headers that fail their checksum.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "rar_writer.h"
#include "test_log.h"
#include "tool_run.h"

namespace {

// Gives a directory named after the current test's log path. It removes the directory with
// everything in it first, so files left from an earlier run cannot pass or upset the existence
// checks below.
std::string scratch_dir()
{
    std::string path = test_log_path() + ".names";
    std::filesystem::remove_all(path);
    std::filesystem::create_directory(path);
    return path;
}

// Every member built here carries the same fixed file time on top of stored_member's defaults, so
// members differ only by name and content.
TestMember file_member(const std::string& name, const std::string& text)
{
    TestMember m = stored_member(name, text_bytes(text));
    m.file_time = 0x5A210000;  // 2025-01-01
    return m;
}

}  // namespace

TEST(ToolNames, LongNamesAreUsedWholeOrRefused)
{
    // Each longer than the 259 bytes a header's fixed buffer keeps.
    std::string deep = "d1\\" + std::string(200, 'a') + "\\" + std::string(120, 'b');
    // The two twins share their first 303 bytes and differ only in the last one, so cutting names
    // to 259 bytes would send both to one path.
    std::string twin_prefix = "p\\" + std::string(200, 'c') + "\\" + std::string(100, 'c');
    // Its '..' components come only after a 250-byte component, so the refusal must look at the
    // whole name, not a shortened one.
    std::string sneaky = "q\\" + std::string(250, 'e') + "\\..\\..\\escape";
    std::string long_leaf = "r\\" + std::string(300, 'f');
    // Built with an explicit length of 8, so the NUL byte and the tail after it stay in the name.
    std::string with_nul = std::string("nul\0tail", 8);
    std::string archive = write_temp_file(
        make_archive({file_member(deep, "deep"), file_member(twin_prefix + "1", "one"),
                      file_member(twin_prefix + "2", "two"), file_member(sneaky, "out"),
                      file_member(long_leaf, "leaf"), file_member(with_nul, "nul")}),
        "long.rar");
    std::string dir = scratch_dir();

    // Status is 1 because three members are refused, while the others are still written under dir.
    // The refusals come on standard error, one line each, in archive order, with the NUL shown as
    // \x00.
    ToolRun r = run_tool({"x", archive, "-d", dir});
    EXPECT_EQ(r.status, 1);
    std::string slashed = deep;
    // Archive names separate components with backslashes, and on disk each becomes a directory
    // level, so the expected path swaps them for slashes.
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    EXPECT_EQ(slurp(dir + "/" + slashed), "deep");
    std::string twin = dir + "/p/" + std::string(200, 'c') + "/" + std::string(100, 'c');
    EXPECT_EQ(slurp(twin + "1"), "one");
    EXPECT_EQ(slurp(twin + "2"), "two");
    EXPECT_EQ(r.err, "quarrypak: " + sneaky + ": refused: '.' or '..' in the path\n"
                     "quarrypak: " + long_leaf + ": name too long\n"
                     "quarrypak: nul\\x00tail: name holds a NUL byte\n");
    // Neither the '..' name nor the part before the NUL may have produced a file.
    EXPECT_FALSE(std::filesystem::exists(dir + "/escape"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/nul"));

    // A member is asked for by its whole name; the first 259 bytes are another name.
    ToolRun whole = run_tool({"x", archive, deep});
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.out, "deep");
    // The first 259 bytes of deep end inside its last component and are no member's name, so
    // nothing reaches standard output.
    ToolRun cut = run_tool({"x", archive, deep.substr(0, 259)});
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.out, "");
    EXPECT_NE(cut.err.find("member not found"), std::string::npos) << cut.err;
    // Only the two leading ASCII letters differ in case, and matching ignores that; '-o -' sends
    // the bytes to standard output.
    ToolRun folded = run_tool({"x", archive, "D1" + deep.substr(2), "-o", "-"});
    EXPECT_EQ(folded.out, "deep");

    ToolRun listed = run_tool({"l", archive});
    EXPECT_EQ(listed.status, 0) << listed.err;
    // rfind with position 0 matches only at the start. The listing's first line must begin with
    // the whole 324-byte name and the size 4.
    EXPECT_EQ(listed.out.rfind(deep + "\t4\t", 0), 0u) << listed.out;
    EXPECT_NE(listed.out.find("\n" + twin_prefix + "2\t"), std::string::npos);
    ToolRun tested = run_tool({"t", archive});
    EXPECT_EQ(tested.status, 0) << tested.err;
    EXPECT_EQ(tested.out.rfind(deep + ": OK\n", 0), 0u) << tested.out;

    std::filesystem::remove_all(dir);
    unlink(archive.c_str());
}

TEST(ToolNames, C1ControlsAndBytesOutsideUtf8AreShownEscaped)
{
    // Each pair holds a stored name and the text that listing and testing must show. Bytes that
    // form a control or are not well-formed UTF-8 appear as a backslash, x and two uppercase hex
    // digits each. Well-formed characters that are not controls pass unchanged, as the inline
    // notes mark.
    const char* cases[][2] = {
        {"raw\x9b" "1", "raw\\x9B1"},                     // C1 control as a byte
        {"utf\xc2\x9b" "2", "utf\\xC2\\x9B2"},             // U+009B in UTF-8
        {"nbsp\xc2\xa0" "3", "nbsp\xc2\xa0" "3"},          // U+00A0, no control
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac"},
        {"smile\xf0\x9f\x98\x80", "smile\xf0\x9f\x98\x80"},
        {"ff\xff", "ff\\xFF"},
        {"overlong\xc0\xaf", "overlong\\xC0\\xAF"},
        {"surrogate\xed\xa0\x80", "surrogate\\xED\\xA0\\x80"},
        {"cut\xe6\x97", "cut\\xE6\\x97"},
        {"lone\x80", "lone\\x80"},
        {"beyond\xf4\x90\x80\x80", "beyond\\xF4\\x90\\x80\\x80"},
    };
    std::vector<TestMember> members;
    for (const auto& c : cases)
        members.push_back(file_member(c[0], "x"));
    std::string archive = write_temp_file(make_archive(members), "c1.rar");
    ToolRun listed = run_tool({"l", archive});
    ToolRun tested = run_tool({"t", archive});
    for (const auto& c : cases) {
        // Each member holds the single byte x, so its listing line has the shown name, then a tab,
        // the size 1 and a tab.
        EXPECT_NE(listed.out.find(std::string(c[1]) + "\t1\t"), std::string::npos) << c[1] << "\n" << listed.out;
        EXPECT_NE(tested.out.find(std::string(c[1]) + ": OK\n"), std::string::npos) << c[1] << "\n" << tested.out;
    }
    unlink(archive.c_str());
}

TEST(ToolNames, AHeaderThatFailsItsChecksumIsNeverOk)
{
    TestMember damaged = file_member("b.txt", "flipped name");
    // crc_wrong leaves this member's header with a checksum that does not match.
    damaged.crc_span = TestMember::crc_wrong;
    TestMember folder = file_member("folder", "");
    // These flag bits make the member a directory, as the listing's directory column below shows;
    // its header checksum is wrong too.
    folder.flags |= 0xE0;
    folder.crc_span = TestMember::crc_wrong;
    std::string archive =
        write_temp_file(make_archive({file_member("a.txt", "fine"), damaged, folder}), "damaged.rar");
    std::string dir = scratch_dir();

    ToolRun listed = run_tool({"l", archive});
    EXPECT_EQ(listed.status, 1);
    // Damaged entries are still listed with their sizes and stored CRC, and the last column reads
    // damaged where a sound one shows a dash. The lambdas format the expected CRC as eight
    // lowercase hex digits, which with the NUL fill the 9-byte buffer.
    EXPECT_EQ(listed.out, "a.txt\t4\t4\tstored\t2.0\tplain\t-\t-\t" + [] {
        char crc[9];
        snprintf(crc, sizeof crc, "%08x", crc32_of(text_bytes("fine")));
        return std::string(crc);
    }() + "\t-\n" + "b.txt\t12\t12\tstored\t2.0\tplain\t-\t-\t" + [] {
        char crc[9];
        snprintf(crc, sizeof crc, "%08x", crc32_of(text_bytes("flipped name")));
        return std::string(crc);
    }() + "\tdamaged\n" + "folder\t0\t0\tstored\t2.0\tplain\t-\tdirectory\t00000000\tdamaged\n");
    EXPECT_NE(listed.err.find("header checksum error"), std::string::npos) << listed.err;

    ToolRun tested = run_tool({"t", archive});
    EXPECT_EQ(tested.status, 1);
    // The test command prints one line per member and gives the header error in place of OK for
    // each damaged one.
    EXPECT_EQ(tested.out, "a.txt: OK\nb.txt: header checksum error\nfolder: header checksum error\n");

    ToolRun extracted = run_tool({"x", archive, "-d", dir});
    // Extraction still writes the sound member and names each damaged one on standard error.
    EXPECT_EQ(extracted.status, 1);
    EXPECT_EQ(extracted.err, "quarrypak: b.txt: header checksum error\nquarrypak: folder: header checksum error\n");
    EXPECT_EQ(slurp(dir + "/a.txt"), "fine");
    EXPECT_FALSE(std::filesystem::exists(dir + "/b.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/folder"));

    std::string file = dir + "/one";
    // Asked for by name and sent to a file, a damaged member fails without the file being created;
    // sent to standard output it writes nothing.
    ToolRun one = run_tool({"x", archive, "b.txt", "-o", file});
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(one.err, "quarrypak: b.txt: header checksum error\n");
    EXPECT_FALSE(std::filesystem::exists(file));
    ToolRun to_stdout = run_tool({"x", archive, "b.txt"});
    EXPECT_EQ(to_stdout.status, 1);
    EXPECT_EQ(to_stdout.out, "");

    std::filesystem::remove_all(dir);
    unlink(archive.c_str());
}
