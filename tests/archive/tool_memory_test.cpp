// The tool's memory does not grow with the member: a member far larger than
// the bound goes through x (to a folder, a file, standard output) and t, each
// run as a process of its own whose peak memory the kernel reports.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rar_writer.h"
#include "test_log.h"
#include "tool_run.h"

namespace {

struct Peak {
    int status = -1;
    long max_rss_kib = 0;
};

// Runs the tool with standard output to out_path; its exit status and peak
// resident memory.
Peak run_measured(const std::vector<std::string>& args, const std::string& out_path)
{
    pid_t child = start_tool(args, "/dev/null", out_path);
    Peak p;
    int status = 0;
    rusage usage = {};
    if (child > 0 && wait4(child, &status, 0, &usage) == child) {
        p.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        p.max_rss_kib = usage.ru_maxrss;
    }
    return p;
}

off_t size_of(const std::string& path)
{
    struct stat st = {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

}  // namespace

TEST(ToolMemory, AHugeMemberIsExtractedAndTestedInLittleMemory)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Sanitizers change what memory a process takes; the paths are still
    // run, on a smaller member.
    constexpr uint32_t size = 16u << 20;
    constexpr bool check_memory = false;
#else
    constexpr uint32_t size = 256u << 20;
    constexpr bool check_memory = true;
#endif
    TestMember huge = repeated_byte_member("huge", 'z', size);
    huge.file_time = 0x5A210000;  // 2025-01-01
    std::string archive = write_temp_file(make_archive({huge}), "huge.rar");
    std::string dir = test_log_path() + ".huge", file = test_log_path() + ".huge-file",
                out = test_log_path() + ".huge-out";
    struct Case {
        std::vector<std::string> args;
        std::string result;  // where the member lands, empty for t
    } cases[] = {
        {{"x", archive, "-d", dir}, dir + "/huge"},
        {{"x", archive, "huge", "-o", file}, file},
        {{"x", archive, "huge"}, out},
        {{"x", archive, "huge", "-o", "-"}, out},
        {{"t", archive}, ""},
    };
    // A child's peak counts what it held before it became the tool, this
    // process's memory at the fork: listing, which holds no member, is the
    // base line.
    Peak base = run_measured({"l", archive}, out);
    ASSERT_EQ(base.status, 0);
    for (const Case& c : cases) {
        Peak p = run_measured(c.args, out);
        EXPECT_EQ(p.status, 0) << c.args[0] << " " << c.args.back();
        if (!c.result.empty()) {
            EXPECT_EQ(size_of(c.result), off_t(size)) << c.args.back();
        } else {
            EXPECT_EQ(slurp(out), "huge: OK\n");
        }
        std::printf("%s ... %s: peak memory %ld KiB (listing: %ld KiB)\n", c.args[0].c_str(), c.args.back().c_str(),
                    p.max_rss_kib, base.max_rss_kib);
        if (check_memory) {
            EXPECT_LT(p.max_rss_kib, base.max_rss_kib + 16 * 1024) << "memory grew with the member: " << c.args.back();
        }
        unlink(c.result.c_str());
        unlink(out.c_str());
    }
    rmdir(dir.c_str());
    unlink(archive.c_str());
}
