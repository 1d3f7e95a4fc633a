/*
 * Finds the delta symbol for one sampled byte by running the decoder's adaptive predictor. It
 * shifts the channel's delta history, predicts from the last byte plus weighted deltas, and emits
 * the predicted value minus the byte, modulo 256. It also tallies how nudging each weight up or
 * down would have changed the error, and every 32 bytes it moves the single best weight by one
 * step. Per-channel state lives in PackAudioChannel, while channel_delta carries the previous
 * byte's delta across channels.
 */
#include "pack_audio.h"

static inline uint32_t absolute(int32_t x) { return uint32_t(x < 0 ? -x : x); }

uint8_t audio_encode_byte(PackAudioChannel* v, int32_t* channel_delta, uint8_t byte)
{
    v->byte_count++;
    v->d4 = v->d3;
    v->d3 = v->d2;
    // d2 is the change between the last two deltas, not an older delta.
    v->d2 = v->last_delta - v->d1;
    v->d1 = v->last_delta;
    const int32_t cd = *channel_delta;
    int32_t p = 8 * int32_t(v->last_byte) + v->k1 * v->d1 + v->k2 * v->d2 + v->k3 * v->d3 +
                v->k4 * v->d4 + v->k5 * cd;
    // Arithmetic shift: the prediction of a negative sum rounds down.
    const uint8_t predicted = uint8_t((p >> 3) & 0xFF);
    // Wraps modulo 256. For example, predicted 10 and byte 12 give delta 254.
    const uint8_t delta = uint8_t(predicted - byte);

    // Slot 0 scores keeping the weights. Slots 2j-1 and 2j score lowering or raising weight j
    // (k1..k5).
    const int32_t e = 8 * int32_t(int8_t(delta));
    v->error_sum[0] += absolute(e);
    v->error_sum[1] += absolute(e - v->d1);
    v->error_sum[2] += absolute(e + v->d1);
    v->error_sum[3] += absolute(e - v->d2);
    v->error_sum[4] += absolute(e + v->d2);
    v->error_sum[5] += absolute(e - v->d3);
    v->error_sum[6] += absolute(e + v->d3);
    v->error_sum[7] += absolute(e - v->d4);
    v->error_sum[8] += absolute(e + v->d4);
    v->error_sum[9] += absolute(e - cd);
    v->error_sum[10] += absolute(e + cd);

    const int32_t new_delta = int8_t(uint8_t(byte - v->last_byte));
    v->last_delta = new_delta;
    *channel_delta = new_delta;
    v->last_byte = byte;

    // Ties keep the lowest index, so slot 0 wins and leaves the weights unchanged.
    if ((v->byte_count & 31) == 0) {
        uint32_t best = 0, min = v->error_sum[0];
        for (uint32_t j = 1; j < 11; j++)
            if (v->error_sum[j] < min) {
                min = v->error_sum[j];
                best = j;
            }
        for (auto& s : v->error_sum)
            s = 0;
        int32_t* weight[5] = {&v->k1, &v->k2, &v->k3, &v->k4, &v->k5};
        if (best) {
            int32_t* w = weight[(best - 1) / 2];
            if (best & 1) {
                // These bounds hold each weight within -17..16.
                if (*w >= -16)
                    (*w)--;
            } else if (*w < 16) {
                (*w)++;
            }
        }
    }
    return delta;
}
