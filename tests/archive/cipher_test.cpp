/*
 * Tests that decrypt_block reverses encrypt_block, and that decrypt_blocks over many blocks gives
 * the same bytes and key state as repeated decrypt_block calls. Each pass restarts from
 * init_cipher_key, because the key words in CipherState change as blocks are processed and the
 * tests compare those words afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cipher.h"
#include "crc32.h"

TEST(Cipher, DecryptUndoesEncryptAndKeysStayInStep)
{
    build_crc_table();
    for (const char* password : {"a", "glimtglimt", "password", "a password longer than sixteen bytes"}) {
        CipherState c;
        uint8_t block[16], original[16];
        for (int i = 0; i < 16; i++)
            original[i] = block[i] = uint8_t(i * 37 + 5);
        init_cipher_key(&c, password);
        encrypt_block(&c, block);
        uint32_t after_encrypt[4];
        std::memcpy(after_encrypt, c.cipher_key, sizeof after_encrypt);
        EXPECT_NE(std::memcmp(block, original, 16), 0) << password;
        // Re-initialising from the same password restores the starting key, so decryption walks
        // the same key sequence; the key after decrypting must equal the key after encrypting.
        init_cipher_key(&c, password);
        decrypt_block(&c, block);
        EXPECT_EQ(std::memcmp(block, original, 16), 0) << password;
        EXPECT_EQ(std::memcmp(c.cipher_key, after_encrypt, sizeof after_encrypt), 0) << password;
    }
}

TEST(Cipher, ManyBlocksAtOnceEqualBlockByBlock)
{
    build_crc_table();
    for (uint32_t blocks : {0u, 1u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 100u, 512u}) {
        // The extra 16 bytes lie past the last block, so comparing whole vectors also checks that
        // both paths leave that tail alike; with 0 blocks nothing is touched.
        std::vector<uint8_t> data(16 * blocks + 16);
        for (size_t i = 0; i < data.size(); i++)
            data[i] = uint8_t(i * 97 + (i >> 5));
        std::vector<uint8_t> one_by_one = data;

        CipherState c;
        init_cipher_key(&c, "glimtglimt");
        for (uint32_t b = 0; b < blocks; b++)
            decrypt_block(&c, one_by_one.data() + 16 * b);
        uint32_t key_one_by_one[4];
        std::memcpy(key_one_by_one, c.cipher_key, sizeof key_one_by_one);

        init_cipher_key(&c, "glimtglimt");
        // Must match block by block in both the output bytes and the final key words.
        decrypt_blocks(&c, data.data(), blocks);
        EXPECT_EQ(data, one_by_one) << blocks << " blocks";
        EXPECT_EQ(std::memcmp(c.cipher_key, key_one_by_one, sizeof key_one_by_one), 0) << blocks << " blocks";
    }
}
