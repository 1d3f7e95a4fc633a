/*
 * Implements a 16-byte block cipher with a password-derived key and substitution table. Its four
 * key words change after every block by absorbing CRC table entries of that block's ciphertext.
 * init_cipher_key must run first: it sets the key words, permutes the table, runs the padded
 * password through encrypt_block to advance the key, and fills subst_words. encrypt_block and
 * decrypt_block share run_rounds and differ only in round order. decrypt_blocks matches repeated
 * decrypt_block, but for groups of eight it takes every block's key from the still-enciphered data
 * first and then runs the group's rounds together.
 */
#include "cipher.h"

#include <cstring>

#include "crc32.h"

const uint8_t init_subst_table[256] = {
    215, 19, 149, 35, 73, 197, 192, 205, 249, 28, 16, 119, 48, 221, 2, 42,
    232, 1, 177, 233, 14, 88, 219, 25, 223, 195, 244, 90, 87, 239, 153, 137,
    255, 199, 147, 70, 92, 66, 246, 13, 216, 40, 62, 29, 217, 230, 86, 6,
    71, 24, 171, 196, 101, 113, 218, 123, 93, 91, 163, 178, 202, 67, 44, 235,
    107, 250, 75, 234, 49, 167, 125, 211, 83, 114, 157, 144, 32, 193, 143, 36,
    158, 124, 247, 187, 89, 214, 141, 47, 121, 228, 61, 130, 213, 194, 174, 251,
    97, 110, 54, 229, 115, 57, 152, 94, 105, 243, 212, 55, 209, 245, 63, 11,
    164, 200, 31, 156, 81, 176, 227, 21, 76, 99, 139, 188, 127, 17, 248, 51,
    207, 120, 189, 210, 8, 226, 41, 72, 183, 203, 135, 165, 166, 60, 98, 7,
    122, 38, 155, 170, 69, 172, 252, 238, 39, 134, 59, 128, 236, 27, 240, 80,
    131, 3, 85, 206, 145, 79, 154, 142, 159, 220, 201, 133, 74, 64, 20, 129,
    224, 185, 138, 103, 173, 182, 43, 34, 254, 82, 198, 151, 231, 180, 58, 10,
    118, 26, 102, 12, 50, 132, 22, 191, 136, 111, 162, 179, 45, 4, 148, 108,
    161, 56, 78, 126, 242, 222, 15, 175, 146, 23, 33, 241, 181, 190, 77, 225,
    0, 46, 169, 186, 68, 95, 237, 65, 53, 208, 253, 168, 9, 18, 100, 52,
    116, 184, 160, 96, 109, 37, 30, 106, 140, 104, 150, 5, 204, 117, 112, 84,
};

namespace {

inline uint32_t rol(uint32_t x, int n)
{
    // Only called with n of 11 and 17, so neither shift reaches 32.
    return (x << n) | (x >> (32 - n));
}

inline uint32_t load32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void store32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline uint32_t subst(const uint8_t* subst_table, uint32_t x)
{
    return uint32_t(subst_table[x & 0xFF]) | uint32_t(subst_table[(x >> 8) & 0xFF]) << 8 |
           uint32_t(subst_table[(x >> 16) & 0xFF]) << 16 | uint32_t(subst_table[x >> 24]) << 24;
}

}  // namespace

// Key word i absorbs bytes i, i+4, i+8 and i+12; for example, cipher_key[1] takes bytes 1, 5, 9
// and 13.
void mix_block_into_key(uint32_t* cipher_key, const uint8_t* b)
{
    for (int g = 0; g < 16; g += 4) {
        cipher_key[0] ^= crc_table[b[g]];
        cipher_key[1] ^= crc_table[b[g + 1]];
        cipher_key[2] ^= crc_table[b[g + 2]];
        cipher_key[3] ^= crc_table[b[g + 3]];
    }
}

namespace {

// The 32 rounds and the key whitening on both sides; the two directions
// differ only in the order in which the rounds take their key words.
inline void run_rounds(const CipherState* c, uint8_t* block, int first_round, int round_step)
{
    const uint32_t* cipher_key = c->cipher_key;
    uint32_t x0 = load32(block) ^ cipher_key[0];
    uint32_t x1 = load32(block + 4) ^ cipher_key[1];
    uint32_t x2 = load32(block + 8) ^ cipher_key[2];
    uint32_t x3 = load32(block + 12) ^ cipher_key[3];
    // Encryption takes key words 0,1,2,3,... from round 0. Decryption starts at round 31, so its
    // first round uses cipher_key[3] and its rounds undo those of encryption in reverse order.
    for (int i = 0, r = first_round; i < 32; i++, r += round_step) {
        uint32_t k = cipher_key[r & 3];
        uint32_t ta = x0 ^ subst(c->subst_table, (x2 + rol(x3, 11)) ^ k);
        uint32_t tb = x1 ^ subst(c->subst_table, (x3 ^ rol(x2, 17)) + k);
        x0 = x2;
        x1 = x3;
        x2 = ta;
        x3 = tb;
    }
    // The halves come out swapped, so feeding the result back with the rounds reversed recovers
    // the input.
    store32(block, x2 ^ cipher_key[0]);
    store32(block + 4, x3 ^ cipher_key[1]);
    store32(block + 8, x0 ^ cipher_key[2]);
    store32(block + 12, x1 ^ cipher_key[3]);
}

}  // namespace

void encrypt_block(CipherState* c, uint8_t* block)
{
    run_rounds(c, block, 0, 1);
    // The key moves on with the ciphertext this block has just become.
    mix_block_into_key(c->cipher_key, block);
}

void decrypt_block(CipherState* c, uint8_t* block)
{
    uint8_t ciphertext[16];
    // The rounds overwrite the block, but the key must absorb the ciphertext as encrypt_block did,
    // so a copy is kept.
    std::memcpy(ciphertext, block, 16);
    run_rounds(c, block, 31, -1);
    mix_block_into_key(c->cipher_key, ciphertext);
}

void init_cipher_key(CipherState* c, const char* password)
{
    uint32_t* cipher_key = c->cipher_key;
    uint8_t* subst_table = c->subst_table;
    cipher_key[0] = 0xD3A3B879u;
    cipher_key[1] = 0x3F6D12F7u;
    cipher_key[2] = 0x7515A235u;
    cipher_key[3] = 0xA4E7F123u;

    // Zero padding means an odd-length password pairs its last byte with 0, and the 16-byte
    // encryptions below read zeros past its end.
    uint8_t work[256] = {};
    size_t len = std::strlen(password);
    if (len > 254)
        len = 254;
    std::memcpy(work, password, len);

    std::memcpy(subst_table, init_subst_table, sizeof c->subst_table);
    for (uint32_t j = 0; j < 256; j++) {
        for (size_t i = 0; i < len; i += 2) {
            uint32_t s1 = crc_table[(work[i] - j) & 0xFF] & 0xFF;
            uint32_t s2 = crc_table[(work[i + 1] + j) & 0xFF] & 0xFF;
            // Walks s1 up (mod 256) until it meets s2, swapping each entry with one further on.
            // Only swaps are made, so the table stays a permutation.
            for (uint32_t k = 1; s1 != s2; s1 = (s1 + 1) & 0xFF, k++) {
                uint8_t t = subst_table[s1];
                subst_table[s1] = subst_table[(s1 + i + k) & 0xFF];
                subst_table[(s1 + i + k) & 0xFF] = t;
            }
        }
    }
    // Each encrypted 16-byte piece of the password advances cipher_key through mix_block_into_key;
    // the resulting key is kept and the encrypted bytes are wiped.
    for (size_t i = 0; i < len; i += 16)
        encrypt_block(c, work + i);
    std::memset(work, 0, sizeof work);
    // Built once the table is final: decrypt_group reads only these word tables, and run_rounds
    // reads only subst_table.
    for (int j = 0; j < 4; j++)
        for (int v = 0; v < 256; v++)
            c->subst_words[j][v] = uint32_t(subst_table[v]) << (8 * j);
}

// The key for block i+1 is the key for block i mixed with ciphertext i, so
// the keys of a whole run of blocks are known before any is deciphered.
// That lets four blocks go through their 32 rounds side by side: their
// table look-ups are independent, and the processor overlaps them instead
// of waiting on one chain of dependent loads. The byte substitution is
// spread into four word tables so that subst() is four loads and three ors.
namespace {

inline uint32_t subst_fast(const uint32_t (*subst_words)[256], uint32_t x)
{
    return subst_words[0][x & 0xFF] | subst_words[1][(x >> 8) & 0xFF] | subst_words[2][(x >> 16) & 0xFF] |
           subst_words[3][x >> 24];
}

constexpr int lanes = 8;

// Runs the same rounds as run_rounds in the decrypting direction, but each of the eight blocks
// uses its own key words from keys.
void decrypt_group(const CipherState* c, uint8_t* data, const uint32_t (*keys)[4])
{
    uint32_t x0[lanes], x1[lanes], x2[lanes], x3[lanes];
    for (int b = 0; b < lanes; b++) {
        const uint8_t* p = data + 16 * b;
        x0[b] = load32(p) ^ keys[b][0];
        x1[b] = load32(p + 4) ^ keys[b][1];
        x2[b] = load32(p + 8) ^ keys[b][2];
        x3[b] = load32(p + 12) ^ keys[b][3];
    }
    for (int r = 31; r >= 0; r--) {
        for (int b = 0; b < lanes; b++) {
            uint32_t k = keys[b][r & 3];
            uint32_t ta = x0[b] ^ subst_fast(c->subst_words, (x2[b] + rol(x3[b], 11)) ^ k);
            uint32_t tb = x1[b] ^ subst_fast(c->subst_words, (x3[b] ^ rol(x2[b], 17)) + k);
            x0[b] = x2[b];
            x1[b] = x3[b];
            x2[b] = ta;
            x3[b] = tb;
        }
    }
    for (int b = 0; b < lanes; b++) {
        uint8_t* p = data + 16 * b;
        store32(p, x2[b] ^ keys[b][0]);
        store32(p + 4, x3[b] ^ keys[b][1]);
        store32(p + 8, x0[b] ^ keys[b][2]);
        store32(p + 12, x1[b] ^ keys[b][3]);
    }
}

}  // namespace

void decrypt_blocks(CipherState* c, uint8_t* data, uint32_t blocks)
{
    // Fewer than eight blocks form no group, so they are deciphered one by one.
    if (blocks < lanes) {
        for (uint32_t i = 0; i < blocks; i++)
            decrypt_block(c, data + 16 * i);
        return;
    }

    uint32_t i = 0;
    for (; i + lanes <= blocks; i += lanes) {
        uint8_t* group = data + 16 * i;
        uint32_t keys[lanes][4];
        for (int b = 0; b < lanes; b++) {
            std::memcpy(keys[b], c->cipher_key, sizeof keys[b]);
            // The next block's key is mixed from this block before decrypt_group overwrites it,
            // which is why all keys are taken first.
            mix_block_into_key(c->cipher_key, group + 16 * b);
        }
        decrypt_group(c, group, keys);
    }
    // Leftover blocks continue from cipher_key, which is already advanced past every grouped
    // block; 19 blocks go as two groups of eight and then three singles.
    for (; i < blocks; i++)
        decrypt_block(c, data + 16 * i);
}
