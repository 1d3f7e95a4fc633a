#ifndef _WIN32
#include "signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

#include "pack.h"

namespace {

// Read by the handler: the name is only looked at while `armed` is set, and
// it is set only once the name is complete.
volatile sig_atomic_t armed = 0;
int temp_dir = AT_FDCWD;
char temp_name[4200];

void remove_temp_and_die(int signal_number)
{
    if (armed)
        unlinkat(temp_dir, temp_name, 0);
    pack_remove_partial_archives();
    // The signal is blocked while its handler runs: raised again with the
    // default action, it ends the tool as soon as the handler returns.
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

sigset_t ending_signals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&set, s);
    return set;
}

}  // namespace

void set_up_signals()
{
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old;
        // A signal ignored by whoever started the tool (nohup, a background
        // job) stays ignored.
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = remove_temp_and_die;
        action.sa_mask = ending_signals();
        action.sa_flags = SA_RESTART;
        sigaction(s, &action, nullptr);
    }
    signal(SIGXFSZ, SIG_IGN);
}

void hold_signals()
{
    sigset_t set = ending_signals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

void release_signals()
{
    sigset_t set = ending_signals();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void remember_temp_file(Folder dir, const char* name)
{
    armed = 0;
    size_t length = std::strlen(name);
    if (length >= sizeof temp_name)
        return;
    std::memcpy(temp_name, name, length + 1);
    temp_dir = dir;
    armed = 1;
}

void forget_temp_file()
{
    armed = 0;
}
#endif
