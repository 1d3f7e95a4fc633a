// The generated archive, read back with the show's own extraction call: every
// picture is there under its "nnn\" name, behind the show's password, byte
// for byte the picture the generator painted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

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
