// The debug log: its format, that it is created once per process and kept
// private, and that the password never reaches it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "debug_log.h"
#include "extract_helper.h"
#include "quarrypak.h"
#include "test_log.h"

namespace {

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Skips what `keep` accepts from `at`; whether it took at least one.
template <typename Keep>
bool skip_run(const std::string& s, size_t& at, Keep keep)
{
    size_t from = at;
    while (at < s.size() && keep(s[at]))
        at++;
    return at > from;
}

// An entry's first line: the milliseconds right-aligned after at least one
// space, then " ms (line N in quarrypak):".
bool is_entry_head(const std::string& line)
{
    size_t at = 0;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!skip_run(line, at, [](char c) { return c == ' '; }) || !skip_run(line, at, digit))
        return false;
    const std::string middle = " ms (line ";
    if (line.compare(at, middle.size(), middle) != 0)
        return false;
    at += middle.size();
    return skip_run(line, at, digit) && line.substr(at) == " in quarrypak):";
}

}  // namespace

TEST(Log, CreatedOnceWithBannerPrivateAndAppendedTo)
{
    std::string archive = write_temp_file(make_archive({stored_member("m", text_bytes("m"))}), "log.rar");
    extract(archive, "m");
    std::string added = log_of([&] { extract(archive, "m"); extract(archive, "m"); });
    std::string log = read_test_log();
    EXPECT_EQ(log.rfind("Debug log of Qentix's Vexmordine\n~^~~~~~~~~~~~~~~~~~~~~~~~~~~~~^~\n"
                        "(executable compiled on ",
                        0),
              0u);
    EXPECT_EQ(log.find("Debug log of", 1), std::string::npos) << "banner written again";
    std::vector<std::string> lines = lines_of(added);
    int extracted = 0;
    for (size_t i = 1; i < lines.size(); i++)
        extracted += is_entry_head(lines[i - 1]) && lines[i] == std::string(14, ' ') + "- Extracted 1 Bytes.";
    EXPECT_EQ(extracted, 2) << added;

#ifndef _WIN32
    struct stat st;
    ASSERT_EQ(stat(test_log_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
    unlink(archive.c_str());
}

TEST(Log, EntryFormatPadsTheMillisecondsToEightColumns)
{
    extract("/nonexistent/archive.rar", "m");  // the first call opens the log
    std::string before = read_test_log();
    log_start_ticks = tick_count() - 1234;
    debug_log("a message", "quarrypak", 77);
    std::string added = read_test_log().substr(before.size());
    // The clock may move on by a few milliseconds during the call.
    const std::string head = "     123", rest = " ms (line 77 in quarrypak):\n              - a message\n";
    EXPECT_TRUE(added.size() == head.size() + 1 + rest.size() && added.compare(0, head.size(), head) == 0 &&
                added[head.size()] >= '0' && added[head.size()] <= '9' && added.substr(head.size() + 1) == rest)
        << added;
}

TEST(Log, PasswordIsNeverWritten)
{
    std::string archive = write_temp_file(make_archive({stored_member("m", text_bytes("m"))}), "pw.rar");
    struct Case {
        const char* password;
        const char* shown;
    } cases[] = {{nullptr, "(null)"}, {"", ""}, {"glimtglimt", "********"}, {"x", "********"}};
    for (const Case& c : cases) {
        Extraction e = extract(archive, "m", c.password);
        std::string line = std::string("Extracting >m< from >") + archive + "< (password is >" + c.shown + "<)...";
        EXPECT_TRUE(log_has_in_order(e.log, {line})) << e.log;
    }
    EXPECT_EQ(read_test_log().find("glimtglimt"), std::string::npos);
    unlink(archive.c_str());
}

#ifndef _WIN32  // symbolic links and modes as POSIX has them
TEST(Log, ASymbolicLinkAtThePathIsNotFollowed)
{
    extract("/nonexistent/archive.rar", "m");  // the first call opens the log
    std::string target = test_log_path() + ".target";
    std::string link = test_log_path() + ".link";
    { std::ofstream(target) << "keep"; }
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    char saved_path[sizeof log_path];
    std::memcpy(saved_path, log_path, sizeof saved_path);

    debug_log_open(link.c_str());
    EXPECT_EQ(log_enabled, 1) << "still on from the first call";
    debug_log("into the link?", "quarrypak", 1);
    std::ifstream in(target);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "keep");

    std::memcpy(log_path, saved_path, sizeof log_path);
    unlink(link.c_str());
    unlink(target.c_str());
}

// Only a log that is plainly this user's own file is made private; a device
// or another user's file keeps its mode (as root, chmod would succeed).
TEST(Log, OnlyARegularFileOfOurOwnIsMadePrivate)
{
    extract("/nonexistent/archive.rar", "m");  // the first call opens the log
    char saved_path[sizeof log_path];
    std::memcpy(saved_path, log_path, sizeof saved_path);
    auto mode_of = [](const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };

    std::string own = test_log_path() + ".own";
    { std::ofstream(own) << "old"; }
    chmod(own.c_str(), 0644);
    debug_log_open(own.c_str());
    EXPECT_EQ(mode_of(own), 0600u);

    mode_t null_mode = mode_of("/dev/null");
    debug_log_open("/dev/null");
    EXPECT_EQ(mode_of("/dev/null"), null_mode);

    if (geteuid() == 0) {
        std::string other = test_log_path() + ".other";
        { std::ofstream(other) << "old"; }
        ASSERT_EQ(chown(other.c_str(), 65534, 65534), 0);
        chmod(other.c_str(), 0644);
        debug_log_open(other.c_str());
        EXPECT_EQ(mode_of(other), 0644u);
        unlink(other.c_str());
    }

    std::memcpy(log_path, saved_path, sizeof log_path);
    unlink(own.c_str());
}
#endif
