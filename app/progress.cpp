/*
 * Keeps the state of one progress line between progress_start and progress_finish and redraws it
 * in place with a carriage return at most every 100 ms. progress_frame only records frames and
 * position until that interval has passed. progress_finish forces a last draw and the newline.
 * When standard error is not a terminal at start, every call but progress_note does nothing.
 */
#include "progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

bool shown = false;
// Never zero, so the fraction done never divides by zero.
uint32_t end_position = 1;
uint32_t last_frames = 0, last_position = 0;
Clock::time_point started, last_drawn;

void format_time(char* out, size_t size, double seconds)
{
    long s = long(seconds + 0.5);
    std::snprintf(out, size, "%ld:%02ld", s / 60, s % 60);
}

void draw(Clock::time_point now)
{
    double elapsed = std::chrono::duration<double>(now - started).count();
    // Clamped so the bar never goes past full.
    uint32_t position = last_position < end_position ? last_position : end_position;
    double done = double(position) / double(end_position);
    constexpr int width = 20;
    char bar[width + 1];
    int filled = int(done * width);
    for (int i = 0; i < width; i++)
        bar[i] = i < filled ? '#' : '.';
    bar[width] = '\0';
    char spent[32], left[32] = "?";
    format_time(spent, sizeof spent, elapsed);
    if (done > 0)
        format_time(left, sizeof left, elapsed * (1 - done) / done);
    std::fprintf(stderr, "\r[%s] order %2u row %2u  frame %5u  %s elapsed, %s left ", bar, last_position / 64,
                 last_position % 64, last_frames, spent, left);
    std::fflush(stderr);
    last_drawn = now;
}

}  // namespace

void progress_start(uint32_t end)
{
    shown = isatty(STDERR_FILENO) == 1;
    end_position = end ? end : 1;
    last_frames = last_position = 0;
    started = last_drawn = Clock::now();
}

void progress_frame(uint32_t frames, uint32_t position)
{
    if (!shown)
        return;
    last_frames = frames;
    last_position = position;
    auto now = Clock::now();
    if (now - last_drawn >= std::chrono::milliseconds(100))
        draw(now);
}

void progress_finish()
{
    if (!shown)
        return;
    draw(Clock::now());
    std::fputc('\n', stderr);
    shown = false;
}

void progress_note(const char* text)
{
    if (isatty(STDERR_FILENO) == 1)
        std::fprintf(stderr, "%s\n", text);
}
