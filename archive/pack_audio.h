// The audio predictor run on the packing side. The decoder predicts each
// byte of a channel from that channel's history and subtracts the coded
// delta; the packer runs the very same predictor and sends the delta that
// makes the decoder land on the true byte, so both stay in step exactly.
#pragma once
#include <cstdint>

struct PackAudioChannel {
    int32_t k1, k2, k3, k4, k5;    // weights, within -17..16
    int32_t d1, d2, d3, d4;        // delta history
    int32_t last_delta;
    uint32_t error_sum[11];
    uint32_t byte_count;
    uint8_t last_byte;
};

// Returns the delta symbol (0..255) for byte on channel v and moves v and
// channel_delta (shared by all channels) on exactly as the decoder will.
uint8_t audio_encode_byte(PackAudioChannel* v, int32_t* channel_delta, uint8_t byte);
