// The setup dialog on Windows (platform.h, 4): a real dialog box made in
// memory from the portable template (dialog_template.h) and run modally by
// the dialog manager with the portable procedure (dialog_proc.h), so Tab,
// the arrow keys, Enter (the default button) and Escape (Cancel) behave as
// the dialog manager makes them.
#pragma once
#include <cstdint>

// 1 for go, 0 for no-go, -1 when the dialog could not be made.
intptr_t show_setup_dialog_win32();
