#include "video_out.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "wav_out.h"

extern char** environ;

namespace {

enum class Kind { closed, null, y4m, encoded };

Kind kind = Kind::closed;
VideoFormat format;

// Final names and the temporary names written until video_close.
std::string video_path, video_temp;
std::string sound_path, sound_temp;  // .y4m only: the .wav beside it

FILE* y4m = nullptr;
WavFile wav;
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
const Container* container = nullptr;
std::string work_dir;
pid_t encoder = -1;
int encoder_pipe = -1;

bool ends_with(const std::string& text, const char* tail)
{
    size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

std::string with_errno(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// A new empty file beside path, with the permissions a plain create would give.
bool make_temp_beside(const std::string& path, std::string& temp, std::string& error)
{
    std::vector<char> name(path.begin(), path.end());
    for (char c : std::string(".XXXXXX"))
        name.push_back(c);
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        error = with_errno(path);
        return false;
    }
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    temp = name.data();
    return true;
}

void remove_file(std::string& path)
{
    if (!path.empty())
        unlink(path.c_str());
    path.clear();
}

void remove_work_dir()
{
    if (work_dir.empty())
        return;
    unlink((work_dir + "/video.mkv").c_str());
    unlink((work_dir + "/sound.wav").c_str());
    rmdir(work_dir.c_str());
    work_dir.clear();
}

// Starts ffmpeg with args; with to_stdin, pipe_fd gets the write end of a
// pipe that is its standard input, else its standard input is /dev/null.
bool spawn_ffmpeg(std::vector<const char*> args, bool to_stdin, pid_t& pid, int* pipe_fd, std::string& error)
{
    args.insert(args.begin(), {"ffmpeg", "-hide_banner", "-nostats", "-loglevel", "error"});
    args.push_back(nullptr);
    int fds[2] = {-1, -1};
    if (to_stdin && pipe2(fds, O_CLOEXEC) != 0) {
        error = with_errno("cannot make a pipe to ffmpeg");
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (to_stdin)
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, const_cast<char* const*>(args.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (to_stdin)
        close(fds[0]);
    if (rc != 0) {
        if (to_stdin)
            close(fds[1]);
        pid = -1;
        error = std::string("cannot start ffmpeg (make deps installs it; a .y4m output needs none): ") +
                std::strerror(rc);
        return false;
    }
    if (to_stdin)
        *pipe_fd = fds[1];
    return true;
}

bool wait_ffmpeg(pid_t& pid, std::string& error)
{
    int status = 0;
    pid_t got;
    do
        got = waitpid(pid, &status, 0);
    while (got < 0 && errno == EINTR);
    pid = -1;
    if (got < 0) {
        error = with_errno("ffmpeg");
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = WIFEXITED(status) ? "ffmpeg failed with status " + std::to_string(WEXITSTATUS(status))
                                  : "ffmpeg was ended by signal " + std::to_string(WTERMSIG(status));
        return false;
    }
    return true;
}

bool write_all(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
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
            y_plane[y * w + x] = uint8_t(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
        }
    }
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
    sound_path = video_path.substr(0, video_path.size() - 4) + ".wav";
    if (!make_temp_beside(video_path, video_temp, error) || !make_temp_beside(sound_path, sound_temp, error))
        return false;
    y4m = std::fopen(video_temp.c_str(), "wb");
    if (!y4m || !wav_open(wav, sound_temp.c_str())) {
        error = with_errno(y4m ? sound_path : video_path);
        return false;
    }
    planes.resize(size_t(format.width) * format.height * 3 / 2);
    std::fprintf(y4m, "YUV4MPEG2 W%d H%d F%d:%d Ip A1:1 C420jpeg XYSCSS=420JPEG XCOLORRANGE=LIMITED\n",
                 format.width, format.height, format.rate_num, format.rate_den);
    return true;
}

bool open_encoded(std::string& error)
{
    for (const Container& c : containers)
        if (ends_with(video_path, c.extension))
            container = &c;
    if (!container) {
        error = video_path + ": no known video format (.mp4, .mkv, .webm, .y4m)";
        return false;
    }
    if (!make_temp_beside(video_path, video_temp, error))
        return false;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tamblin-render-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        error = with_errno("cannot make a temporary folder");
        return false;
    }
    work_dir = name.data();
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
    args.push_back(video_file.c_str());
    // A dead encoder must show as a failed write, not end this process.
    signal(SIGPIPE, SIG_IGN);
    return spawn_ffmpeg(args, true, encoder, &encoder_pipe, error);
}

bool close_encoded(std::string& error)
{
    close(encoder_pipe);
    encoder_pipe = -1;
    bool ok = wait_ffmpeg(encoder, error);
    if (!wav_close(wav)) {
        if (ok)
            error = with_errno(work_dir + "/sound.wav");
        ok = false;
    }
    if (!ok)
        return false;
    std::string video_file = work_dir + "/video.mkv", sound_file = work_dir + "/sound.wav";
    std::vector<const char*> args = {"-i", video_file.c_str(), "-i", sound_file.c_str(), "-map", "0:v", "-map",
                                     "1:a", "-c:v", "copy"};
    args.insert(args.end(), container->sound_codec.begin(), container->sound_codec.end());
    for (const char* a : {"-flags:a", "+bitexact", "-fflags", "+bitexact", "-map_metadata", "-1", "-f",
                          container->format, "-y"})
        args.push_back(a);
    args.push_back(video_temp.c_str());
    pid_t muxer = -1;
    return spawn_ffmpeg(args, false, muxer, nullptr, error) && wait_ffmpeg(muxer, error);
}

bool give_name(std::string& temp, const std::string& path, std::string& error)
{
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        error = with_errno(path);
        return false;
    }
    temp.clear();
    return true;
}

}  // namespace

bool video_open(const std::string& path, const VideoFormat& video_format, std::string& error)
{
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
        if (copies > 0)
            frame_to_420(frame, planes.data());
        wav_write(wav, sound, sound_frames);
        if (wav.failed) {
            error = with_errno(sound_path);
            return false;
        }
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
            if (!write_all(encoder_pipe, frame, frame_bytes)) {
                error = errno == EPIPE ? "ffmpeg stopped reading the frames" : with_errno("writing to ffmpeg");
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
        bool video_ok = std::fclose(y4m) == 0;
        y4m = nullptr;
        if (!video_ok)
            error = with_errno(video_path);
        bool sound_ok = wav_close(wav);
        if (video_ok && !sound_ok)
            error = with_errno(sound_path);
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
    remove_work_dir();
    kind = Kind::closed;
    return true;
}

void video_abort()
{
    if (encoder_pipe >= 0)
        close(encoder_pipe);
    encoder_pipe = -1;
    if (encoder > 0) {
        // Its input is closed, so it ends by itself; the signal only spares
        // encoding a video that is thrown away.
        kill(encoder, SIGTERM);
        std::string ignored;
        wait_ffmpeg(encoder, ignored);
    }
    if (y4m)
        std::fclose(y4m);
    y4m = nullptr;
    if (wav.file)
        wav_close(wav);
    remove_file(video_temp);
    remove_file(sound_temp);
    remove_work_dir();
    container = nullptr;
    kind = Kind::closed;
}
