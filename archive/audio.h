// The byte predictor of audio blocks: each byte is coded as the error of an
// adaptive linear prediction from the channel's recent bytes; the weights
// follow whichever of eleven trial predictions erred least over the last
// 32 bytes of that channel.
#pragma once
#include <cstdint>

struct AudioChannel {
    int32_t k1, k2, k3, k4, k5;
    int32_t d1, d2, d3, d4;
    int32_t last_delta;
    uint32_t error_sum[11];
    uint32_t byte_count;
    uint8_t last_byte;
};

struct Unpacker;

// Turns the delta symbol (0..255) of channel cur_channel into its byte.
uint8_t decode_audio(Unpacker* u, uint32_t delta);
