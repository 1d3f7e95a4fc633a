/*
 * Writes the trace file behind one mutex, since frame and sync lines come from different threads.
 * Writes made while no file is open are dropped. Times go out as signed milliseconds from the
 * origin, so a tick count just before it comes out negative.
 */
#include "trace.h"

#include <cstdio>
#include <mutex>

#include "file_names.h"

namespace {
std::mutex lock;
FILE* file = nullptr;
uint32_t origin = 0;
}  // namespace

bool trace_open(const char* path)
{
    std::lock_guard<std::mutex> guard(lock);
    // Binary: the same bytes, line ends too, on every system.
    file = open_file(path, "wb");
    if (!file)
        return false;
    // The column names follow the order of the fields that trace_frame writes.
    std::fputs("# kind\tframe|ms\tms|instrument\tposition\tdelta", file);
    for (const char* name : show_state_traced_names)
        std::fprintf(file, "\t%s", name);
    std::fputc('\n', file);
    return true;
}

bool trace_active()
{
    std::lock_guard<std::mutex> guard(lock);
    return file != nullptr;
}

void trace_set_origin(uint32_t ticks)
{
    std::lock_guard<std::mutex> guard(lock);
    origin = ticks;
}

void trace_frame(uint32_t index, uint32_t mark_ticks, uint32_t position, int32_t delta,
                 const double state[show_state_traced_count])
{
    std::lock_guard<std::mutex> guard(lock);
    if (!file)
        return;
    // The unsigned difference is read as signed: a mark 5 ms before the origin writes -5, not
    // about four billion.
    std::fprintf(file, "frame\t%u\t%d\t%u\t%d", index, static_cast<int32_t>(mark_ticks - origin), position, delta);
    for (size_t i = 0; i < show_state_traced_count; i++)
        std::fprintf(file, "\t%.9g", state[i]);
    std::fputc('\n', file);
}

void trace_sync(uint32_t ticks, uint32_t instrument)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!file)
        return;
    std::fprintf(file, "sync\t%d\t%u\n", static_cast<int32_t>(ticks - origin), instrument);
}

void trace_close()
{
    std::lock_guard<std::mutex> guard(lock);
    if (file)
        std::fclose(file);
    file = nullptr;
}
