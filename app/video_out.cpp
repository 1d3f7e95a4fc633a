/*
 * Writes the rendering as one of three outputs, chosen by video_open from the path: nothing for
 * "null", a raw .y4m with a .wav beside it, or an ffmpeg-encoded .mp4, .mkv or .webm. The state is
 * file-scope, so only one output is open at a time. Calls run video_open, then video_write for
 * each frame, then video_close or video_abort. Files are written under temporary names and get
 * their final names only once closing succeeded; any failure goes through video_abort, which
 * removes the temporaries and the work folder.
 */
#include "video_out.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "child_process.h"
#include "file_names.h"
#include "wav_out.h"

namespace {

// The state is closed before video_open and after video_close or video_abort, and video_write and
// video_close refuse it.
enum class Kind { closed, null, y4m, encoded };

Kind kind = Kind::closed;
VideoFormat format;

// Final names and the temporary names written until video_close.
std::string video_path, video_temp;
std::string sound_path, sound_temp;  // .y4m only: the .wav beside it

FILE* y4m = nullptr;
WavFile wav;
// One full luma plane and two quarter chroma planes: 400 by 300 gives 120000 + 2 * 30000 = 180000
// bytes.
std::vector<uint8_t> planes;  // one 4:2:0 frame

// Encoded output: ffmpeg encodes the frames from a pipe into work_dir/video.mkv
// while the sound goes to work_dir/sound.wav; video_close then muxes both
// into the final container. Feeding both streams to one ffmpeg would need two
// pipes whose reads ffmpeg interleaves as it likes, which can deadlock.
// The quality is high enough (x264 at CRF 12, VP9 at CRF 18) that the hard
// edges of an enlarged picture come through without ringing or smearing; an
// even --scale also keeps each 2 by 2 block of 4:2:0 colour inside one pixel.
struct Container {
    const char* extension;
    const char* format;
    std::vector<const char*> video_codec;
    std::vector<const char*> sound_codec;
};
const Container containers[] = {
    {".mp4", "mp4", {"-c:v", "libx264", "-preset", "veryfast", "-crf", "12"},
     {"-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart"}},
    {".mkv", "matroska", {"-c:v", "libx264", "-preset", "veryfast", "-crf", "12"}, {"-c:a", "flac"}},
    {".webm", "webm", {"-c:v", "libvpx-vp9", "-deadline", "good", "-cpu-used", "4", "-crf", "18", "-b:v", "0",
                       "-row-mt", "1"},
     // Opus takes 48000 Hz and not 44100.
     {"-c:a", "libopus", "-b:a", "160k", "-ar", "48000"}},
};
// Set by open_encoded; close_encoded reads its sound codec and container format for the mux.
const Container* container = nullptr;
std::string work_dir;
// The ffmpeg that reads raw frames on its standard input between video_open and video_close.
ChildProcess encoder;

bool ends_with(const std::string& text, const char* tail)
{
    size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

void remove_temp(std::string& path)
{
    if (!path.empty())
        remove_file(path);
    path.clear();
}

void remove_work_dir()
{
    if (work_dir.empty())
        return;
    remove_file(work_dir + "/video.mkv");
    remove_file(work_dir + "/sound.wav");
    remove_folder(work_dir);
    work_dir.clear();
}

#ifdef _WIN32
const char ffmpeg_hint[] = " (.mp4, .mkv and .webm need ffmpeg.exe there; a .y4m output needs none)";
#else
const char ffmpeg_hint[] = " (make deps installs it; a .y4m output needs none)";
#endif

// Starts ffmpeg with args, quiet but for errors, reading from a pipe
// (to_stdin) or from nothing.
bool spawn_ffmpeg(const std::vector<const char*>& args, bool to_stdin, ChildProcess& child, std::string& error)
{
    std::vector<std::string> words = {"ffmpeg", "-hide_banner", "-nostats", "-loglevel", "error"};
    words.insert(words.end(), args.begin(), args.end());
    if (child_start(words, to_stdin, child, error))
        return true;
    // On failure the reason gains a hint on where ffmpeg comes from.
    error += ffmpeg_hint;
    return false;
}

bool wait_ffmpeg(ChildProcess& child, std::string& error)
{
    if (child_wait(child, error))
        return true;
    error = "ffmpeg " + error;
    return false;
}

// Full-range RGB to studio-range BT.601 Y'CbCr, 4:2:0 with each chroma sample
// the mean of its 2 by 2 block (centred siting, as C420jpeg says).
void frame_to_420(const uint32_t* frame, uint8_t* out)
{
    const int w = format.width, h = format.height;
    uint8_t* y_plane = out;
    uint8_t* u_plane = y_plane + w * h;
    uint8_t* v_plane = u_plane + (w / 2) * (h / 2);
    for (int y = 0; y < h; y++) {
        const uint32_t* row = frame + y * w;
        for (int x = 0; x < w; x++) {
            int r = (row[x] >> 16) & 0xFF, g = (row[x] >> 8) & 0xFF, b = row[x] & 0xFF;
            // Y = 16 + (66R + 129G + 25B + 128) / 256: white gives 16 + 56228 / 256 = 235, and
            // black gives 16.
            y_plane[y * w + x] = uint8_t(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
        }
    }
    // Each chroma sample covers rows 2y and 2y + 1 and columns 2x and 2x + 1; an odd last row or
    // column has no chroma sample of its own.
    for (int y = 0; y < h / 2; y++) {
        const uint32_t* top = frame + 2 * y * w;
        const uint32_t* bottom = top + w;
        for (int x = 0; x < w / 2; x++) {
            uint32_t q[4] = {top[2 * x], top[2 * x + 1], bottom[2 * x], bottom[2 * x + 1]};
            int r = 0, g = 0, b = 0;
            for (uint32_t p : q) {
                r += (p >> 16) & 0xFF;
                g += (p >> 8) & 0xFF;
                b += p & 0xFF;
            }
            // Sums of four: the shifts below divide by 4 on top of 256.
            u_plane[y * (w / 2) + x] = uint8_t(((-38 * r - 74 * g + 112 * b + 512) >> 10) + 128);
            v_plane[y * (w / 2) + x] = uint8_t(((112 * r - 94 * g - 18 * b + 512) >> 10) + 128);
        }
    }
}

bool open_y4m(std::string& error)
{
    // The path ends in .y4m here, so dropping four characters and adding .wav turns show.y4m into
    // show.wav.
    sound_path = video_path.substr(0, video_path.size() - 4) + ".wav";
    if (!make_temp_beside(video_path, video_temp, error) || !make_temp_beside(sound_path, sound_temp, error))
        return false;
    y4m = open_file(video_temp, "wb");
    if (!y4m || !wav_open(wav, sound_temp.c_str())) {
        // Names the file whose open failed: the video when y4m is null, otherwise the sound.
        error = with_errno(y4m ? sound_path : video_path);
        return false;
    }
    planes.resize(size_t(format.width) * format.height * 3 / 2);
    // The header gives the size, the frame rate and the studio range with centred 4:2:0 that
    // frame_to_420 produces.
    std::fprintf(y4m, "YUV4MPEG2 W%d H%d F%d:%d Ip A1:1 C420jpeg XYSCSS=420JPEG XCOLORRANGE=LIMITED\n",
                 format.width, format.height, format.rate_num, format.rate_den);
    return true;
}

bool open_encoded(std::string& error)
{
    // At most one of these extensions can end a path, so the loop finds the container or leaves it
    // null.
    for (const Container& c : containers)
        if (ends_with(video_path, c.extension))
            container = &c;
    if (!container) {
        error = video_path + ": no known video format (.mp4, .mkv, .webm, .y4m)";
        return false;
    }
    if (!make_temp_beside(video_path, video_temp, error))
        return false;
    if (!make_temp_folder(work_dir, error))
        return false;
    if (!wav_open(wav, (work_dir + "/sound.wav").c_str())) {
        error = with_errno(work_dir + "/sound.wav");
        return false;
    }
    std::string video_file = work_dir + "/video.mkv";
    std::string size = std::to_string(format.width) + "x" + std::to_string(format.height);
    std::string rate = std::to_string(format.rate_num) + "/" + std::to_string(format.rate_den);
    std::vector<const char*> args = {"-f", "rawvideo", "-pix_fmt", "bgr0", "-video_size", size.c_str(),
                                     "-framerate", rate.c_str(), "-i", "pipe:0"};
    args.insert(args.end(), container->video_codec.begin(), container->video_codec.end());
    // bitexact keeps version strings and random ids out, so that the same show
    // gives the same bytes.
    for (const char* a : {"-pix_fmt", "yuv420p", "-flags:v", "+bitexact", "-fflags", "+bitexact", "-map_metadata",
                          "-1", "-f", "matroska", "-y"})
        args.push_back(a);
    // The encoder always writes Matroska into the work folder; close_encoded copies its video
    // stream into the final container.
    args.push_back(video_file.c_str());
    return spawn_ffmpeg(args, true, encoder, error);
}

bool close_encoded(std::string& error)
{
    // The encoder must have ended before the muxer reads video.mkv, and the .wav is closed even
    // when it failed.
    bool ok = wait_ffmpeg(encoder, error);
    if (!wav_close(wav)) {
        // An ffmpeg error is kept over the sound error, so the first failure is the one reported.
        if (ok)
            error = with_errno(work_dir + "/sound.wav");
        ok = false;
    }
    if (!ok)
        return false;
    std::string video_file = work_dir + "/video.mkv", sound_file = work_dir + "/sound.wav";
    // The video stream is copied as encoded; only the sound is encoded here, with the container's
    // codec.
    std::vector<const char*> args = {"-i", video_file.c_str(), "-i", sound_file.c_str(), "-map", "0:v", "-map",
                                     "1:a", "-c:v", "copy"};
    args.insert(args.end(), container->sound_codec.begin(), container->sound_codec.end());
    for (const char* a : {"-flags:a", "+bitexact", "-fflags", "+bitexact", "-map_metadata", "-1", "-f",
                          container->format, "-y"})
        args.push_back(a);
    // The muxer writes to the temporary beside the final path, and give_name renames it
    // afterwards.
    args.push_back(video_temp.c_str());
    ChildProcess muxer;
    return spawn_ffmpeg(args, false, muxer, error) && wait_ffmpeg(muxer, error);
}

bool give_name(std::string& temp, const std::string& path, std::string& error)
{
    if (!replace_file(temp, path, error))
        return false;
    // Cleared so that a later video_abort does not try to remove the renamed file.
    temp.clear();
    return true;
}

}  // namespace

bool video_open(const std::string& path, const VideoFormat& video_format, std::string& error)
{
    // Clears whatever an earlier output left open before the file-scope state is used again.
    video_abort();
    video_path = path;
    format = video_format;
    bool ok;
    if (path == "null") {
        kind = Kind::null;
        ok = true;
    } else if (ends_with(path, ".y4m")) {
        kind = Kind::y4m;
        ok = open_y4m(error);
    } else {
        kind = Kind::encoded;
        ok = open_encoded(error);
    }
    if (!ok)
        video_abort();
    return ok;
}

bool video_write(const uint32_t* frame, int copies, const int16_t* sound, size_t sound_frames, std::string& error)
{
    const size_t frame_bytes = size_t(format.width) * format.height * 4;
    switch (kind) {
    case Kind::closed:
        error = "no video output is open";
        return false;
    case Kind::null:
        return true;
    case Kind::y4m:
        // Converted once however many copies follow; with zero copies the conversion is skipped,
        // but the sound is still written.
        if (copies > 0)
            frame_to_420(frame, planes.data());
        wav_write(wav, sound, sound_frames);
        if (wav.failed) {
            error = with_errno(sound_path);
            return false;
        }
        // Each copy repeats the same planes after a FRAME marker, so copies of 2 writes one
        // picture twice.
        for (int i = 0; i < copies; i++) {
            if (std::fputs("FRAME\n", y4m) < 0 || std::fwrite(planes.data(), 1, planes.size(), y4m) != planes.size()) {
                error = with_errno(video_path);
                return false;
            }
        }
        return true;
    case Kind::encoded:
        wav_write(wav, sound, sound_frames);
        if (wav.failed) {
            error = with_errno(work_dir + "/sound.wav");
            return false;
        }
        for (int i = 0; i < copies; i++) {
            // Frames go to ffmpeg as raw words, without conversion, once for each copy.
            if (!child_write(encoder, frame, frame_bytes)) {
                error = "ffmpeg stopped reading the frames";
                return false;
            }
        }
        return true;
    }
    return false;
}

bool video_close(std::string& error)
{
    bool ok = true;
    switch (kind) {
    case Kind::closed:
        error = "no video output is open";
        return false;
    case Kind::null:
        break;
    case Kind::y4m: {
        // Both files are closed even when the first fails, and the video's error takes precedence.
        bool video_ok = std::fclose(y4m) == 0;
        y4m = nullptr;
        if (!video_ok)
            error = with_errno(video_path);
        bool sound_ok = wav_close(wav);
        if (video_ok && !sound_ok)
            error = with_errno(sound_path);
        // The .y4m is renamed before the .wav; if the second rename fails, video_abort removes the
        // .wav temporary.
        ok = video_ok && sound_ok && give_name(video_temp, video_path, error) &&
             give_name(sound_temp, sound_path, error);
        break;
    }
    case Kind::encoded:
        ok = close_encoded(error) && give_name(video_temp, video_path, error);
        break;
    }
    if (!ok) {
        video_abort();
        return false;
    }
    // The work folder is removed only after the mux has read from it.
    remove_work_dir();
    kind = Kind::closed;
    return true;
}

void video_abort()
{
    child_stop(encoder);
    // Each step checks its handle or name first, so video_abort can follow a partial open as well
    // as a failed close.
    if (y4m)
        std::fclose(y4m);
    y4m = nullptr;
    if (wav.file)
        wav_close(wav);
    remove_temp(video_temp);
    remove_temp(sound_temp);
    remove_work_dir();
    // Cleared so that the next open_encoded cannot pick up the previous container when no
    // extension matches.
    container = nullptr;
    kind = Kind::closed;
}
