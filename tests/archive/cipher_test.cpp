#include <gtest/gtest.h>

#include <cstring>

#include "cipher.h"
#include "crc32.h"

TEST(Cipher, DecryptUndoesEncryptAndKeysStayInStep)
{
    build_crc_table();
    for (const char* password : {"a", "glimtglimt", "password", "a password longer than sixteen bytes"}) {
        uint8_t block[16], original[16];
        for (int i = 0; i < 16; i++)
            original[i] = block[i] = uint8_t(i * 37 + 5);
        init_cipher_key(password);
        encrypt_block(block);
        uint32_t after_encrypt[4];
        std::memcpy(after_encrypt, cipher_key, sizeof after_encrypt);
        EXPECT_NE(std::memcmp(block, original, 16), 0) << password;
        init_cipher_key(password);
        decrypt_block(block);
        EXPECT_EQ(std::memcmp(block, original, 16), 0) << password;
        EXPECT_EQ(std::memcmp(cipher_key, after_encrypt, sizeof after_encrypt), 0) << password;
    }
}
