// The live backend. The module is rendered ahead on a render thread; it is
// heard either through an SDL2 audio device, which pulls the rendered frames
// from a ring, or through a silent clock that runs in real time. A dispatch
// thread publishes each row and runs its syncs once the row is heard, so no
// sync ever runs inside the audio callback, and none runs while this layer
// holds a lock of its own: a handler that waits for the show cannot stall
// the sound.
//
// Threads and what they share:
//   main      the BASS_* calls; starts and joins the two threads below, so
//             the module, the handle and the device never change under them
//   render    the module; writes the ring (device) and the pending events
//   dispatch  the pending events and the published position
//   SDL       the audio callback: reads the ring, records where it stands
// The ring and the callback's clock are lock-free counters; the pending
// events sit behind event_lock, taken only to move events in and out.
//
// An output device can go away during the show (headphones unplugged, the
// sound server restarted): SDL then stops calling back, and what is heard
// would stand still, with the syncs and the show's end. The main thread
// notices it on its next position read, starts the silent clock where the
// device left off and closes the device; while it is gone, it tries now and
// then to open it again and, once that works, goes back to it. The render
// thread takes mode_lock for each chunk, so a chunk always goes where the
// current mode wants it.
//
// A device opened again may take its first buffer at once and then nothing
// for a second or two while the sound server gets going. Going by the device
// from its first buffer would hold the position still all that time, while
// the silent clock had been moving on: the device is fed silence and the
// clock goes on until the device takes sound steadily, and only then does it
// take the music, from where the clock stands.
#include "music_backend.h"
#include "music_module.h"
#include "music_live.h"
#include "music_player.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// The render thread stays at most this far ahead of what is heard. The ring
// holds a whole number of rendering chunks, so a chunk never wraps around it.
constexpr uint64_t ring_frames = 32 * music_scan_frames;
constexpr uint64_t silent_lookahead = 16 * music_scan_frames;
constexpr uint16_t device_buffer_request = 1024;

bool sdl_audio_up = false;
bool output_on = false;  // between BASS_Init/BASS_Start and BASS_Stop
int32_t rate = static_cast<int32_t>(music_sample_rate);
SDL_AudioDeviceID device = 0;  // 0: silent, heard through the clock
int64_t device_buffer = 0;     // frames the device asks for at a time
int device_number = 0;         // the device BASS_Init opened
// What the render and dispatch threads go by: the device (true) or the silent
// clock. Changed by the main thread only, under mode_lock.
std::atomic<bool> through_device{false};
std::mutex mode_lock;
// The device went away during the show; it is tried again at `next_reopen`.
bool device_lost = false;
Clock::time_point next_reopen;
constexpr auto reopen_interval = std::chrono::seconds(1);
bool test_device_gone = false;  // music_live_test_unplug(), in the tests' build only
// A device opened again that has not taken sound steadily yet (set by the
// main thread while the device is paused, cleared with it locked or closed),
// and since when its callbacks have come close together. The device takes
// the music even without that after warm_up_limit.
std::atomic<bool> device_warming{false};
std::atomic<int64_t> warm_run_since{0};
Clock::time_point warm_up_began;
constexpr auto warm_up_limit = std::chrono::seconds(3);

// Ring: frames [ring_read, ring_written) are rendered and not yet handed to
// the device; frame n lives at n % ring_frames.
int16_t ring[2 * ring_frames];
std::atomic<uint64_t> ring_written{0};
std::atomic<uint64_t> ring_read{0};
// Where the ring stood when the last callback began, and when (steady-clock
// nanoseconds; 0: no callback yet).
std::atomic<uint64_t> callback_read{0};
std::atomic<int64_t> callback_time{0};

// The silent clock: frames heard = base, plus the time since `since` while
// it runs (between BASS_MusicPlay or BASS_Start and BASS_Stop).
std::mutex clock_lock;
bool clock_running = false;
uint64_t clock_base = 0;
Clock::time_point clock_since;

std::mutex event_lock;
std::deque<MusicEvent> pending;

std::atomic<bool> quit{false};
std::thread render_thread;
std::thread dispatch_thread;
// Set on the render and dispatch threads. A sync handler may read the
// position on the dispatch thread, and the device is the main thread's alone.
thread_local bool on_layer_thread = false;

int64_t now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void audio_callback(void*, Uint8* stream, int len)
{
    uint64_t frames = static_cast<uint64_t>(len) / 4;
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    if (device_warming.load(std::memory_order_acquire)) {
        // A run of callbacks no further apart than a few buffers is the
        // device taking sound at its real pace; a longer gap starts over.
        int64_t now = now_ns();
        int64_t last = callback_time.load(std::memory_order_relaxed);
        if (last == 0 || now - last > 4 * device_buffer * 1000000000 / rate)
            warm_run_since.store(now, std::memory_order_relaxed);
        callback_time.store(now, std::memory_order_release);
        std::memset(out, 0, frames * 4);
        return;
    }
    uint64_t read = ring_read.load(std::memory_order_relaxed);
    uint64_t written = ring_written.load(std::memory_order_acquire);
    callback_read.store(read, std::memory_order_relaxed);
    callback_time.store(now_ns(), std::memory_order_release);

    uint64_t n = std::min(written - read, frames);
    uint64_t at = read % ring_frames;
    uint64_t first = std::min(n, ring_frames - at);
    std::memcpy(out, ring + 2 * at, first * 4);
    std::memcpy(out + 2 * first, ring, (n - first) * 4);
    // Running dry (a stall of the render thread) plays silence; the heard
    // position waits for the frames that were not there.
    std::memset(out + 2 * n, 0, (frames - n) * 4);
    ring_read.store(read + n, std::memory_order_release);
}

// Frames of the module heard so far. With a device: the frames handed to it
// before the last callback, less the one buffer it was still playing, plus
// the time since, never beyond what was handed over.
int64_t heard_frames()
{
    if (through_device.load(std::memory_order_acquire)) {
        int64_t t = callback_time.load(std::memory_order_acquire);
        int64_t read = static_cast<int64_t>(callback_read.load(std::memory_order_relaxed));
        if (t == 0)
            return 0;
        int64_t since = (now_ns() - t) / 1000 * rate / 1000000;
        return std::max<int64_t>(0, read - device_buffer + std::clamp<int64_t>(since, 0, device_buffer));
    }
    std::lock_guard<std::mutex> guard(clock_lock);
    if (!clock_running)
        return static_cast<int64_t>(clock_base);
    // In microseconds, so that the product stays far from overflowing for
    // as long as any show can run.
    auto since = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - clock_since).count();
    return static_cast<int64_t>(clock_base) + since * rate / 1000000;
}

void set_clock(bool run)
{
    int64_t heard = through_device ? 0 : heard_frames();
    std::lock_guard<std::mutex> guard(clock_lock);
    if (run == clock_running)
        return;
    clock_base = static_cast<uint64_t>(heard);
    clock_since = Clock::now();
    clock_running = run;
}

void render_loop()
{
    on_layer_thread = true;
    std::vector<MusicEvent> fresh;
    MusicModule* const module = music_loaded_module();
    while (!quit.load(std::memory_order_acquire)) {
        std::unique_lock<std::mutex> mode(mode_lock);
        bool heard_through_device = through_device.load(std::memory_order_relaxed);
        uint64_t done = music_module_frames(module);
        uint64_t limit = heard_through_device ? ring_read.load(std::memory_order_acquire) + ring_frames
                                              : static_cast<uint64_t>(heard_frames()) + silent_lookahead;
        if (done + music_scan_frames > limit) {
            mode.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        int16_t* out = heard_through_device ? ring + 2 * (done % ring_frames) : nullptr;
        fresh.clear();
        music_module_render(module, out, music_scan_frames, &fresh);
        // Also counted while silent: a device that comes back starts here.
        ring_written.store(done + music_scan_frames, std::memory_order_release);
        mode.unlock();
        if (!fresh.empty()) {
            std::lock_guard<std::mutex> guard(event_lock);
            pending.insert(pending.end(), fresh.begin(), fresh.end());
        }
    }
}

void dispatch_loop()
{
    on_layer_thread = true;
    std::vector<MusicEvent> due;
    const HMUSIC h = music_loaded_handle();
    while (!quit.load(std::memory_order_acquire)) {
        int64_t heard = heard_frames();
        int64_t next = -1;
        {
            std::lock_guard<std::mutex> guard(event_lock);
            while (!pending.empty() && static_cast<int64_t>(pending.front().sample) < heard) {
                due.push_back(pending.front());
                pending.pop_front();
            }
            if (!pending.empty())
                next = static_cast<int64_t>(pending.front().sample);
        }
        // A row is published before its notes, so a handler that reads the
        // position sees the row of its note.
        for (const MusicEvent& e : due) {
            if (e.instrument == 0)
                music_publish_position(e.position);
            else
                music_note_started(h, e.instrument, e.note);
        }
        due.clear();
        // Wake when the next row is due, and often enough to notice the
        // device's clock moving on or a request to quit.
        int64_t wait_us = 2000;
        if (next >= 0)
            wait_us = std::clamp<int64_t>((next + 1 - heard) * 1000000 / rate, 200, 2000);
        std::this_thread::sleep_for(std::chrono::microseconds(wait_us));
    }
}

void stop_threads()
{
    if (!render_thread.joinable())
        return;
    quit.store(true, std::memory_order_release);
    render_thread.join();
    dispatch_thread.join();
    quit.store(false, std::memory_order_relaxed);
}

// Forgets everything rendered from the module; the threads are down.
void forget_rendered()
{
    pending.clear();
    if (device)
        SDL_LockAudioDevice(device);
    ring_written = 0;
    ring_read = 0;
    callback_read = 0;
    callback_time = 0;
    if (device)
        SDL_UnlockAudioDevice(device);
    std::lock_guard<std::mutex> guard(clock_lock);
    clock_running = false;
    clock_base = 0;
}

// Sound libraries that SDL loads (ALSA above all) describe a missing device
// in lines of their own on standard error, also from SDL's device-watching
// thread until the sound subsystem is shut down again; the layer says it
// once, itself. Nothing else runs while the device is being opened, so
// standard error can be pointed at /dev/null for that moment. Windows' sound
// systems report through SDL's error text alone: nothing to hide there.
#ifdef _WIN32
struct QuietStandardError {
    QuietStandardError() {}
};
#else
struct QuietStandardError {
    int saved = -1;
    QuietStandardError()
    {
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0)
            return;
        std::fflush(stderr);
        saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
        if (saved >= 0 && dup2(null, 2) < 0) {
            close(saved);
            saved = -1;
        }
        close(null);
    }
    ~QuietStandardError()
    {
        if (saved < 0)
            return;
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
    }
};
#endif

// Opens the output device `number` (-1: the default); false with the reason
// in SDL's error text when there is none to open.
bool open_device(int number)
{
    if (!sdl_audio_up) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        sdl_audio_up = true;
    }
    const char* name = nullptr;
    if (number >= 1) {
        name = SDL_GetAudioDeviceName(number - 1, 0);
        if (!name)
            return false;
    }
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = device_buffer_request;
    want.callback = audio_callback;
    // No changes allowed: SDL converts to whatever the hardware wants, so the
    // ring always holds 16-bit stereo at `rate`.
    device = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
    if (device == 0)
        return false;
    device_buffer = have.samples;
    through_device = true;
    return true;
}

void close_device()
{
    through_device = false;
    device_warming = false;
    if (device) {
        SDL_CloseAudioDevice(device);
        device = 0;
    }
    if (sdl_audio_up) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdl_audio_up = false;
    }
}

bool device_gone()
{
    return test_device_gone || SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_STOPPED;
}

// Main thread, while playing: the device stopped taking sound. The silent
// clock takes over from the last frame heard.
void go_silent()
{
    {
        std::lock_guard<std::mutex> mode(mode_lock);
        int64_t heard = heard_frames();
        {
            std::lock_guard<std::mutex> guard(clock_lock);
            clock_base = static_cast<uint64_t>(heard);
            clock_since = Clock::now();
            clock_running = output_on;
        }
        through_device = false;
    }
    SDL_CloseAudioDevice(device);
    device = 0;
    device_warming = false;
    device_lost = true;
    next_reopen = Clock::now() + reopen_interval;
    std::fprintf(stderr, "tamblin: the sound output went away; the music goes on silently\n");
    std::fflush(stderr);
}

// Main thread, while the device is gone: opens it again when it is back and
// hands it the music from where the silent clock stands.
void try_reopen()
{
    next_reopen = Clock::now() + reopen_interval;
    if (test_device_gone)
        return;
    {
        QuietStandardError quiet;
        device = 0;
        open_device(device_number);
    }
    if (!device)
        return;
    // open_device set it; the silent clock goes on until the device takes
    // sound steadily. The device is still paused: no callback runs yet.
    through_device = false;
    callback_time = 0;
    warm_run_since = 0;
    device_warming = true;
    warm_up_began = Clock::now();
    device_lost = false;
    if (output_on)
        SDL_PauseAudioDevice(device, 0);
}

// Main thread: whether the device opened again takes sound steadily, that is,
// it has called back for a few buffers' time without a long gap, the last
// time a moment ago.
bool device_taking_sound()
{
    int64_t buffers = device_buffer * 1000000000 / rate;
    int64_t since = warm_run_since.load(std::memory_order_relaxed);
    int64_t last = callback_time.load(std::memory_order_acquire);
    if (last == 0)
        return false;
    if (Clock::now() - warm_up_began >= warm_up_limit)
        return true;
    return since != 0 && last - since >= 4 * buffers && now_ns() - last <= 4 * buffers;
}

// Main thread: the device opened again takes the music over from the silent
// clock.
void take_device()
{
    std::lock_guard<std::mutex> mode(mode_lock);
    SDL_LockAudioDevice(device);
    // The ring starts empty at the first frame not yet rendered, a little
    // ahead of the silent clock; what the clock had heard up to then is
    // taken as played.
    uint64_t done = ring_written.load(std::memory_order_acquire);
    ring_read = done;
    callback_read = done + uint64_t(device_buffer);
    callback_time = now_ns();
    through_device = true;
    device_warming = false;
    SDL_UnlockAudioDevice(device);
    std::lock_guard<std::mutex> guard(clock_lock);
    clock_running = false;
}

// Called on every position read, which the show makes once a frame.
void watch_device()
{
    if (on_layer_thread || !music_playing())
        return;
    if (device && output_on && device_gone())
        go_silent();
    else if (device && output_on && device_warming && device_taking_sound())
        take_device();
    else if (!device && device_lost && Clock::now() >= next_reopen)
        try_reopen();
}

int32_t live_open(int number, DWORD freq)
{
    rate = freq >= 8000 && freq <= 192000 ? static_cast<int32_t>(freq) : static_cast<int32_t>(music_sample_rate);
    if (number != BASS_DEVICE_NOSOUND && number != 0) {
        bool opened;
        std::string why;
        {
            QuietStandardError quiet;
            opened = open_device(number);
            if (!opened) {
                why = SDL_GetError();
                close_device();
            }
        }
        if (!opened) {
            if (number != BASS_DEVICE_DEFAULT)
                return 0;  // a device asked for by number that is not there
            std::fprintf(stderr, "tamblin: no sound output could be opened (%s); the music plays silently\n",
                         why.c_str());
        }
    }
    device_number = number;
    device_lost = false;
    output_on = true;
    if (device)
        SDL_PauseAudioDevice(device, 0);
    return rate;
}

void live_output(bool on)
{
    output_on = on;
    if (device)
        SDL_PauseAudioDevice(device, on ? 0 : 1);
    if (device_warming)
        warm_up_began = Clock::now();
    if ((!device || device_warming) && (!on || music_playing()))
        set_clock(on);
}

void live_play()
{
    if ((!device || device_warming) && output_on)
        set_clock(true);
    render_thread = std::thread(render_loop);
    dispatch_thread = std::thread(dispatch_loop);
}

void live_let_go()
{
    stop_threads();
    forget_rendered();
}

void live_close()
{
    close_device();
    device_lost = false;
    test_device_gone = false;
    output_on = false;
}

const MusicBackend backend = {
    "live", live_open, live_output, live_play, live_let_go, watch_device, live_close, nullptr,
};

}  // namespace

const MusicBackend* music_live_backend()
{
    return &backend;
}

#ifdef TAMBLIN_TEST_SWITCHES
void music_live_test_unplug(bool gone)
{
    test_device_gone = gone;
    // A device that is gone takes no more sound.
    if (gone && device)
        SDL_PauseAudioDevice(device, 1);
}

bool music_live_heard_through_device()
{
    return through_device.load();
}
#endif
