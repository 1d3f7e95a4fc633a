#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "dialog_gtk.h"
#include "dialog_proc.h"
#include "dialog_template.h"
#include "settings.h"
#include "xvfb.h"

namespace {

enum class Action { enter, escape, cancel_button, close_box, windowed_without_music };

struct Outcome {
    intptr_t result = -99;
    int32_t fullscreen = -1, in_640 = -1, use_16bit = -1, device = 0;
    bool go = false;
};

// Where the middle of a control lies in its window, for xdotool.
std::string middle_of(GtkWidget* window, int id)
{
    GtkWidget* control = setup_dialog_control(window, id);
    GtkAllocation a;
    gtk_widget_get_allocation(control, &a);
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(control, window, a.width / 2, a.height / 2, &x, &y);
    return std::to_string(x) + " " + std::to_string(y);
}

gboolean drive_dialog(gpointer data)
{
    auto* window = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(data), "window"));
    Action action = static_cast<Action>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(data), "action")));
    std::string xid = std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(window)));
    std::string focus = "xdotool windowfocus --sync " + xid;
    std::string click = "xdotool mousemove --sync --window " + xid + " ";
    std::string script;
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
        return G_SOURCE_REMOVE;
    case Action::windowed_without_music:
        script = click + middle_of(window, ID_MODE_WINDOWED) + " click 1 && " + click + middle_of(window, ID_MUSIC) +
                 " click 1 && sleep 0.2 && " + focus + " && xdotool key Return";
        break;
    }
    const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
    g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                  nullptr);
    return G_SOURCE_REMOVE;
}

void on_shown(GtkWidget* window, void* data)
{
    GObject* holder = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    g_object_set_data(holder, "window", window);
    g_object_set_data(holder, "action", data);
    g_timeout_add(400, drive_dialog, holder);
}

// The dialog runs in a child process of its own (GTK starts once per
// process), which reports what the dialog left behind through a pipe.
Outcome run_dialog(const std::string& display, Action action)
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (display.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", display.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        set_setup_dialog_shown_hook(on_shown, GINT_TO_POINTER(int(action)));
        Outcome o;
        o.result = show_setup_dialog();
        o.go = apply_dialog_result(o.result);
        o.fullscreen = fullscreen;
        o.in_640 = window_in_640x480;
        o.use_16bit = use_16bit;
        o.device = audio_device;
        ssize_t written = write(fds[1], &o, sizeof o);
        _exit(written == sizeof o ? 0 : 1);
    }
    close(fds[1]);
    Outcome o;
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 30000) > 0)
        EXPECT_EQ(read(fds[0], &o, sizeof o), ssize_t(sizeof o));
    else
        ADD_FAILURE() << "the dialog did not close";
    close(fds[0]);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return o;
}

struct RealDialog : ::testing::Test {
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

TEST(NoDisplay, TheDialogCannotBeCreatedAndTheInitialValuesHold)
{
    Outcome o = run_dialog("", Action::enter);
    EXPECT_EQ(o.result, -1);
    EXPECT_TRUE(o.go);
    EXPECT_EQ(o.fullscreen, 1);
    EXPECT_EQ(o.device, -1);
}
