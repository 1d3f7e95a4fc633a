/*
 * Starts, feeds and reaps a child process on Windows. child_start joins args into one command line
 * quoted for the child's C runtime. It gives the child an anonymous pipe's read end or NUL as
 * input, NUL as output and a copy of this process's standard error, and lets it inherit exactly
 * those three handles through an attribute list. ChildProcess keeps the process handle and the
 * pipe's write handle. child_wait closes that input, waits and closes the process handle, while
 * child_stop terminates the process before waiting.
 */
#include "child_process.h"

#include <windows.h>

#include "file_names.h"

namespace {

// One argument as the C runtime of the child splits its command line again:
// quoted, with backslashes doubled only where a quote follows them.
void append_quoted(std::wstring& line, const std::wstring& arg)
{
    if (!line.empty())
        line += L' ';
    // Only a non-empty argument free of whitespace and quotes goes in bare; an empty one must
    // become "" or it would vanish from the line.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            backslashes++;
            continue;
        }
        // Backslashes count only before a quote. For the argument a\"b, the one backslash becomes
        // three before the escaped quote, giving "a\\\"b", while C:\x\y keeps its single
        // backslashes.
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::string reason_of_last_error()
{
    DWORD code = GetLastError();
    // Both not-found codes get a fixed reason instead of the system text.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
        return "it is not on the PATH";
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // With ALLOCATE_BUFFER the system allocates the text, which LocalFree releases. When
    // formatting fails, text stays null and the reason is just the number, as "error 5".
    std::string reason = text ? utf8_from_wide(text) : "error " + std::to_string(code);
    LocalFree(text);
    // Drops the line break and full stop the system text ends with, so the reason fits inside the
    // caller's sentence.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    return reason;
}

// An inheritable handle on the null device, or a copy of the handle given.
HANDLE inheritable(HANDLE original, DWORD access)
{
    HANDLE copy = nullptr;
    // The copy is made inheritable with the original's access, so access matters only for the NUL
    // fallback, which is used when original is null, invalid or cannot be copied.
    if (original && original != INVALID_HANDLE_VALUE &&
        DuplicateHandle(GetCurrentProcess(), original, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return copy;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
}

void close_handle(HANDLE& handle)
{
    if (handle && handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    // Nulling the handle makes a second call do nothing.
    handle = nullptr;
}

}  // namespace

bool child_start(const std::vector<std::string>& args, bool with_input, ChildProcess& child, std::string& error)
{
    std::wstring line;
    for (const std::string& a : args)
        append_quoted(line, wide_from_utf8(a));
    HANDLE read_end = nullptr, write_end = nullptr;
    if (with_input) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        // A large pipe lets ffmpeg read whole frames while the next one is made.
        if (!CreatePipe(&read_end, &write_end, &inherit, 1 << 20)) {
            error = "cannot make a pipe to " + args[0] + ": " + reason_of_last_error();
            return false;
        }
        SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
    }
    HANDLE input = with_input ? read_end : inheritable(nullptr, GENERIC_READ);
    HANDLE output = inheritable(nullptr, GENERIC_WRITE);
    HANDLE errors = inheritable(GetStdHandle(STD_ERROR_HANDLE), GENERIC_WRITE);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = errors;
    // The child inherits these three handles and nothing else of ours.
    HANDLE inherited[3] = {input, output, errors};
    SIZE_T list_size = 0;
    // This first call only reports the size the list needs and fails by design, so its result is
    // not checked.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
    std::vector<char> list(list_size);
    startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.data());
    bool listed = InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &list_size) &&
                  UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                            sizeof inherited, nullptr, nullptr);
    PROCESS_INFORMATION info{};
    // No console window of its own for a console program started from this
    // window program.
    BOOL started = listed && CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                            CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                            &startup.StartupInfo, &info);
    // The reason is read at once, before the cleanup calls below can change the last error.
    std::string reason = started ? "" : reason_of_last_error();
    if (listed)
        DeleteProcThreadAttributeList(startup.lpAttributeList);
    // The child holds its own copies of these handles now, or none if it never started, so this
    // process's copies go either way; when with_input is set, input is the pipe's read end.
    close_handle(input);
    close_handle(output);
    close_handle(errors);
    if (!started) {
        close_handle(write_end);
        error = "cannot start " + args[0] + ": " + reason;
        return false;
    }
    // Only the process handle is kept, for waiting.
    CloseHandle(info.hThread);
    child.process = reinterpret_cast<intptr_t>(info.hProcess);
    child.input = with_input ? reinterpret_cast<intptr_t>(write_end) : -1;
    return true;
}

bool child_write(ChildProcess& child, const void* data, size_t size)
{
    HANDLE pipe = reinterpret_cast<HANDLE>(child.input);
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // WriteFile takes a DWORD count, so a large buffer goes in pieces of at most 1 GiB: 3 GiB
        // takes three calls. A failed call or zero bytes written returns false.
        DWORD chunk = size > (1u << 30) ? (1u << 30) : DWORD(size);
        DWORD written = 0;
        if (!WriteFile(pipe, p, chunk, &written, nullptr) || written == 0)
            return false;
        p += written;
        size -= written;
    }
    return true;
}

void child_close_input(ChildProcess& child)
{
    if (child.input != -1)
        CloseHandle(reinterpret_cast<HANDLE>(child.input));
    child.input = -1;
}

bool child_wait(ChildProcess& child, std::string& error)
{
    child_close_input(child);
    if (child.process == -1) {
        error = "is not running";
        return false;
    }
    HANDLE process = reinterpret_cast<HANDLE>(child.process);
    // Cleared before waiting, so the handle is closed exactly once even when the wait fails.
    child.process = -1;
    DWORD status = 1;
    bool waited = WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &status);
    std::string reason = waited ? "" : reason_of_last_error();
    CloseHandle(process);
    if (!waited) {
        error = "could not be waited for: " + reason;
        return false;
    }
    // Windows has no signal case: any nonzero code reads as a failed status, including the 1 that
    // child_stop's TerminateProcess sets.
    if (status != 0) {
        error = "failed with status " + std::to_string(status);
        return false;
    }
    return true;
}

void child_stop(ChildProcess& child)
{
    child_close_input(child);
    if (child.process == -1)
        return;
    // The wait that follows collects the child and closes its handle; its error text is dropped.
    TerminateProcess(reinterpret_cast<HANDLE>(child.process), 1);
    std::string ignored;
    child_wait(child, ignored);
}
