// quarrypak x into folders, -o, and the tool's treatment of untrusted names
// and passwords, run as a program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "extract_helper.h"
#include "test_log.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;

std::string scratch_dir()
{
    const char* tmp = getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/qp_tree_XXXXXX";
    // mkdtemp rewrites the trailing XXXXXX in place, so the string's own buffer is passed and then
    // returned as the new folder's name.
    if (!mkdtemp(path.data()))
        throw std::runtime_error("cannot make a scratch folder");
    return path;
}

void remove_tree(const std::string& path)
{
    // The error_code overload reports a failure instead of throwing, so a failed cleanup does not
    // fail a test that already passed its checks.
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

void write_text(const std::string& path, const std::string& text)
{
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the tool is started on it.
    std::ofstream(path, std::ios::binary) << text;
}

// Every path below dir, relative, links not followed.
std::vector<std::string> listing(const std::string& dir)
{
    std::vector<std::string> paths;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        paths.push_back(e.path().lexically_relative(dir).string());
    // Sorted so that comparing with an expected list does not depend on the order in which the
    // directory yields entries.
    std::sort(paths.begin(), paths.end());
    return paths;
}

struct stat stat_of(const std::string& path)
{
    struct stat st = {};
    // lstat describes a link itself rather than its target; on failure the zeroed struct comes
    // back, so a missing path shows mode 0.
    lstat(path.c_str(), &st);
    return st;
}

// No field is masked or checked, so month 13 or second 60 encode as given; seconds are halved, so
// an odd second loses one. Example: (2020,1,2,3,4,6) gives 40<<25 | 1<<21 | 2<<16 | 3<<11 | 4<<5 |
// 3 = 0x50221883.
uint32_t dos_time(int year, int month, int day, int hour, int minute, int second)
{
    return uint32_t(year - 1980) << 25 | uint32_t(month) << 21 | uint32_t(day) << 16 | uint32_t(hour) << 11 |
           uint32_t(minute) << 5 | uint32_t(second / 2);
}

time_t utc(int year, int month, int day, int hour, int minute, int second)
{
    tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // timegm reads the fields as UTC, so the expected mtimes do not depend on the time zone of the
    // machine running the tests.
    return timegm(&t);
}

TestMember directory_member(const std::string& name, uint32_t time)
{
    TestMember m = stored_member(name, {});
    m.flags |= 0xE0;
    m.file_time = time;
    return m;
}

// A real date unless told otherwise: a time that is no date draws a notice.
TestMember file_member(const std::string& name, const std::string& text,
                       uint32_t time = dos_time(2020, 1, 2, 3, 4, 6))
{
    TestMember m = stored_member(name, text_bytes(text));
    m.file_time = time;
    return m;
}

TestMember corrupt_member(const std::string& name)
{
    TestMember m = stored_member(name, text_bytes("will not check out"));
    // One bit of the packed data is flipped after the member is built, so its data no longer
    // match; the tests expect a checksum error for it.
    m.packed[0] ^= 1;
    return m;
}

}  // namespace

TEST(ToolExtract, RebuildsTheTreeWithModesAndUtcTimes)
{
    std::string dir = scratch_dir();
    // The member d\sub/f.txt mixes both separators, and the listing expects each as a folder
    // break; d/sub is created although only d is a member.
    std::string archive = write_temp_file(
        make_archive({directory_member("d", dos_time(2001, 2, 3, 4, 5, 6)),
                      file_member("d\\sub/f.txt", "f", dos_time(2021, 6, 15, 12, 34, 56)),
                      file_member("top.txt", "top", dos_time(1999, 12, 31, 23, 59, 58))}),
        "tree.rar");

    // umask 027 in the shell before the tool runs gives 0666 & ~027 = 0640 for files and 0777 &
    // ~027 = 0750 for folders, as checked below.
    ToolRun r = run_tool({"x", archive, "-d", dir + "/out"}, "", "umask 027 &&");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(listing(dir + "/out"), (std::vector<std::string>{"d", "d/sub", "d/sub/f.txt", "top.txt"}));
    EXPECT_EQ(slurp(dir + "/out/d/sub/f.txt"), "f");
    EXPECT_EQ(stat_of(dir + "/out/d/sub/f.txt").st_mode & 07777, 0640u);
    EXPECT_EQ(stat_of(dir + "/out/d").st_mode & 07777, 0750u);
    EXPECT_EQ(stat_of(dir + "/out/d/sub/f.txt").st_mtime, utc(2021, 6, 15, 12, 34, 56));
    EXPECT_EQ(stat_of(dir + "/out/top.txt").st_mtime, utc(1999, 12, 31, 23, 59, 58));
    // Set after d/sub was made inside it.
    EXPECT_EQ(stat_of(dir + "/out/d").st_mtime, utc(2001, 2, 3, 4, 5, 6));

    // No -d and no member: the current folder. Named members: only those.
    ASSERT_EQ(mkdir((dir + "/here").c_str(), 0700), 0);
    // The shell prefix runs the tool inside here, and no -d is given.
    ToolRun here = run_tool({"x", archive}, "", "cd " + shell_quoted(dir + "/here") + " &&");
    EXPECT_EQ(here.status, 0) << here.err;
    EXPECT_EQ(slurp(dir + "/here/top.txt"), "top");
    // TOP.TXT selects top.txt, so names are matched without regard to case; the unknown name makes
    // the status 1, but top.txt is still written.
    ToolRun named = run_tool({"x", archive, "-d", dir + "/named", "TOP.TXT", "missing"});
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(named.err, "quarrypak: missing: member not found\n");
    EXPECT_EQ(listing(dir + "/named"), std::vector<std::string>{"top.txt"});

    unlink(archive.c_str());
    remove_tree(dir);
}

TEST(ToolExtract, HostileNamesAreRefusedAndLinksNeverFollowed)
{
    std::string dir = scratch_dir();
    std::string out = dir + "/out", outside = dir + "/outside";
    ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
    write_text(outside + "/target", "keep");
    // A folder link from out to outside: a member below it must not be written through it.
    ASSERT_EQ(symlink("../outside", (out + "/link").c_str()), 0);
    // A link to a file outside out: a member with this name must not reach the file it points to.
    ASSERT_EQ(symlink("../outside/target", (out + "/file_link").c_str()), 0);

    // Each row pairs a name with the reason the tool must print after it; two backslashes count as
    // an absolute path.
    const char* refused[][2] = {
        {"/abs", "refused: absolute path"},
        {"\\abs", "refused: absolute path"},
        {"C:\\x", "refused: drive letter"},
        {"a\\..\\..\\escape", "refused: '.' or '..' in the path"},
        {"./dot", "refused: '.' or '..' in the path"},
        {"..", "refused: '.' or '..' in the path"},
        {"\\\\", "refused: absolute path"},
        {"", "refused: empty name"},
    };
    std::vector<TestMember> members;
    for (const auto& r : refused)
        members.push_back(file_member(r[0], "hostile"));
    // The backslash is a separator, so this needs the folder link to be its folder.
    members.push_back(file_member("link\\in.txt", "through the link"));
    members.push_back(file_member("file_link", "over the link"));
    members.push_back(file_member("good.txt", "good"));
    std::string archive = write_temp_file(make_archive(members), "hostile.rar");

    ToolRun r = run_tool({"x", archive, "-d", out});
    EXPECT_EQ(r.status, 1);
    for (const auto& c : refused)
        EXPECT_NE(r.err.find(std::string("quarrypak: ") + c[0] + ": " + c[1] + "\n"), std::string::npos) << c[0];
    // Only the start of the message is matched, because the reason after it comes from the system.
    EXPECT_NE(r.err.find("quarrypak: link\\in.txt: cannot make its folder: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("quarrypak: file_link: exists (-f overwrites it)"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(out + "/good.txt"), "good");
    EXPECT_EQ(listing(outside), std::vector<std::string>{"target"});
    // Apart from good.txt, nothing new exists anywhere under dir: no folder was made for a refused
    // name and nothing was added to outside.
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"out", "out/file_link", "out/good.txt", "out/link", "outside",
                                                      "outside/target"}));

    // With -f the link itself is replaced; what it pointed at is untouched.
    ToolRun forced = run_tool({"x", archive, "-d", out, "-f"});
    // The status stays 1 because the refused names fail again; -f changes only what happens to the
    // existing file_link.
    EXPECT_EQ(forced.status, 1);
    EXPECT_TRUE(S_ISREG(stat_of(out + "/file_link").st_mode));
    EXPECT_EQ(slurp(out + "/file_link"), "over the link");
    EXPECT_EQ(slurp(outside + "/target"), "keep");
    EXPECT_EQ(listing(outside), std::vector<std::string>{"target"});

    unlink(archive.c_str());
    remove_tree(dir);
}

TEST(ToolExtract, ExistingFilesSharedPathsAndFailedMembers)
{
    std::string dir = scratch_dir();
    // These two names become the same path once the backslash is read as a separator.
    std::string archive = write_temp_file(
        make_archive({file_member("dir\\same.txt", "first"), corrupt_member("bad.txt"),
                      file_member("dir/same.txt", "second"), file_member("kept.txt", "new")}),
        "shared.rar");
    write_text(dir + "/kept.txt", "old");

    ToolRun r = run_tool({"x", archive, "-d", dir});
    EXPECT_EQ(r.status, 1);
    // The expected messages follow archive order: the corrupt member, then the duplicate path,
    // then the existing file.
    EXPECT_EQ(r.err,
              "quarrypak: bad.txt: checksum error: data corrupt or wrong password\n"
              "quarrypak: dir/same.txt: an earlier member has the same path (with -f the later one wins)\n"
              "quarrypak: kept.txt: exists (-f overwrites it)\n");
    // Without -f the first of two members with the same path is kept.
    EXPECT_EQ(slurp(dir + "/dir/same.txt"), "first");
    EXPECT_EQ(slurp(dir + "/kept.txt"), "old");
    // Nothing of the failed member, no temporary file left behind.
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"dir", "dir/same.txt", "kept.txt"}));

    ToolRun forced = run_tool({"x", archive, "-d", dir, "-f"});
    EXPECT_EQ(forced.status, 1);
    EXPECT_EQ(forced.err, "quarrypak: bad.txt: checksum error: data corrupt or wrong password\n");
    // With -f the later member overwrites the first and no duplicate notice is printed.
    EXPECT_EQ(slurp(dir + "/dir/same.txt"), "second");
    EXPECT_EQ(slurp(dir + "/kept.txt"), "new");
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"dir", "dir/same.txt", "kept.txt"}));

    // The archive's own fault comes before anything about existing files.
    Bytes whole = make_archive({file_member("kept.txt", "new"), file_member("second.txt", "2")});
    // Only the last 20 bytes are cut off; kept.txt is still reached, as its exists message below
    // shows.
    std::string cut = write_temp_file(Bytes(whole.begin(), whole.end() - 20), "cut.rar");
    ToolRun broken = run_tool({"x", cut, "-d", dir});
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.err, "quarrypak: " + cut + ": file header truncated\nquarrypak: kept.txt: exists (-f overwrites it)\n");

    unlink(cut.c_str());
    unlink(archive.c_str());
    remove_tree(dir);
}

TEST(ToolExtract, OutputFileIsReplacedWholeOrWrittenStraight)
{
    std::string dir = scratch_dir();
    // 100000 bytes is more than ulimit -f 20 allows in blocks, so the limited write below fails
    // part way through.
    std::string big(100000, 'b');
    std::string archive = write_temp_file(
        make_archive({file_member("big", big), file_member("-dash", "dash"), directory_member("folder", 0)}),
        "out.rar");
    std::string file = dir + "/file";

    // An existing file keeps its mode.
    write_text(file, "old");
    chmod(file.c_str(), 0640);
    ToolRun r = run_tool({"x", archive, "big", "-o", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(file), big);
    EXPECT_EQ(stat_of(file).st_mode & 07777, 0640u);

    // A write that fails half way leaves the old file as it was.
    write_text(file, "keep me");
    // trap '' XFSZ makes the shell ignore SIGXFSZ, and an ignored signal stays ignored in the tool
    // the shell starts, so the oversized write fails instead of killing the tool.
    ToolRun full = run_tool({"x", archive, "big", "-o", file}, "", "trap '' XFSZ; ulimit -f 20;");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(slurp(file), "keep me");
    // No partial or temporary file is left beside the old one.
    EXPECT_EQ(listing(dir), std::vector<std::string>{"file"});

    // A device is written as it is, never replaced.
    struct stat null_before = stat_of("/dev/null");
    ToolRun to_null = run_tool({"x", archive, "big", "-o", "/dev/null"});
    EXPECT_EQ(to_null.status, 0) << to_null.err;
    struct stat null_after = stat_of("/dev/null");
    EXPECT_TRUE(S_ISCHR(null_after.st_mode));
    // An unchanged inode shows the device path was written in place, not renamed over.
    EXPECT_EQ(null_after.st_ino, null_before.st_ino);

    // "--" lets a member's name start with '-'.
    ToolRun dash = run_tool({"x", archive, "--", "-dash"});
    EXPECT_EQ(dash.status, 0) << dash.err;
    // With neither -d nor -o, the member goes to standard output.
    EXPECT_EQ(dash.out, "dash");

    // A directory member is no file.
    ToolRun folder = run_tool({"x", archive, "folder", "-o", dir + "/folder"});
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.err, "quarrypak: folder: is a directory\n");
    // Mode 0 is the zeroed result of stat_of, so nothing was created at that path.
    EXPECT_EQ(stat_of(dir + "/folder").st_mode, 0u);

    unlink(archive.c_str());
    remove_tree(dir);
}

TEST(ToolExtract, ControlBytesInNamesAreShownEscaped)
{
    std::string dir = scratch_dir();
    // The name holds a newline, an escape sequence and DEL; the tool must print each control byte
    // as \x followed by two uppercase hex digits, as shown spells out.
    std::string evil = "evil\n\x1b[2J: OK\x7f";
    std::string shown = "evil\\x0A\\x1B[2J: OK\\x7F";
    std::string archive = write_temp_file(make_archive({corrupt_member(evil), file_member("a\\b", "ok")}), "e.rar");

    ToolRun listed = run_tool({"l", archive});
    // rfind at position 0 checks that the listing starts with the escaped name followed by a tab.
    EXPECT_EQ(listed.out.rfind(shown + "\t", 0), 0u) << listed.out;
    EXPECT_NE(listed.out.find("a\\b\t"), std::string::npos) << "a backslash stays as it is";
    ToolRun tested = run_tool({"t", archive});
    // t reports on standard output, one line per member in archive order, whether or not the
    // member passed.
    EXPECT_EQ(tested.out, shown + ": checksum error: data corrupt or wrong password\na\\b: OK\n");
    ToolRun extracted = run_tool({"x", archive, "-d", dir});
    EXPECT_EQ(extracted.err, "quarrypak: " + shown + ": checksum error: data corrupt or wrong password\n");
    // The raw bytes still select the member; only the printed name is escaped.
    ToolRun one = run_tool({"x", archive, evil});
    EXPECT_EQ(one.err, "quarrypak: " + shown + ": checksum error: data corrupt or wrong password\n");

    // The packer's messages too.
    std::string odd = dir + "/odd\x01name";
    write_text(odd, "x");
    // The packer prints a notice naming the file on standard error, which is where the escaping is
    // checked.
    ToolRun packed = run_tool({"a", dir + "/p.rar", odd});
    EXPECT_EQ(packed.status, 0) << packed.err;
    EXPECT_EQ(packed.err.find('\x01'), std::string::npos) << packed.err;
    EXPECT_NE(packed.err.find("odd\\x01name"), std::string::npos) << packed.err;

    unlink(archive.c_str());
    remove_tree(dir);
}

TEST(ToolExtract, AddStoresNamesThatStayInsideTheFolder)
{
    std::string dir = scratch_dir();
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
    write_text(dir + "/a.txt", "a");
    write_text(dir + "/sub/b.txt", "b");
    std::string archive = dir + "/safe.rar";
    // The absolute path loses its leading slash, and the . and .. parts are dropped, not resolved:
    // sub/../sub/./b.txt keeps both sub parts and becomes sub\sub\b.txt.
    ToolRun r = run_tool({"a", archive, dir + "/a.txt", "sub/../sub/./b.txt", "sub/b.txt"}, "",
                         "cd " + shell_quoted(dir) + " &&");
    EXPECT_EQ(r.status, 0) << r.err;
    // For example, /tmp/qp_tree_ab/a.txt is expected to be stored as tmp\qp_tree_ab\a.txt.
    std::string stored_a = (dir + "/a.txt").substr(1);
    std::replace(stored_a.begin(), stored_a.end(), '/', '\\');
    EXPECT_EQ(r.err, "quarrypak: " + dir + "/a.txt stored as " + stored_a +
                         "\nquarrypak: sub/../sub/./b.txt stored as sub\\sub\\b.txt\n");
    ToolRun listed = run_tool({"l", archive});
    EXPECT_EQ(listed.out.find(stored_a + "\t"), 0u) << listed.out;
    EXPECT_NE(listed.out.find("\nsub\\sub\\b.txt\t"), std::string::npos) << listed.out;
    // sub/b.txt needs no change, so it gets no notice and is stored beside the dot-stripped name.
    EXPECT_NE(listed.out.find("\nsub\\b.txt\t"), std::string::npos) << listed.out;
    remove_tree(dir);
}

TEST(ToolExtract, PasswordFromStandardInputOrTheTerminal)
{
    TestMember secret = stored_member("s.txt", text_bytes("secret"));
    encrypt_member(secret, "right");
    std::string archive = write_temp_file(make_archive({secret}), "pw.rar");

    // -p - takes the password from standard input; the test passes, so the trailing newline is not
    // part of the password.
    ToolRun piped = run_tool({"t", archive, "-p", "-"}, "", "printf 'right\\n' |");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, "s.txt: OK\n");
    // Packing takes it the same way.
    std::string packed = archive + ".packed.rar";
    ToolRun pack = run_tool({"a", packed, "-p", "-", archive}, "", "printf 'right\\n' |");
    EXPECT_EQ(pack.status, 0) << pack.err;
    // The packed archive is tested with the password given directly on the command line.
    ToolRun packed_right = run_tool({"t", packed, "-p", "right"});
    EXPECT_EQ(packed_right.status, 0) << packed_right.out;
    unlink(packed.c_str());
    // Without a terminal and without -p nothing is asked.
    ToolRun none = run_tool({"t", archive}, "", "exec </dev/null;");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "");

    if (system("command -v script >/dev/null 2>&1") != 0) {
        unlink(archive.c_str());
        GTEST_SKIP() << "no 'script' to give the tool a terminal";
    }
    // The answer is typed once the prompt shows (the tool turns echo off
    // before it prompts), or after 30 s at the latest.
    std::string inner = "QUARRYPAK_LOG=/dev/null " + shell_quoted(tool_path()) + " t " + shell_quoted(archive);
    std::string out = test_log_path() + ".tty";
    // 600 polls, 0.05 s apart, give the 30 s limit; the answer is typed whether or not the prompt
    // appeared.
    std::string typist = "(for i in $(seq 600); do grep -q 'Password for' " + shell_quoted(out) +
                         " 2>/dev/null && break; sleep 0.05; done; printf 'right\\n')";
    // script -qec runs the tool on a pseudo-terminal fed by the typist; everything the terminal
    // shows is captured in out, and the typescript itself goes to /dev/null.
    std::string command = "rm -f " + shell_quoted(out) + "; " + typist + " | script -qec " + shell_quoted(inner) +
                          " /dev/null >" + shell_quoted(out) + " 2>&1";
    int status = system(command.c_str());
    std::string seen = slurp(out);
    unlink(out.c_str());
    // The exit status of system is the shell's, which is script's own; with -e, script returns the
    // tool's status.
    EXPECT_EQ(WEXITSTATUS(status), 0) << seen;
    EXPECT_NE(seen.find("Password for " + archive + ": "), std::string::npos) << seen;
    EXPECT_NE(seen.find("s.txt: OK"), std::string::npos) << seen;
    // The typed password can appear in the capture only if the terminal echoed it.
    EXPECT_EQ(seen.find("right"), std::string::npos) << "the password was echoed: " << seen;
    unlink(archive.c_str());
}

TEST(ToolExtract, StoredTimesThatAreNoDatesAreNotApplied)
{
    // Each of these times encodes because dos_time checks nothing, yet none of them is a real
    // date.
    struct Case {
        const char* name;
        uint32_t time;
    } invalid[] = {
        {"day0", dos_time(2021, 6, 0, 12, 0, 0)},
        {"month0", dos_time(2021, 0, 10, 12, 0, 0)},
        {"month13", dos_time(2021, 13, 10, 12, 0, 0)},
        {"feb31", dos_time(2021, 2, 31, 12, 0, 0)},
        {"feb29", dos_time(2021, 2, 29, 12, 0, 0)},
        {"apr31", dos_time(2021, 4, 31, 12, 0, 0)},
        {"hour24", dos_time(2021, 6, 10, 24, 0, 0)},
        {"minute60", dos_time(2021, 6, 10, 12, 60, 0)},
        {"second60", dos_time(2021, 6, 10, 12, 0, 60)},
    };
    // 2024 is a leap year, so 29 February is valid here and must be applied, unlike the same day
    // in 2021.
    std::vector<TestMember> members = {file_member("leap", "x", dos_time(2024, 2, 29, 1, 2, 4))};
    for (const Case& c : invalid)
        members.push_back(file_member(c.name, "x", c.time));
    // A folder with an invalid time must also keep the time it was created with.
    members.push_back(directory_member("folder13", dos_time(2021, 13, 1, 0, 0, 0)));
    std::string archive = write_temp_file(make_archive(members), "times.rar");
    std::string dir = scratch_dir();
    // An mtime that was not applied is the time of creation, which is no earlier than this.
    time_t before = time(nullptr);

    ToolRun r = run_tool({"x", archive, "-d", dir});
    EXPECT_EQ(r.status, 0) << r.err;
    // A single notice covers the whole archive and names only the first bad member; the run still
    // exits with status 0.
    EXPECT_EQ(r.err, "quarrypak: " + archive + ": invalid stored times were not applied (the first: day0)\n");
    EXPECT_EQ(stat_of(dir + "/leap").st_mtime, utc(2024, 2, 29, 1, 2, 4));
    for (const Case& c : invalid)
        EXPECT_GE(stat_of(dir + "/" + c.name).st_mtime, before) << c.name;
    EXPECT_GE(stat_of(dir + "/folder13").st_mtime, before);

    unlink(archive.c_str());
    remove_tree(dir);
}

// The tool waits to hand the member to a pipe (more than the pipe holds)
// while its arguments are read.
TEST(ToolExtract, APasswordArgumentIsOverwrittenOnceRead)
{
    std::string text(200000, 's');
    TestMember secret = stored_member("s.txt", text_bytes(text));
    encrypt_member(secret, "hunter2pw");
    std::string archive = write_temp_file(make_archive({secret}), "pw-args.rar");
    std::string dir = scratch_dir(), fifo = dir + "/pipe", err = dir + "/err";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int child = start_tool({"x", archive, "s.txt", "-p", "hunter2pw", "-o", fifo}, err);
    ASSERT_GT(child, 0);
    int in = open(fifo.c_str(), O_RDONLY);  // returns once the tool opens it to write
    ASSERT_GE(in, 0);
    // The fifo's open has returned, so the tool has already read its arguments and is blocked
    // writing; its command line is read at that point.
    std::string arguments = slurp("/proc/" + std::to_string(child) + "/cmdline");
    std::string got;
    char buffer[4096];
    // Reading until end of file lets the tool finish writing; waitpid then collects it.
    for (ssize_t n; (n = read(in, buffer, sizeof buffer)) > 0;)
        got.append(buffer, size_t(n));
    close(in);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(got == text) << slurp(err);
    EXPECT_NE(arguments.find("s.txt"), std::string::npos) << arguments;
    // The member name must still be there while the password is gone, so only the password
    // argument was overwritten.
    EXPECT_EQ(arguments.find("hunter2pw"), std::string::npos) << arguments;

    ToolRun help = run_tool({"x", "--help"});
    EXPECT_NE(help.out.find("process list"), std::string::npos) << help.out;
    unlink(archive.c_str());
    remove_tree(dir);
}
