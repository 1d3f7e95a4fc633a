// The generated archive, read back with the show's own extraction call: every
// picture is there under its "nnn\" name, behind the show's password, byte
// for byte the picture the generator painted.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "generated_content.h"
#include "quarrypak.h"

TEST(GeneratedArchive, HoldsEveryPictureIntactUnderTheShowsPassword)
{
    const std::string& dir = generated_content();
    ASSERT_FALSE(dir.empty()) << "make-content failed";
    setenv("QUARRYPAK_LOG", (dir + "/debug_quarrypak.txt").c_str(), 1);
    std::string archive = dir + "/kwelm";
    size_t pictures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir + "/nnn")) {
        std::string file = entry.path().filename().string();
        SCOPED_TRACE(file);
        ++pictures;
        std::string member = "nnn\\" + file;
        uint8_t* data = nullptr;
        uint32_t size = 0;
        EXPECT_EQ(extract_to_memory(&data, &size, member.c_str(), archive.c_str(), "glimtglimt"), 1);
        std::vector<uint8_t> expected = read_bytes(entry.path().string());
        EXPECT_TRUE(data && std::vector<uint8_t>(data, data + size) == expected);
        free(data);
        // Without the password the member must not come out as the picture.
        data = nullptr;
        size = 0;
        EXPECT_EQ(extract_to_memory(&data, &size, member.c_str(), archive.c_str(), nullptr), 0);
        free(data);
    }
    EXPECT_EQ(pictures, 40u);
}

TEST(GeneratedArchive, ArchiveToolChecksEveryMemberOk)
{
    const std::string& dir = generated_content();
    ASSERT_FALSE(dir.empty()) << "make-content failed";
    std::string command = std::string("QUARRYPAK_LOG='") + dir + "/debug_quarrypak.txt' '" + TAMBLIN_BUILD_DIR +
                          "/quarrypak' t '" + dir + "/kwelm' -p glimtglimt";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    int ok_lines = 0, other_lines = 0;
    char line[512];
    while (std::fgets(line, sizeof line, out)) {
        std::string text = line;
        if (text.size() > 4 && text.compare(0, 4, "nnn\\") == 0 && text.find(": OK") != std::string::npos)
            ++ok_lines;
        else
            ++other_lines;
    }
    EXPECT_EQ(pclose(out), 0);
    EXPECT_EQ(ok_lines, 40);
    EXPECT_EQ(other_lines, 0);
}
