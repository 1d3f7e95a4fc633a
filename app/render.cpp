#include "render.h"

#include <cstdio>
#include <vector>

#include "composer.h"
#include "entry.h"
#include "frame_scale.h"
#include "music.h"
#include "music_player.h"
#include "platform.h"
#include "progress.h"
#include "timeline.h"
#include "trace.h"
#include "video_out.h"

namespace {

constexpr uint32_t frame_ms = 34;

uint32_t frame[video_width * video_height];

// The trace's sync times are the samples at which the notes' rows start,
// counted from the start of the rendering.
void trace_sync_proc(HSYNC, DWORD, DWORD, DWORD instrument)
{
    trace_sync(uint32_t(music_offline_event_sample() * 1000 / music_sample_rate), instrument);
}

uint32_t trace_origin()
{
    return 0;
}

void report(const std::string& message)
{
    std::fprintf(stderr, "tamblin: %s\n", message.c_str());
}

// What goes out: the frame, or its enlargement with --scale.
struct Output {
    VideoFormat format;
    int scale = 1;
    std::vector<uint32_t> scaled;  // the enlargement, when scale > 1
};

// The picture that goes out, worked out at each use so that no pointer
// into the enlargement outlives a move of the Output that owns it.
const uint32_t* output_picture(const Output& out)
{
    return out.scale > 1 ? out.scaled.data() : frame;
}

Output output_for(const Options& options)
{
    Output out;
    out.scale = options.scale;
    out.format.width = video_width * options.scale;
    out.format.height = video_height * options.scale;
    if (options.fps != 0) {
        out.format.rate_num = options.fps;
        out.format.rate_den = 1;
    }
    if (out.scale > 1)
        out.scaled.resize(size_t(out.format.width) * out.format.height);
    return out;
}

// Output frames that start before show frame k starts (at k * 34 ms): at the
// output rate num/den, frame j starts at j * den / num seconds.
uint64_t output_frames_before(uint64_t k, const VideoFormat& format)
{
    uint64_t numerator = k * frame_ms * uint64_t(format.rate_num);
    uint64_t denominator = 1000 * uint64_t(format.rate_den);
    return (numerator + denominator - 1) / denominator;
}

// Writes every snapshot that this frame reaches; false when one cannot be written.
bool take_snapshots(const Options& options, const Output& out, std::vector<bool>& taken, uint32_t position)
{
    bool ok = true;
    for (size_t i = 0; i < options.snapshots.size(); i++) {
        if (taken[i] || position < options.snapshots[i].position)
            continue;
        taken[i] = true;
        std::string error;
        if (!platform.write_snapshot)
            error = "this platform cannot write snapshots";
        else if (platform.write_snapshot(options.snapshots[i].path.c_str(), output_picture(out), out.format.width,
                                         out.format.height, error))
            continue;
        report(error);
        ok = false;
    }
    return ok;
}

// The rendering under way: the frame loop on the virtual clock, run a few
// frames at a time by render_step.
struct Run {
    Options options;
    Output out;
    uint32_t end = 0;
    uint32_t k = 0;  // the next frame
    std::vector<bool> taken;
    std::vector<int16_t> sound;
    uint32_t position = 0;
    uint32_t highest_order = 0;
    bool ok = true;            // false after reporting a failed write of the video
    bool snapshots_ok = true;  // false once a snapshot failed or was never reached
    bool over = true;
};
Run run;

// One frame: false when the rendering ends with it.
bool render_frame()
{
    const uint32_t k = run.k++;
    show_lock();
    compose_frame(frame);
    show_unlock();

    // The 34 ms that frame k is up: its sound, and the notes heard in it.
    run.sound.clear();
    music_offline_advance_to_frame(k + 1, &run.sound);

    show_lock();
    timeline_update(1);
    show_unlock();
    run.position = song_position(BASS_ChannelGetPosition(music_handle));

    // Each output frame shows the show's frame that is up at its start.
    Output& out = run.out;
    if (out.scale > 1)
        scale_frame(frame, video_width, video_height, out.scale, out.scaled.data());
    int copies = int(output_frames_before(k + 1, out.format) - output_frames_before(k, out.format));
    std::string error;
    if (!platform.video_write(output_picture(out), copies, run.sound.data(), run.sound.size() / 2, error)) {
        report(error);
        run.ok = false;
        return false;
    }
    run.snapshots_ok = take_snapshots(run.options, out, run.taken, run.position) && run.snapshots_ok;
    if (trace_active()) {
        double state[show_state_traced_count];
        read_show_state(state);
        trace_frame(k, k * frame_ms, run.position, 1, state);
    }
    progress_frame(k + 1, run.position);

    uint32_t order = run.position / 64;
    if (run.position < run.end && order < run.highest_order) {
        progress_finish();
        std::fprintf(stderr, "tamblin: the module went back from order %u to order %u before position %u; "
                     "the rendering ends there\n", run.highest_order, order, run.end);
        return false;
    }
    if (order > run.highest_order)
        run.highest_order = order;
    return run.position < run.end;
}

}  // namespace

bool render_begin(const Options& options, int& exit_code)
{
    exit_code = 1;
    music_use_backend(music_offline_backend());
    if (!load_show_music(BASS_DEVICE_DEFAULT, false))
        return false;
    std::string error;
    run = Run{};
    run.out = output_for(options);
    if (!platform.video_open) {
        report("this platform cannot write a rendering");
        BASS_Free();
        return false;
    }
    if (!platform.video_open(options.render_path, run.out.format, error)) {
        report(error);
        BASS_Free();
        return false;
    }
    BASS_Start();
    play_show_music(trace_origin, trace_sync_proc);

    run.options = options;
    run.end = options.until != 0 && options.until < show_end_position ? options.until : show_end_position;
    run.taken.assign(options.snapshots.size(), false);
    run.over = false;
    progress_start(run.end);
    return true;
}

bool render_step(uint32_t frames)
{
    for (uint32_t i = 0; i < frames && !run.over; i++)
        run.over = !render_frame();
    return !run.over;
}

int render_end()
{
    progress_finish();
    for (size_t i = 0; i < run.options.snapshots.size(); i++) {
        if (!run.taken[i]) {
            std::fprintf(stderr, "tamblin: the rendering ended before position %u; %s was not written\n",
                         run.options.snapshots[i].position, run.options.snapshots[i].path.c_str());
            run.snapshots_ok = false;
        }
    }
    bool ok = run.ok;
    std::string error;
    if (ok && run.options.render_path != "null")
        progress_note(("finishing " + run.options.render_path).c_str());
    if (ok && !platform.video_close(error)) {
        report(error);
        ok = false;
    }
    if (!ok)
        platform.video_abort();
    BASS_Stop();
    BASS_Free();
    return ok && run.snapshots_ok ? 0 : 1;
}

int render_show(const Options& options)
{
    int code = 1;
    if (!render_begin(options, code))
        return code;
    while (render_step(64)) {
    }
    return render_end();
}
