// Every member of the real archives extracts with the size and CRC-32 that
// its header records.
#include <gtest/gtest.h>

#include <cstdlib>

#include "crc32.h"
#include "fixture_members.h"
#include "quarrypak.h"
#include "test_log.h"

TEST(Fixtures, EveryMemberExtractsWithItsSizeAndCrc)
{
    for (const FixtureMember& m : fixture_members) {
        std::string path = fixture_path(m.archive);
        // GTEST_SKIP returns from the test, so the first missing archive skips all the remaining
        // members too.
        if (path.empty())
            GTEST_SKIP() << "fixture archives not found under " << TAMBLIN_FIXTURES_DIR;
        uint8_t* data = nullptr;
        uint32_t size = 7;
        EXPECT_EQ(extract_to_memory(&data, &size, m.member, path.c_str(), m.password), 1)
            << m.archive << " " << m.member << ": " << extract_failure_reason();
        ASSERT_NE(data, nullptr) << m.archive << " " << m.member;
        EXPECT_EQ(size, m.size) << m.archive << " " << m.member;
        // The CRC table is built before crc32_update is used; the standard CRC-32 starts from
        // 0xFFFFFFFF and complements the final state, which the header's value is compared
        // against.
        build_crc_table();
        EXPECT_EQ(~crc32_update(0xFFFFFFFFu, data, size), m.crc) << m.archive << " " << m.member;
        // The library allocates the buffer, so the caller frees it after each member.
        free(data);
    }
}

TEST(Fixtures, EncryptedMembersFailWithoutTheRightPassword)
{
    for (const char* archive : {"enc-stored.rar", "enc-compressed.rar"}) {
        std::string path = fixture_path(archive);
        if (path.empty())
            GTEST_SKIP() << "fixture archives not found under " << TAMBLIN_FIXTURES_DIR;
        // Three wrong passwords for each encrypted archive: none at all, an empty one, and one
        // that is a single letter off. Each must return 0.
        for (const char* password : {static_cast<const char*>(nullptr), "", "passwore"}) {
            uint8_t* data = nullptr;
            uint32_t size = 0;
            // The call runs inside log_of so that only its own log text is searched for the
            // checksum message.
            std::string log = log_of([&] {
                EXPECT_EQ(extract_to_memory(&data, &size, "SECRET.TXT", path.c_str(), password), 0)
                    << archive << " " << (password ? password : "(null)");
            });
            EXPECT_NE(log.find("checksum error: data corrupt or wrong password"), std::string::npos) << log;
            free(data);
        }
    }
}
