/*
 * Runs the real GTK setup dialog on a private X server and drives it with xdotool, each run in a
 * forked child so GTK starts afresh. on_shown comes in through the dialog's shown hook, logs every
 * focus change and schedules drive_dialog. drive_dialog measures the read-only field, then spawns
 * a shell script of keys and clicks or closes the window itself. The child fills the global
 * Outcome with the settings apply_dialog_result left and writes the struct down a pipe, and the
 * parent waits up to 30 seconds for it. Tests skip when xdotool or the server is missing.
 */
#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dialog_gtk.h"
#include "dialog_proc.h"
#include "dialog_template.h"
#include "message_box.h"
#include "settings.h"
#include "xvfb.h"

namespace {

// Each value picks one script in drive_dialog and reaches the child as a pointer-sized integer.
enum class Action { enter, escape, cancel_button, close_box, windowed_without_music, keyboard };

struct Outcome {
    // Values the dialog never reports, so an outcome that never arrived fails the checks.
    intptr_t result = -99;
    int32_t fullscreen = -1, in_640 = -1, use_16bit = -1, device = 0;
    bool go = false;
    // The controls that took the focus, in order, once the window was shown.
    int focus_log[32] = {};
    // Entries used in focus_log; log_focus stops at 32 and drops any later changes.
    int focus_count = 0;
    // The field: its text's line, from the top of the control's box, in pixels.
    int field_top = -1, field_line_height = -1, field_box_height = -1;
    bool field_read_only_with_text = false;
};

// Global because the GTK callbacks get no pointer to it. Only the child writes it, and its bytes
// go to the parent as they are, so it holds no pointers.
Outcome seen;  // filled in the dialog's process while it runs

void log_focus(GtkWindow*, GtkWidget* widget, gpointer)
{
    // A null widget means the focus left every control and is not logged; a widget without
    // control-id data logs 0.
    if (widget && seen.focus_count < 32)
        seen.focus_log[seen.focus_count++] = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "control-id"));
}

void measure_field(GtkWidget* window)
{
    GtkWidget* box = setup_dialog_control(window, ID_BLANK_FIELD);
    // The control may be a container with the entry inside it, so this descends one level. Without
    // an entry the field values stay -1, and the layout test then fails.
    GtkWidget* field = box && GTK_IS_BIN(box) ? gtk_bin_get_child(GTK_BIN(box)) : box;
    if (!field || !GTK_IS_ENTRY(field))
        return;
    int x = 0, y = 0;
    // The entry's origin within its box; the layout test wants it within 3 pixels of the top.
    gtk_widget_translate_coordinates(field, box, 0, 0, &x, &y);
    seen.field_top = y;
    seen.field_line_height = gtk_widget_get_allocated_height(field);
    seen.field_box_height = gtk_widget_get_allocated_height(box);
    // True only when the entry cannot be edited and shows exactly this text.
    seen.field_read_only_with_text = !gtk_editable_get_editable(GTK_EDITABLE(field)) &&
                                     std::string(gtk_entry_get_text(GTK_ENTRY(field))) ==
                                         "this space was intentionally left blank";
}

// Where the middle of a control lies in its window, for xdotool.
std::string middle_of(GtkWidget* window, int id)
{
    GtkWidget* control = setup_dialog_control(window, id);
    GtkAllocation a;
    gtk_widget_get_allocation(control, &a);
    int x = 0, y = 0;
    // The centre is translated into window coordinates, as mousemove --window expects. A control
    // at 10,20 sized 80 by 30 gives "50 35".
    gtk_widget_translate_coordinates(control, window, a.width / 2, a.height / 2, &x, &y);
    return std::to_string(x) + " " + std::to_string(y);
}

gboolean drive_dialog(gpointer data)
{
    // A timeout callback gets one pointer, so the holder object from on_shown carries both the
    // window and the action.
    auto* window = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(data), "window"));
    Action action = static_cast<Action>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(data), "action")));
    // The X window id lets xdotool focus this window and click relative to it.
    std::string xid = std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(window)));
    std::string focus = "xdotool windowfocus --sync " + xid;
    std::string click = "xdotool mousemove --sync --window " + xid + " ";
    std::string script;
    // Measured before any input, while the dialog still shows its first layout.
    measure_field(window);
    switch (action) {
    case Action::enter:
        script = focus + " && xdotool key Return";
        break;
    case Action::escape:
        script = focus + " && xdotool key Escape";
        break;
    case Action::cancel_button:
        script = click + middle_of(window, IDCANCEL) + " click 1";
        break;
    case Action::close_box:
        // What the window manager does when the close box is clicked.
        gtk_window_close(GTK_WINDOW(window));
        // Closing needs no script; returning G_SOURCE_REMOVE ends the timeout, as every branch
        // does.
        return G_SOURCE_REMOVE;
    case Action::windowed_without_music:
        // Clicks on the windowed mode and on the music box come before Return, so the confirmed
        // result has fullscreen 0 and device -2.
        script = click + middle_of(window, ID_MODE_WINDOWED) + " click 1 && " + click + middle_of(window, ID_MUSIC) +
                 " click 1 && sleep 0.2 && " + focus + " && xdotool key Return";
        break;
    case Action::keyboard:
        // Keys are sent 60 ms apart; KeyboardFollowsTheTemplate lists the focus order they must
        // produce.
        script = focus + " && xdotool key --delay 60 Tab Tab Tab Tab Tab Tab shift+Tab Down Down Down Up Down"
                         " Tab shift+Tab shift+Tab Return";
        break;
    }
    const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
    // Spawned asynchronously, so the GTK main loop keeps running and handles the keys; sh is
    // looked up on PATH.
    g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                  nullptr);
    return G_SOURCE_REMOVE;
}

void on_shown(GtkWidget* window, void* data)
{
    GObject* holder = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    g_object_set_data(holder, "window", window);
    g_object_set_data(holder, "action", data);
    // Connected before the timer fires, so the log covers every focus change the script makes.
    g_signal_connect(window, "set-focus", G_CALLBACK(log_focus), nullptr);
    // The 400 ms delay puts a pause between the window being shown and the first input.
    g_timeout_add(400, drive_dialog, holder);
}

// The dialog runs in a child process of its own (GTK starts once per
// process), which reports what the dialog left behind through a pipe.
Outcome run_dialog(const std::string& display, Action action)
{
    int fds[2];
    // The parent reads fds[0] and the child writes fds[1].
    EXPECT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // An empty name unsets DISPLAY, as in the NoDisplay test, where the dialog cannot be
        // created.
        if (display.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", display.c_str(), 1);
        // Unset so that GTK uses the X display given here.
        unsetenv("WAYLAND_DISPLAY");
        // Installed before show_setup_dialog so that on_shown runs once the window is shown.
        set_setup_dialog_shown_hook(on_shown, GINT_TO_POINTER(int(action)));
        Outcome& o = seen;
        o.result = show_setup_dialog();
        o.go = apply_dialog_result(o.result);
        o.fullscreen = fullscreen;
        o.in_640 = window_in_640x480;
        o.use_16bit = use_16bit;
        o.device = audio_device;
        // Outcome holds only scalars and a fixed array, so its raw bytes make sense to the parent
        // in a single read.
        ssize_t written = write(fds[1], &o, sizeof o);
        // _exit leaves out atexit handlers and gtest's teardown in the child. The status is 1 if
        // the write was short.
        _exit(written == sizeof o ? 0 : 1);
    }
    close(fds[1]);
    Outcome o;
    pollfd p{fds[0], POLLIN, 0};
    // Waits at most 30 s for the report; on a timeout it records a failure and returns the default
    // Outcome.
    if (poll(&p, 1, 30000) > 0)
        EXPECT_EQ(read(fds[0], &o, sizeof o), ssize_t(sizeof o));
    else
        ADD_FAILURE() << "the dialog did not close";
    close(fds[0]);
    // Killed whether or not it is done, then reaped, so no child outlives the run even if the
    // dialog hung.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return o;
}

struct RealDialog : ::testing::Test {
    // One server is shared by the suite: started before the first test and stopped after the last.
    static Xvfb x;
    static std::string reason;
    static void SetUpTestSuite()
    {
        if (!have_program("xdotool"))
            reason = "xdotool is not installed";
        else
            xvfb_start(x, reason);
    }
    static void TearDownTestSuite() { xvfb_stop(x); }
    void SetUp() override
    {
        // A pid of 0 or less means the server never started, and reason says why.
        if (x.pid <= 0)
            GTEST_SKIP() << reason;
    }
};
Xvfb RealDialog::x;
std::string RealDialog::reason;

}  // namespace

TEST_F(RealDialog, EnterConfirmsTheDefaults)
{
    Outcome o = run_dialog(x.display(), Action::enter);
    EXPECT_EQ(o.result, 1);
    EXPECT_TRUE(o.go);
    EXPECT_EQ(o.fullscreen, 1);
    EXPECT_EQ(o.in_640, 0);
    EXPECT_EQ(o.use_16bit, 0);
    EXPECT_EQ(o.device, -1);
}

TEST_F(RealDialog, EscapeCancelAndTheCloseBoxAreNoGo)
{
    // All three end the dialog with result 0, and none of them lets the program go on.
    for (Action action : {Action::escape, Action::cancel_button, Action::close_box}) {
        Outcome o = run_dialog(x.display(), action);
        EXPECT_EQ(o.result, 0);
        EXPECT_FALSE(o.go);
    }
}

TEST_F(RealDialog, WindowedWithoutMusic)
{
    Outcome o = run_dialog(x.display(), Action::windowed_without_music);
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.fullscreen, 0);
    EXPECT_EQ(o.in_640, 0);
    EXPECT_EQ(o.use_16bit, 0);
    EXPECT_EQ(o.device, -2);
}

TEST_F(RealDialog, KeyboardFollowsTheTemplate)
{
    Outcome o = run_dialog(x.display(), Action::keyboard);
    // Tab: OK, Cancel, Ok, Cancel, the field, the music box and round again;
    // Shift-Tab back. The arrows reach the checked radio button, then step
    // through the others, checking them. Tab from a radio button goes on to
    // the next tab stop after it, and Enter on "Ok" confirms the choice.
    const std::vector<int> expected = {IDCANCEL,   ID_OK_2,   ID_CANCEL_2, ID_BLANK_FIELD,   ID_MUSIC,
                                       IDOK,       ID_MUSIC,  ID_MODE_32,  ID_MODE_16,       ID_MODE_WINDOWED,
                                       ID_MODE_16, ID_MODE_WINDOWED, ID_BLANK_FIELD, ID_CANCEL_2, ID_OK_2};
    EXPECT_EQ(std::vector<int>(o.focus_log, o.focus_log + o.focus_count), expected);
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.fullscreen, 0);
    EXPECT_EQ(o.in_640, 0);
    EXPECT_EQ(o.device, -1);
}

TEST_F(RealDialog, TheFieldIsOneReadOnlyLineAtTheTopOfItsBox)
{
    // Enter only closes the dialog; drive_dialog had already measured the field.
    Outcome o = run_dialog(x.display(), Action::enter);
    EXPECT_TRUE(o.field_read_only_with_text);
    ASSERT_GT(o.field_box_height, 0);
    EXPECT_LE(o.field_top, 3) << "the text does not stand at the top";
    // A box at least three times taller than the entry means the field is one line.
    EXPECT_LT(o.field_line_height, o.field_box_height / 3) << "the text is not one line";
}

// An error box carries the error icon, from the icon theme the desktop has.
TEST_F(RealDialog, TheMessageBoxShowsTheErrorIcon)
{
    // Run in a child so that GTK starts in a fresh process; its exit code carries the verdict.
    pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", x.display().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        if (!gtk_init_check(nullptr, nullptr))
            _exit(3);
        GtkWidget* box = build_message_box(".music not found.", "zhomba");
        std::vector<GtkWidget*> todo = {box};
        bool icon = false;
        // Depth-first walk over every widget of the box, looking for a visible image named
        // dialog-error.
        while (!todo.empty()) {
            GtkWidget* w = todo.back();
            todo.pop_back();
            if (GTK_IS_IMAGE(w) && gtk_widget_get_visible(w)) {
                const gchar* name = nullptr;
                gtk_image_get_icon_name(GTK_IMAGE(w), &name, nullptr);
                icon = icon || (name && std::string(name) == "dialog-error");
            }
            if (GTK_IS_CONTAINER(w)) {
                GList* children = gtk_container_get_children(GTK_CONTAINER(w));
                for (GList* l = children; l; l = l->next)
                    todo.push_back(GTK_WIDGET(l->data));
                // The list is a new one for the caller to free; the widgets in it are not.
                g_list_free(children);
            }
        }
        bool themed = gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), "dialog-error");
        bool titled = std::string(gtk_window_get_title(GTK_WINDOW(box))) == "zhomba";
        // Checked in order, with the missing icon first, then the theme, then the title; 3 is kept
        // for GTK failing to start.
        _exit(!icon ? 1 : !themed ? 2 : !titled ? 4 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error icon, 2: the icon theme lacks it, 3: no GTK, 4: wrong title";
}

TEST(NoDisplay, TheDialogCannotBeCreatedAndTheInitialValuesHold)
{
    // With no display the dialog reports -1, and apply_dialog_result still says go, with the
    // initial values.
    Outcome o = run_dialog("", Action::enter);
    EXPECT_EQ(o.result, -1);
    EXPECT_TRUE(o.go);
    EXPECT_EQ(o.fullscreen, 1);
    EXPECT_EQ(o.device, -1);
}
