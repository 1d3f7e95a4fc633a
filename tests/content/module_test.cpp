// The generated module, read back through libopenmpt: it must load cleanly,
// play straight through to order 29 in three to four minutes and loop, and the
// three instruments the show listens to must play where the show needs them.
#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.h>

#include <string>
#include <vector>

#include "generated_content.h"

namespace {

struct Module {
    openmpt_module* mod = nullptr;
    std::vector<std::string> log;
    ~Module() { openmpt_module_destroy(mod); }
};

// libopenmpt hands out strings the caller must free.
std::string take_string(const char* text)
{
    std::string s = text ? text : "";
    openmpt_free_string(text);
    return s;
}

void collect_log(const char* message, void* user)
{
    static_cast<Module*>(user)->log.push_back(message);
}

// Loads the generated stupid.it; null (with a test failure) when it cannot.
void load(Module& m)
{
    ASSERT_FALSE(generated_content().empty()) << "make-content failed";
    std::vector<uint8_t> bytes = read_bytes(generated_content() + "/stupid.it");
    ASSERT_FALSE(bytes.empty());
    m.mod = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), collect_log, &m, nullptr, nullptr,
                                               nullptr, nullptr, nullptr);
    ASSERT_NE(m.mod, nullptr);
}

// Notes started by an instrument (from 1) in each order.
std::vector<int> notes_per_order(openmpt_module* mod, int instrument)
{
    std::vector<int> counts;
    int channels = openmpt_module_get_num_channels(mod);
    for (int order = 0; order < openmpt_module_get_num_orders(mod); ++order) {
        int pattern = openmpt_module_get_order_pattern(mod, order);
        int n = 0;
        for (int row = 0; row < openmpt_module_get_pattern_num_rows(mod, pattern); ++row)
            for (int ch = 0; ch < channels; ++ch) {
                int note = openmpt_module_get_pattern_row_channel_command(mod, pattern, row, ch, OPENMPT_MODULE_COMMAND_NOTE);
                int ins = openmpt_module_get_pattern_row_channel_command(mod, pattern, row, ch, OPENMPT_MODULE_COMMAND_INSTRUMENT);
                if (note >= 1 && note <= 120 && ins == instrument) ++n;
            }
        counts.push_back(n);
    }
    return counts;
}

}  // namespace

TEST(GeneratedModule, LoadsWithoutWarnings)
{
    Module m;
    load(m);
    if (!m.mod) return;
    EXPECT_TRUE(m.log.empty()) << "first message: " << m.log.front();
    EXPECT_EQ(take_string(openmpt_module_get_metadata(m.mod, "warnings")), "");
    EXPECT_EQ(take_string(openmpt_module_get_metadata(m.mod, "type")), "it");
}

TEST(GeneratedModule, PlaysStraightThroughToOrder29AndLoops)
{
    Module m;
    load(m);
    if (!m.mod) return;
    int orders = openmpt_module_get_num_orders(m.mod);
    ASSERT_GE(orders, 30);
    int channels = openmpt_module_get_num_channels(m.mod);
    for (int order = 0; order < orders; ++order) {
        int pattern = openmpt_module_get_order_pattern(m.mod, order);
        ASSERT_GE(pattern, 0) << "order " << order;
        ASSERT_LT(pattern, openmpt_module_get_num_patterns(m.mod)) << "order " << order << " is a skip or end mark";
        ASSERT_EQ(openmpt_module_get_pattern_num_rows(m.mod, pattern), 64) << "order " << order;
        for (int row = 0; row < 64; ++row)
            for (int ch = 0; ch < channels; ++ch) {
                std::string effect = take_string(openmpt_module_format_pattern_row_channel_command(
                    m.mod, pattern, row, ch, OPENMPT_MODULE_COMMAND_EFFECT));
                std::string value = take_string(openmpt_module_format_pattern_row_channel_command(
                    m.mod, pattern, row, ch, OPENMPT_MODULE_COMMAND_PARAMETER));
                // Position jump, pattern break, pattern loop and row delay would move the song
                // off the show's grid of order * 64 + row.
                bool moves = effect == "B" || effect == "C" || (effect == "S" && (value[0] == 'B' || value[0] == 'E'));
                EXPECT_FALSE(moves) << "order " << order << " row " << row << " channel " << ch << ": " << effect << value;
            }
    }
    double order29 = openmpt_module_set_position_order_row(m.mod, 29, 0);
    EXPECT_GE(order29, 180.0);
    EXPECT_LE(order29, 240.0);

    // Playing on past the last order comes back to the first.
    openmpt_module_set_repeat_count(m.mod, -1);
    openmpt_module_set_position_order_row(m.mod, orders - 1, 60);
    std::vector<int16_t> buffer(2 * 4096);
    for (int i = 0; i < 50; ++i) openmpt_module_read_interleaved_stereo(m.mod, 44100, 4096, buffer.data());
    EXPECT_EQ(openmpt_module_get_current_order(m.mod), 0);
}

TEST(GeneratedModule, ShowInstrumentsPlayWhereTheShowListens)
{
    Module m;
    load(m);
    if (!m.mod) return;
    struct Case {
        const char* role;
        int instrument;
        int silent_before_order;  // no note in the orders before this one
        int busy_last_order;      // orders 0 to this one hold at least min_busy notes each, -1 none
        int min_busy;
        int max_per_order;        // at most this many notes in any order
    };
    const Case cases[] = {
        {"arpeggio steps the intro pictures", 1, 0, 6, 8, 1000},
        {"kick flashes the triangles", 2, 0, -1, 0, 1000},
        // Each clap tears the picture: never before order 4 (the intro pictures' stretch)
        // and never on every beat.
        {"clap tears and picks pictures", 7, 4, -1, 0, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        std::vector<int> counts = notes_per_order(m.mod, c.instrument);
        int total = 0;
        for (size_t order = 0; order < counts.size(); ++order) {
            total += counts[order];
            if (int(order) < c.silent_before_order) {
                EXPECT_EQ(counts[order], 0) << "order " << order;
            }
            if (int(order) <= c.busy_last_order) {
                EXPECT_GE(counts[order], c.min_busy) << "order " << order;
            }
            EXPECT_LE(counts[order], c.max_per_order) << "order " << order;
        }
        EXPECT_GT(total, 0);
    }
}
