// A modal error message box with one button, for the few faults the program
// tells the viewer about. Returns false when no box can be shown (no display).
#pragma once

bool show_message_box(const char* text, const char* caption);

typedef struct _GtkWidget GtkWidget;
// The box itself, with the error icon, not yet shown (GTK must be started).
GtkWidget* build_message_box(const char* text, const char* caption);
