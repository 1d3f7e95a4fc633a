/*
 * Decodes one byte of an audio block. The channel's history of byte differences is shifted, a
 * weighted prediction is formed from it and from the last difference decoded on any channel, and
 * the delta symbol is subtracted from that prediction. Each call also scores eleven trial weight
 * changes, and on every 32nd byte of a channel the best-scoring one is applied.
 */
#include "audio.h"

#include <cstdlib>

#include "unpack.h"

uint8_t decode_audio(Unpacker* u, uint32_t delta)
{
    AudioChannel& v = u->audio_channels[u->cur_channel & 3];
    int32_t& channel_delta = u->channel_delta;
    v.byte_count++;
    v.d4 = v.d3;
    v.d3 = v.d2;
    // d2 is the change between the last two differences, and d1 is the last difference itself.
    v.d2 = v.last_delta - v.d1;
    v.d1 = v.last_delta;
    int32_t p = 8 * v.last_byte + v.k1 * v.d1 + v.k2 * v.d2 + v.k3 * v.d3 + v.k4 * v.d4 + v.k5 * channel_delta;
    uint32_t predicted = uint32_t(p >> 3) & 0xFF;  // arithmetic shift: rounds toward minus infinity
    // For example, last_byte 100 with all weights 0 gives p 800 and predicted 100, and a delta of
    // 3 then yields 97.
    uint8_t out = uint8_t((predicted - delta) & 0xFF);

    int32_t e = 8 * int32_t(int8_t(uint8_t(delta)));
    v.error_sum[0] += uint32_t(std::abs(e));
    v.error_sum[1] += uint32_t(std::abs(e - v.d1));
    v.error_sum[2] += uint32_t(std::abs(e + v.d1));
    v.error_sum[3] += uint32_t(std::abs(e - v.d2));
    v.error_sum[4] += uint32_t(std::abs(e + v.d2));
    v.error_sum[5] += uint32_t(std::abs(e - v.d3));
    v.error_sum[6] += uint32_t(std::abs(e + v.d3));
    v.error_sum[7] += uint32_t(std::abs(e - v.d4));
    v.error_sum[8] += uint32_t(std::abs(e + v.d4));
    v.error_sum[9] += uint32_t(std::abs(e - channel_delta));
    v.error_sum[10] += uint32_t(std::abs(e + channel_delta));

    // channel_delta lives in the Unpacker, so the next call's fifth term uses this difference even
    // when that call is for another channel.
    channel_delta = v.last_delta = int32_t(int8_t(uint8_t(out - v.last_byte)));
    v.last_byte = out;

    if ((v.byte_count & 0x1F) == 0) {
        uint32_t best = 0, min = v.error_sum[0];
        for (uint32_t j = 1; j < 11; j++) {
            // The comparison is strict, so on a tie the lower index wins; index 0 means no weight
            // changes.
            if (v.error_sum[j] < min) {
                min = v.error_sum[j];
                best = j;
            }
        }
        for (uint32_t& s : v.error_sum)
            s = 0;
        // Odd indices lower a weight, even ones raise it; weights stay in -17..16.
        int32_t* weights[5] = {&v.k1, &v.k2, &v.k3, &v.k4, &v.k5};
        if (best > 0) {
            // Indices 1 and 2 select k1, 3 and 4 select k2, and so on up to 9 and 10 for k5.
            int32_t& k = *weights[(best - 1) / 2];
            if (best & 1) {
                if (k >= -16)
                    k--;
            } else if (k < 16) {
                k++;
            }
        }
    }
    return out;
}
