// The audio predictor on its own, from set states.
#include <gtest/gtest.h>

#include <cstring>

#include "audio.h"
#include "unpack.h"

namespace {

// A decoder with its predictor in the state of a fresh member.
Unpacker the_decoder;

Unpacker* reset_audio()
{
    Unpacker* u = &the_decoder;
    std::memset(u->audio_channels, 0, sizeof u->audio_channels);
    u->channel_delta = 0;
    u->cur_channel = 0;
    return u;
}

}  // namespace

TEST(Audio, PredictionsFromSetStates)
{
    struct Case {
        const char* what;
        int32_t k1, k5;
        uint8_t last_byte;
        int32_t last_delta, channel_delta;
        uint32_t delta;
        uint8_t out;
        int32_t new_delta;
    } cases[] = {
        {"fresh, delta 0", 0, 0, 0, 0, 0, 0, 0, 0},
        {"fresh, delta 1", 0, 0, 0, 0, 0, 1, 255, -1},
        {"zero weights follow the last byte", 0, 0, 77, 5, 9, 7, 70, -7},
        {"k1 = 16", 16, 0, 100, 4, 0, 3, 105, 5},
        {"negative prediction shifts toward minus infinity", -9, 0, 0, 1, 0, 0, 254, -2},
        {"k5 weighs the other channel's delta", 0, 8, 100, 0, 16, 0, 116, 16},
    };
    for (const Case& c : cases) {
        Unpacker* u = reset_audio();
        AudioChannel& v = u->audio_channels[0];
        v.k1 = c.k1;
        v.k5 = c.k5;
        v.last_byte = c.last_byte;
        v.last_delta = c.last_delta;
        u->channel_delta = c.channel_delta;
        EXPECT_EQ(decode_audio(u, c.delta), c.out) << c.what;
        EXPECT_EQ(v.last_delta, c.new_delta) << c.what;
        EXPECT_EQ(u->channel_delta, c.new_delta) << c.what;
        EXPECT_EQ(v.last_byte, c.out) << c.what;
    }
}

TEST(Audio, EveryThirtySecondByteMovesTheBestWeight)
{
    // Sums set just before the 32nd byte; that byte (delta 0, zero history)
    // adds nothing, so the smallest set sum decides. Ties go to the lower
    // index and index 0 wins all ties with it.
    struct Case {
        const char* what;
        int best;          // index given the smallest sum, -1 for all equal
        int32_t start;     // the weight's value before
        int weight;        // 1..5: k1..k5
        int32_t expected;  // after
    } cases[] = {
        {"all equal: nothing moves", -1, 3, 1, 3},
        {"1 lowers k1", 1, 3, 1, 2},
        {"2 raises k1", 2, 3, 1, 4},
        {"4 raises k2", 4, 0, 2, 1},
        {"7 lowers k4", 7, 0, 4, -1},
        {"10 raises k5", 10, 0, 5, 1},
        {"-16 still goes down to -17", 1, -16, 1, -17},
        {"-17 stays", 1, -17, 1, -17},
        {"16 stays", 2, 16, 1, 16},
        {"15 goes up to 16", 2, 15, 1, 16},
    };
    for (const Case& c : cases) {
        Unpacker* u = reset_audio();
        AudioChannel& v = u->audio_channels[0];
        int32_t* weights[5] = {&v.k1, &v.k2, &v.k3, &v.k4, &v.k5};
        *weights[c.weight - 1] = c.start;
        v.byte_count = 31;
        for (uint32_t& s : v.error_sum)
            s = 100;
        if (c.best >= 0)
            v.error_sum[c.best] = 50;
        decode_audio(u, 0);
        EXPECT_EQ(*weights[c.weight - 1], c.expected) << c.what;
        for (uint32_t s : v.error_sum)
            EXPECT_EQ(s, 0u) << c.what;
    }
}

TEST(Audio, ErrorSumsOfATrialPrediction)
{
    Unpacker* u = reset_audio();
    AudioChannel& v = u->audio_channels[0];
    v.last_delta = 3;  // becomes d1 = 3, d2 = 3
    u->channel_delta = -2;
    decode_audio(u, 2);   // e = 16
    const uint32_t expected[11] = {16, 13, 19, 13, 19, 16, 16, 16, 16, 18, 14};
    for (int j = 0; j < 11; j++)
        EXPECT_EQ(v.error_sum[j], expected[j]) << j;
    EXPECT_EQ(v.byte_count, 1u);
}
