// The 2.0 cipher: a 128-bit block cipher of 32 rounds whose key words and
// byte substitution table come from the password, and whose key words absorb
// every ciphertext block, so a member's data is deciphered from its first
// block on, in order. Each member's cipher is a record of its own.
#pragma once
#include <cstdint>

struct CipherState {
    uint32_t cipher_key[4];
    uint8_t subst_table[256];
    // subst_table spread into four word tables (byte j in bits 8j..8j+7),
    // so that a substitution of four bytes is four loads and three ors.
    uint32_t subst_words[4][256];
};

extern const uint8_t init_subst_table[256];

// password: terminated text of 1..254 bytes.
void init_cipher_key(CipherState* c, const char* password);

// Both work in place on 16 bytes (no alignment needed) and advance the key.
void encrypt_block(CipherState* c, uint8_t* block);
void decrypt_block(CipherState* c, uint8_t* block);

void mix_block_into_key(uint32_t* cipher_key, const uint8_t* block);

// Deciphers `blocks` consecutive 16-byte blocks in place; the bytes and the
// final key equal those of decrypt_block applied block by block.
void decrypt_blocks(CipherState* c, uint8_t* data, uint32_t blocks);
