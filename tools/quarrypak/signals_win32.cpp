// signals.h on Windows: Ctrl-C, Ctrl-Break and closing the console (also
// logging off and shutting down) run the console's control handler on a
// thread of its own. It removes the temporary file and the partial
// archives and ends the tool with the status Windows gives a program ended
// by Ctrl-C, STATUS_CONTROL_C_EXIT (so never 0). It ends it at once: an
// orderly exit would run the C library's exit work while the main thread
// may hold its locks.
#ifdef _WIN32
#include <windows.h>

#include <mutex>
#include <string>

#include "pack.h"
#include "signals.h"
#include "tool_os.h"

namespace {

// Held by the main thread for a step the handler must not cut in two, and
// by the handler while it removes the file.
std::mutex temp_lock;
std::wstring temp_path;  // empty: no file to remove

BOOL WINAPI remove_temp_and_end(DWORD)
{
    std::lock_guard<std::mutex> hold(temp_lock);
    if (!temp_path.empty())
        DeleteFileW(temp_path.c_str());
    temp_path.clear();
    pack_remove_partial_archives();
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

}  // namespace

void set_up_signals()
{
    SetConsoleCtrlHandler(remove_temp_and_end, TRUE);
}

void hold_signals()
{
    temp_lock.lock();
}

void release_signals()
{
    temp_lock.unlock();
}

// Called with the lock held (from temp_create) or on its own.
void remember_temp_file(Folder dir, const char* name)
{
    temp_path = wide_in(dir, name);
}

void forget_temp_file()
{
    std::lock_guard<std::mutex> hold(temp_lock);
    temp_path.clear();
}
#endif
