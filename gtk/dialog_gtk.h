// The setup dialog as a GTK 3 window built from setup_dialog_template and
// driven by setup_dialog_proc. Enter presses the focused push button or else
// the default one, Escape and the close box are Cancel. Tab goes through the
// tab stops in template order (OK, Cancel, Ok, Cancel, the field, the music
// box); the arrow keys reach and check the radio buttons.
#pragma once
#include <cstdint>

typedef struct _GtkWidget GtkWidget;

// Runs the dialog modally: 1 for go, 0 for no-go, -1 when no dialog could be
// created at all (no display to open), which the caller treats as go.
intptr_t show_setup_dialog();

#ifdef TAMBLIN_TEST_SWITCHES
// Only in the tests' build of the dialog (tests/app): tests drive the real
// window through this: the hook runs once the window is on screen, from
// inside the dialog's event loop.
void set_setup_dialog_shown_hook(void (*hook)(GtkWidget* window, void* data), void* data);
// The control with the given id in a window made by show_setup_dialog, or null.
GtkWidget* setup_dialog_control(GtkWidget* window, int id);
#endif
