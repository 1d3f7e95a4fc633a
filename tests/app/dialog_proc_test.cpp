/*
 * Tests the setup dialog's procedure without a window system. FakeDialog takes the place of the
 * control interface and records check states, texts, the results the dialog ended with, and every
 * check that was read. setup_dialog_proc is driven with WM_INITDIALOG and WM_COMMAND, and
 * apply_dialog_result then turns the result and the global radio_state into the global settings.
 * The last test checks the static template that the dialog is built from.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "dialog_proc.h"
#include "dialog_template.h"
#include "settings.h"

namespace {

// Controls as the dialog manager keeps them: check states, texts, and the
// radio buttons as one group in which checking one clears the others.
struct FakeDialog final : DialogControls {
    std::map<int, intptr_t> checks;
    std::map<int, std::string> texts;
    std::vector<intptr_t> ended;
    std::vector<int> reads;

    // The ids that behave as one radio group; 1005 and 1008 are outside it.
    static bool is_radio(int id) { return id == 1002 || id == 1003 || id == 1004 || id == 1006 || id == 1007; }

    intptr_t send_item_message(int id, uint32_t message, uintptr_t wparam, intptr_t) override
    {
        // Checking a group member with wparam 1 first clears the whole group, so at most one stays
        // checked. Any other set touches only its own id.
        if (message == BM_SETCHECK) {
            if (is_radio(id) && wparam == 1)
                for (int r : {1002, 1003, 1004, 1006, 1007})
                    checks[r] = 0;
            checks[id] = static_cast<intptr_t>(wparam);
        } else if (message == BM_GETCHECK) {
            // Reads are logged in order, so tests can check which states were read and that
            // cancelling reads none.
            reads.push_back(id);
            // operator[] makes an id never set read as 0, unchecked.
            return checks[id];
        }
        return 0;
    }
    void set_item_text(int id, const char* text) override { texts[id] = text; }
    void end_dialog(intptr_t result) override { ended.push_back(result); }

    void click_radio(int id) { send_item_message(id, BM_SETCHECK, 1, 0); }
};

struct DialogProc : ::testing::Test {
    FakeDialog dialog;
    // The settings and radio_state are globals, so they are reset before the init message. The
    // confirm and cancel tests call SetUp again for each case to start from the same state.
    void SetUp() override
    {
        reset_settings();
        for (auto& s : radio_state)
            s = 0;
        ASSERT_TRUE(setup_dialog_proc(dialog, WM_INITDIALOG, 0, 0));
    }
};

}  // namespace

TEST_F(DialogProc, InitialisationChecksFirstModeAndMusicAndFillsTheField)
{
    EXPECT_EQ(dialog.checks[1002], 1);
    EXPECT_EQ(dialog.checks[1008], 1);
    EXPECT_EQ(dialog.texts[1005], "this space was intentionally left blank");
    EXPECT_TRUE(dialog.ended.empty());
}

TEST_F(DialogProc, ConfirmingReadsEveryStateAndSetsTheFlagsOfTheCheckedMode)
{
    struct Case {
        int radio;
        bool music;
        int32_t fullscreen, in_640, use_16bit, device;
    };
    // Worked row: checking 1003 with music on gives fullscreen 1, not 640x480, 16-bit, device -1.
    // Every row with music off gives device -2.
    const Case cases[] = {
        {1002, true, 1, 0, 0, -1},  {1003, true, 1, 0, 1, -1},  {1004, false, 0, 0, 0, -2},
        {1006, true, 1, 1, 0, -1},  {1007, false, 1, 1, 1, -2},
    };
    for (const Case& c : cases) {
        // 1 and 1000 both confirm. The third value has 1 in its low half, so only the low 16 bits
        // may pick the command.
        for (uint32_t command : {1u, 1000u, 0x00010001u /* notification code in the high half */}) {
            SCOPED_TRACE(testing::Message() << "radio " << c.radio << " command " << command);
            // SetUp re-initialises, which re-checks the first mode, and the click below then moves
            // the check within the group.
            SetUp();
            dialog.ended.clear();
            dialog.reads.clear();
            dialog.click_radio(c.radio);
            dialog.checks[1008] = c.music ? 1 : 0;
            EXPECT_TRUE(setup_dialog_proc(dialog, WM_COMMAND, command, 0));
            ASSERT_EQ(dialog.ended, std::vector<intptr_t>{1});
            // Confirming reads all five radio buttons in id order and then 1008, whichever one is
            // checked.
            EXPECT_EQ(dialog.reads, (std::vector<int>{1002, 1003, 1004, 1006, 1007, 1008}));
            ASSERT_TRUE(apply_dialog_result(1));
            EXPECT_EQ(fullscreen, c.fullscreen);
            EXPECT_EQ(window_in_640x480, c.in_640);
            EXPECT_EQ(use_16bit, c.use_16bit);
            EXPECT_EQ(audio_device, c.device);
        }
    }
}

TEST_F(DialogProc, CancelEndsWithNoGoWithoutReadingAnything)
{
    for (uint32_t command : {2u, 1001u}) {
        SetUp();
        dialog.ended.clear();
        dialog.click_radio(1004);
        dialog.checks[1008] = 0;
        EXPECT_TRUE(setup_dialog_proc(dialog, WM_COMMAND, command, 0));
        EXPECT_EQ(dialog.ended, std::vector<intptr_t>{0});
        EXPECT_TRUE(dialog.reads.empty());
        // A zero result means no go, and because nothing was read the settings keep their reset
        // values despite the click on 1004.
        EXPECT_FALSE(apply_dialog_result(0));
        EXPECT_EQ(fullscreen, 1);
        EXPECT_EQ(play_music, 1);
        EXPECT_EQ(audio_device, -1);
    }
}

TEST_F(DialogProc, OtherCommandsAndMessagesAreLeftAlone)
{
    // Only 1, 2, 1000 and 1001 are handled; clicks on radio buttons, the field or the check box,
    // and unknown ids, all report false.
    for (uint32_t command : {0u, 3u, 1002u, 1005u, 1008u, 999u})
        EXPECT_FALSE(setup_dialog_proc(dialog, WM_COMMAND, command, 0)) << command;
    EXPECT_FALSE(setup_dialog_proc(dialog, 0x0010 /* close */, 0, 0));
    EXPECT_TRUE(dialog.ended.empty());
}

TEST(DialogResult, NoDialogKeepsTheInitialValuesAndOnlyMusicExactlyOneMeansTheDevice)
{
    reset_settings();
    for (auto& s : radio_state)
        s = 0;
    // A dialog that could not be created reports a non-zero failure value: go, with the initial values.
    EXPECT_TRUE(apply_dialog_result(-1));
    // With every radio_state zero, no mode applies and the reset values stand.
    EXPECT_EQ(fullscreen, 1);
    EXPECT_EQ(window_in_640x480, 0);
    EXPECT_EQ(use_16bit, 0);
    EXPECT_EQ(audio_device, -1);
    // The check box's third state (2) is not "exactly 1".
    play_music = 2;
    EXPECT_TRUE(apply_dialog_result(1));
    // Like music off, a state other than exactly 1 gives device -2.
    EXPECT_EQ(audio_device, -2);
    // The first non-zero radio state wins.
    radio_state[2] = 1;
    radio_state[4] = 1;
    EXPECT_TRUE(apply_dialog_result(1));
    // Index 2 is 1004, which gives fullscreen 0 and no 16-bit, while index 4 (1007) would have set
    // use_16bit 1, so use_16bit 0 shows that index 2 won.
    EXPECT_EQ(fullscreen, 0);
    EXPECT_EQ(use_16bit, 0);
}

TEST(DialogTemplate, HoldsTheElevenControlsInOrder)
{
    // The template lists the two buttons 1 and 2, then 1000 to 1008 in order, and exactly one
    // control is the default button.
    const DialogTemplate& t = setup_dialog_template;
    EXPECT_STREQ(t.caption, "choose");
    EXPECT_EQ(t.width, 347);
    EXPECT_EQ(t.height, 202);
    ASSERT_EQ(t.control_count, 11);
    const int ids[11] = {1, 2, 1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008};
    for (int i = 0; i < 11; i++)
        EXPECT_EQ(t.controls[i].id, ids[i]);
    int defaults = 0;
    for (int i = 0; i < t.control_count; i++)
        defaults += t.controls[i].kind == ControlKind::default_button;
    EXPECT_EQ(defaults, 1);
}
