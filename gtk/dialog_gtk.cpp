/*
 * Builds a modal GTK window from setup_dialog_template and runs it against setup_dialog_proc:
 * WM_INITDIALOG once after building, then WM_COMMAND with a control id for each click, Enter,
 * Escape or close request. GtkSetupDialog is the DialogControls the handler answers through,
 * mapping ids to widgets for check states and field text. end_dialog only records the result;
 * show_setup_dialog turns the GTK loop by hand until it sees it. Key presses follow the template's
 * tab stops instead of GTK's focus chain.
 */
#include "dialog_gtk.h"

#include <gtk/gtk.h>

#include <map>
#include <vector>

#include "dialog_proc.h"
#include "dialog_template.h"

namespace {

// Set only by the tests' build (set_setup_dialog_shown_hook).
void (*shown_hook)(GtkWidget*, void*) = nullptr;
void* shown_hook_data = nullptr;

struct GtkSetupDialog final : DialogControls {
    GtkWidget* window = nullptr;
    // Control id to its focusable widget; for a field, the entry inside its frame. A later control
    // with the same id replaces an earlier one.
    std::map<int, GtkWidget*> items;
    // The focusable widget of every control in template order, with whether
    // Tab stops at it, and the radio buttons among them.
    std::vector<std::pair<GtkWidget*, bool>> keyboard_order;
    std::vector<GtkWidget*> radios;
    intptr_t result = 0;
    // Set by end_dialog; from then on send_command drops every command, including any from events
    // drained after the loop.
    bool ended = false;

    // Only toggle buttons (check and radio) answer. BM_SETCHECK checks for wparam 1 and unchecks
    // for any other value, and BM_GETCHECK reports 1 or 0. Unknown ids and all other messages give
    // 0.
    intptr_t send_item_message(int id, uint32_t message, uintptr_t wparam, intptr_t) override
    {
        auto it = items.find(id);
        if (it == items.end() || !GTK_IS_TOGGLE_BUTTON(it->second))
            return 0;
        GtkToggleButton* toggle = GTK_TOGGLE_BUTTON(it->second);
        if (message == BM_SETCHECK) {
            gtk_toggle_button_set_active(toggle, wparam == 1);
            return 0;
        }
        if (message == BM_GETCHECK)
            return gtk_toggle_button_get_active(toggle) ? 1 : 0;
        return 0;
    }
    // Reaches fields only because items holds the entry itself, not its frame.
    void set_item_text(int id, const char* text) override
    {
        auto it = items.find(id);
        if (it != items.end() && GTK_IS_ENTRY(it->second))
            gtk_entry_set_text(GTK_ENTRY(it->second), text);
    }
    void end_dialog(intptr_t r) override
    {
        result = r;
        ended = true;
    }
};

void send_command(GtkSetupDialog* dialog, int id)
{
    if (!dialog->ended)
        setup_dialog_proc(*dialog, WM_COMMAND, static_cast<uintptr_t>(id), 0);
}

void on_clicked(GtkButton* button, gpointer data)
{
    int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "control-id"));
    send_command(static_cast<GtkSetupDialog*>(data), id);
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data)
{
    // Closing the window goes to the handler as Cancel; only the handler's end_dialog ends the
    // loop.
    send_command(static_cast<GtkSetupDialog*>(data), IDCANCEL);
    return TRUE;  // the window is destroyed when the loop ends, not here
}

// Check and radio buttons are buttons too; excluding toggle buttons leaves plain push buttons.
bool is_push_button(GtkWidget* widget)
{
    return widget && GTK_IS_BUTTON(widget) && !GTK_IS_TOGGLE_BUTTON(widget);
}

// Tab and Shift-Tab go from tab stop to tab stop in template order, from
// wherever the focus is (a radio button too), as in the dialogs the
// template comes from.
void move_tab(GtkSetupDialog* dialog, GtkWidget* focus, int step)
{
    const int n = static_cast<int>(dialog->keyboard_order.size());
    int at = -1;
    for (int i = 0; i < n; i++)
        if (dialog->keyboard_order[size_t(i)].first == focus)
            at = i;
    // With the focus outside the list, starting just past one end makes the first step land on the
    // first (forward) or last (backward) control. With n of 5, at 4 and step 1 give index 0.
    if (at < 0)
        at = step > 0 ? n - 1 : 0;
    // Tries each position once and stops at the first tab stop; with none, or an empty list, the
    // focus stays put.
    for (int k = 1; k <= n; k++) {
        // The double modulo keeps the index in range when going back: at 0, step -1, n 5 gives (-1
        // % 5 + 5) % 5 = 4.
        int i = ((at + step * k) % n + n) % n;
        if (dialog->keyboard_order[size_t(i)].second) {
            gtk_widget_grab_focus(dialog->keyboard_order[size_t(i)].first);
            return;
        }
    }
}

// The arrow keys reach the radio buttons, none of which is a tab stop: from
// elsewhere to the one that is checked, from a radio button to the next or
// previous one, which they check as they go.
void move_radio(GtkSetupDialog* dialog, GtkWidget* focus, int step)
{
    const int n = static_cast<int>(dialog->radios.size());
    int at = -1;
    for (int i = 0; i < n; i++)
        if (dialog->radios[size_t(i)] == focus)
            at = i;
    GtkWidget* target = nullptr;
    if (at >= 0) {
        // From a radio button, its neighbour in template order, wrapping at both ends; from
        // elsewhere, the loop below keeps the last checked one.
        target = dialog->radios[size_t(((at + step) % n + n) % n)];
    } else {
        for (GtkWidget* radio : dialog->radios)
            if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(radio)))
                target = radio;
    }
    if (!target)
        target = dialog->radios.front();
    gtk_widget_grab_focus(target);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(target), TRUE);
}

gboolean on_key(GtkWidget* window, GdkEventKey* event, gpointer data)
{
    auto* dialog = static_cast<GtkSetupDialog*>(data);
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
    switch (event->keyval) {
    case GDK_KEY_Tab:
    case GDK_KEY_KP_Tab:
    case GDK_KEY_ISO_Left_Tab:
        move_tab(dialog, focus,
                 event->keyval == GDK_KEY_ISO_Left_Tab || (event->state & GDK_SHIFT_MASK) ? -1 : 1);
        return TRUE;
    case GDK_KEY_Left:
    case GDK_KEY_Right:
        // Inside the field they move along its text.
        if (focus && GTK_IS_ENTRY(focus))
            return FALSE;
        move_radio(dialog, focus, event->keyval == GDK_KEY_Right ? 1 : -1);
        return TRUE;
    case GDK_KEY_Up:
    case GDK_KEY_Down:
        move_radio(dialog, focus, event->keyval == GDK_KEY_Down ? 1 : -1);
        return TRUE;
    case GDK_KEY_Escape:
        send_command(dialog, IDCANCEL);
        return TRUE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: {
        // A focused push button takes Enter itself; anywhere else it means the default button.
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
        int id = IDOK;
        // Enter on a focused field, check or radio button sends IDOK, not that control's id.
        if (is_push_button(focus))
            id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(focus), "control-id"));
        send_command(dialog, id);
        return TRUE;
    }
    default:
        // Every other key goes on to GTK, so typing into the field still works.
        return FALSE;
    }
}

// Dialog units are fractions of the dialog font's average character: a
// quarter of its width across, an eighth of its height down.
void dialog_base_units(GtkWidget* window, const DialogTemplate& t, int* unit_w, int* unit_h)
{
    PangoLayout* layout = gtk_widget_create_pango_layout(window, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, t.font_name);
    pango_font_description_set_size(font, t.font_points * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    pango_font_description_free(font);
    // Measuring 52 letters makes w / 52 the average width, rounded: w of 364 gives (14 + 1) / 2 =
    // 7. The whole line height is the unit height, and 6 and 13 are used when nothing is measured.
    g_object_unref(layout);
    *unit_w = w > 0 ? (w / 26 + 1) / 2 : 6;
    *unit_h = h > 0 ? h : 13;
}

void install_font(const DialogTemplate& t)
{
    // The CSS is added to the whole screen once per process, with the first template's font; later
    // calls keep that font.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // Controls keep the template's sizes: buttons and fields lose the padding
    // that would make them taller than their dialog units allow.
    gchar* css = g_strdup_printf("#tamblin-setup, #tamblin-setup * { font-family: \"%s\"; font-size: %dpt; }\n"
                                 "#tamblin-setup button, #tamblin-setup entry { min-height: 0; padding-top: 0;"
                                 " padding-bottom: 0; }",
                                 t.font_name, t.font_points);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
    g_free(css);
}

GtkWidget* build_window(const DialogTemplate& t, GtkSetupDialog* dialog)
{
    install_font(t);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // This name is what the #tamblin-setup CSS selectors match, so the styles reach only this
    // window and its children.
    gtk_widget_set_name(window, "tamblin-setup");
    gtk_window_set_title(GTK_WINDOW(window), t.caption);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);

    int unit_w, unit_h;
    dialog_base_units(window, t, &unit_w, &unit_h);
    // Integer division: with unit_w 7, 50 units across give 87 px; with unit_h 16, 14 units down
    // give 28 px.
    auto px_x = [&](int units) { return units * unit_w / 4; };
    auto px_y = [&](int units) { return units * unit_h / 8; };

    GtkWidget* fixed = gtk_fixed_new();
    gtk_widget_set_size_request(fixed, px_x(t.width), px_y(t.height));
    gtk_container_add(GTK_CONTAINER(window), fixed);

    GSList* radio_group = nullptr;
    GtkWidget* first_tab_stop = nullptr;
    for (int i = 0; i < t.control_count; i++) {
        const DialogControl& c = t.controls[i];
        GtkWidget* w = nullptr;
        switch (c.kind) {
        case ControlKind::default_button:
        case ControlKind::button:
            w = gtk_button_new_with_label(c.text);
            g_signal_connect(w, "clicked", G_CALLBACK(on_clicked), dialog);
            break;
        case ControlKind::radio:
            // No control starts a new group, so every radio button joins the one group.
            w = gtk_radio_button_new_with_label(radio_group, c.text);
            radio_group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(w));
            break;
        case ControlKind::check:
            w = gtk_check_button_new_with_label(c.text);
            break;
        case ControlKind::edit: {
            // A one-line field: its text stands at the top of the control's
            // box, which the border (if any) goes around.
            GtkWidget* entry = gtk_entry_new();
            gtk_entry_set_text(GTK_ENTRY(entry), c.text);
            gtk_editable_set_editable(GTK_EDITABLE(entry), !(c.extra_style & ES_READONLY));
            gtk_entry_set_has_frame(GTK_ENTRY(entry), FALSE);
            gtk_widget_set_valign(entry, GTK_ALIGN_START);
            w = gtk_frame_new(nullptr);
            // WS_BORDER shows as the frame's sunken shadow; without it the frame draws nothing.
            gtk_frame_set_shadow_type(GTK_FRAME(w), (c.extra_style & WS_BORDER) ? GTK_SHADOW_IN : GTK_SHADOW_NONE);
            gtk_container_add(GTK_CONTAINER(w), entry);
            g_object_set_data(G_OBJECT(entry), "control-id", GINT_TO_POINTER(c.id));
            break;
        }
        }
        g_object_set_data(G_OBJECT(w), "control-id", GINT_TO_POINTER(c.id));
        // For a field, the keyboard list and items get the entry, while the fixed holds the frame.
        GtkWidget* focusable = GTK_IS_FRAME(w) ? gtk_bin_get_child(GTK_BIN(w)) : w;
        dialog->keyboard_order.push_back({focusable, (c.extra_style & WS_TABSTOP) != 0});
        if (c.kind == ControlKind::radio)
            dialog->radios.push_back(w);
        gtk_widget_set_size_request(w, px_x(c.width), px_y(c.height));
        gtk_fixed_put(GTK_FIXED(fixed), w, px_x(c.x), px_y(c.y));
        // Marks the default button to GTK, though Enter itself is handled in on_key.
        if (c.kind == ControlKind::default_button) {
            gtk_widget_set_can_default(w, TRUE);
            gtk_window_set_default(GTK_WINDOW(window), w);
        }
        // The first control with WS_TABSTOP, focused when WM_INITDIALOG returns nonzero.
        if ((c.extra_style & WS_TABSTOP) && !first_tab_stop)
            first_tab_stop = focusable;
        dialog->items[c.id] = focusable;
    }
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), dialog);
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key), dialog);
    g_object_set_data(G_OBJECT(window), "first-tab-stop", first_tab_stop);
    return window;
}

}  // namespace

#ifdef TAMBLIN_TEST_SWITCHES
void set_setup_dialog_shown_hook(void (*hook)(GtkWidget*, void*), void* data)
{
    shown_hook = hook;
    shown_hook_data = data;
}

// Searches the fixed's direct children by control-id, so for a field it returns the frame, not the
// entry. The last match wins, and a missing id gives null.
GtkWidget* setup_dialog_control(GtkWidget* window, int id)
{
    GtkWidget* fixed = gtk_bin_get_child(GTK_BIN(window));
    GList* children = gtk_container_get_children(GTK_CONTAINER(fixed));
    GtkWidget* found = nullptr;
    for (GList* l = children; l; l = l->next) {
        if (GPOINTER_TO_INT(g_object_get_data(G_OBJECT(l->data), "control-id")) == id)
            found = GTK_WIDGET(l->data);
    }
    g_list_free(children);
    return found;
}
#endif

intptr_t show_setup_dialog()
{
    if (!gtk_init_check(nullptr, nullptr))
        return -1;
    GtkSetupDialog dialog;
    dialog.window = build_window(setup_dialog_template, &dialog);
    // A nonzero return sends the focus to the first tab stop; on zero the focus is left as it
    // stands.
    if (setup_dialog_proc(dialog, WM_INITDIALOG, 0, 0)) {
        auto* first = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog.window), "first-tab-stop"));
        if (first)
            gtk_widget_grab_focus(first);
    }
    gtk_widget_show_all(dialog.window);
    gtk_window_present(GTK_WINDOW(dialog.window));
    if (shown_hook)
        shown_hook(dialog.window, shown_hook_data);
    // Turns one GTK iteration at a time until end_dialog runs, while the stack-held dialog that
    // every handler points to is still alive.
    while (!dialog.ended)
        gtk_main_iteration();
    gtk_widget_destroy(dialog.window);
    // Draining after destroy lets the window leave the screen before returning; send_command
    // ignores any command that still arrives.
    while (gtk_events_pending())
        gtk_main_iteration();
    return dialog.result;
}
