// The 2.0 cipher: a 128-bit block cipher of 32 rounds whose key words and
// byte substitution table come from the password, and whose key words absorb
// every ciphertext block, so a member's data is deciphered from its first
// block on, in order. Needs the CRC-32 table (build_crc_table) first.
#pragma once
#include <cstdint>

extern uint32_t cipher_key[4];
extern uint8_t subst_table[256];
extern const uint8_t init_subst_table[256];

// password: terminated text of 1..254 bytes.
void init_cipher_key(const char* password);

// Both work in place on 16 bytes (no alignment needed) and advance the key.
void encrypt_block(uint8_t* block);
void decrypt_block(uint8_t* block);

void mix_block_into_key(const uint8_t* block);

// Deciphers `blocks` consecutive 16-byte blocks in place; the bytes and the
// final key equal those of decrypt_block applied block by block.
void decrypt_blocks(uint8_t* data, uint32_t blocks);
