// The setup dialog's procedure, written against a small set of control
// operations so that it runs the same over the GTK window (dialog_gtk.h) and
// over a fake in the tests. Messages and results keep the numbering of the
// dialog manager the procedure was first written for.
#pragma once
#include <cstdint>

constexpr uint32_t WM_INITDIALOG = 0x0110;
constexpr uint32_t WM_COMMAND = 0x0111;
constexpr uint32_t BM_GETCHECK = 0x00F0;
constexpr uint32_t BM_SETCHECK = 0x00F1;

struct DialogControls {
    virtual intptr_t send_item_message(int id, uint32_t message, uintptr_t wparam, intptr_t lparam) = 0;
    virtual void set_item_text(int id, const char* text) = 0;
    virtual void end_dialog(intptr_t result) = 0;

protected:
    ~DialogControls() = default;
};

// The five radio states read at confirmation, in the order 1002, 1003, 1004, 1006, 1007.
extern int32_t radio_state[5];

// Returns true for a message it handled, false to leave it to the default handling.
bool setup_dialog_proc(DialogControls& dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Turns the dialog's result into the mode settings: false for no-go (0); any
// other result is go and sets the display flags from the first checked radio
// state (unchanged when none is) and audio_device from play_music.
bool apply_dialog_result(intptr_t result);
