// The tool under faults from outside: signals, a full disk or file size
// limit, an archive cut short while it is read. Whatever happens, no file is
// left half written and the reason is said.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "rar_writer.h"
#include "test_log.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;

std::string scratch_dir(const char* stem)
{
    std::string path = test_log_path() + "." + stem;
    fs::remove_all(path);
    fs::create_directory(path);
    return path;
}

TestMember file_member(const std::string& name, const std::string& text)
{
    TestMember m = stored_member(name, text_bytes(text));
    m.file_time = 0x5A210000;  // 2025-01-01
    return m;
}

std::vector<std::string> listing(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool holds_temporary_file(const std::string& dir)
{
    for (const std::string& name : listing(dir))
        if (name.rfind(".quarrypak-", 0) == 0)
            return true;
    return false;
}

}  // namespace

// The member is far too large to be done before the signal: its temporary
// file is seen, then the signal sent.
TEST(ToolFaults, ASignalDuringExtractionRemovesTheTemporaryFile)
{
    TestMember huge = repeated_byte_member("huge", 'h', 1u << 30);
    std::string archive = write_temp_file(make_archive({huge}), "signal.rar");
    std::string dir = scratch_dir("signal"), err = test_log_path() + ".signal-err";
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        pid_t child = start_tool({"x", archive, "-d", dir}, err);
        ASSERT_GT(child, 0);
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!holds_temporary_file(dir) && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(holds_temporary_file(dir)) << strsignal(s);
        kill(child, s);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == s) << strsignal(s) << ": status " << status;
        EXPECT_EQ(listing(dir), std::vector<std::string>{}) << strsignal(s);
    }
    unlink(err.c_str());
    fs::remove_all(dir);
    unlink(archive.c_str());
}

TEST(ToolFaults, AFullDiskFailsTheMemberWithTheSystemsReason)
{
    std::string big(100000, 'b');
    std::string archive =
        write_temp_file(make_archive({file_member("big", big), file_member("small", "small")}), "full.rar");
    std::string dir = scratch_dir("full");

    ToolRun full = run_tool({"x", archive, "big", "-o", "/dev/full"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "quarrypak: /dev/full: No space left on device\n");
    // The spool for standard output is named as such when it cannot be made.
    ToolRun no_spool = run_tool({"x", archive, "small"}, "QUARRYPAK_LOG=/dev/null TMPDIR=/nonexistent");
    EXPECT_EQ(no_spool.status, 1);
    EXPECT_EQ(no_spool.out, "");
    EXPECT_EQ(no_spool.err, "quarrypak: temporary file in $TMPDIR: No such file or directory\n");

    // Past the file size limit a write fails with EFBIG, as the tool does not
    // let SIGXFSZ end it; the next member still goes out.
    ToolRun limited = run_tool({"x", archive, "-d", dir}, "", "ulimit -f 20;");
    EXPECT_EQ(limited.status, 1);
    EXPECT_EQ(limited.err, "quarrypak: big: cannot write: File too large\n");
    EXPECT_EQ(listing(dir), std::vector<std::string>{"small"});
    EXPECT_EQ(slurp(dir + "/small"), "small");

    std::string file = dir + "/one";
    ToolRun one = run_tool({"x", archive, "big", "-o", file}, "", "ulimit -f 20;");
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(one.err, "quarrypak: " + file + ": File too large\n");
    EXPECT_EQ(listing(dir), std::vector<std::string>{"small"});

    fs::remove_all(dir);
    unlink(archive.c_str());
}

// The archive is cut while the tool, stopped, is still on the first
// member: the walk then meets the cut in the second.
TEST(ToolFaults, AnArchiveCutWhileReadGivesAReadError)
{
    TestMember first = repeated_byte_member("first", 'f', 1u << 30);
    first.file_time = 0x5A210000;
    TestMember second = repeated_byte_member("second", 's', 64u << 20);
    Bytes whole = make_archive({first, second, file_member("third", "3")});
    std::string archive = write_temp_file(whole, "cut-live.rar");
    std::string dir = scratch_dir("cut"), err = test_log_path() + ".cut-err";
    pid_t child = start_tool({"x", archive, "-d", dir}, err);
    ASSERT_GT(child, 0);
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!holds_temporary_file(dir) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(child, SIGSTOP);
    EXPECT_TRUE(holds_temporary_file(dir));
    ASSERT_EQ(truncate(archive.c_str(), off_t(whole.size() - second.packed.size() / 2)), 0);
    kill(child, SIGCONT);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    std::string said = slurp(err);
    EXPECT_EQ(said, "quarrypak: second: Read error!\n");
    EXPECT_EQ(listing(dir), std::vector<std::string>{"first"});
    unlink(err.c_str());
    fs::remove_all(dir);
    unlink(archive.c_str());
}

// The packer's temporary file is seen beside the archive, then the signal
// sent: the tool dies of it and leaves no temporary file behind.
TEST(ToolFaults, AnInterruptedPackLeavesNoPartialArchive)
{
    std::string dir = scratch_dir("pack"), err = test_log_path() + ".pack-err";
    std::string input = dir + "/input", archive = dir + "/p.rar";
    {
        std::ofstream out(input, std::ios::binary);
        std::string block(1 << 20, 'i');
        for (int i = 0; i < 64; i++)
            out << block;
    }
    pid_t child = start_tool({"a", archive, "-m0", input}, err);
    ASSERT_GT(child, 0);
    auto packing = [&] {
        for (const std::string& name : listing(dir))
            if (name.rfind("p.rar.", 0) == 0)
                return true;
        return false;
    };
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!packing() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(packing());
    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    std::vector<std::string> left = listing(dir);
    left.erase(std::remove(left.begin(), left.end(), "input"), left.end());
    // No archive, or a whole one; never the temporary file.
    if (!left.empty()) {
        EXPECT_EQ(left, std::vector<std::string>{"p.rar"});
        ToolRun tested = run_tool({"t", archive});
        EXPECT_EQ(tested.status, 0) << tested.out << tested.err;
    }
    unlink(err.c_str());
    fs::remove_all(dir);
}
