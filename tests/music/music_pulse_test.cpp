// The live backend through SDL's PulseAudio driver, with a sound server of
// the test's own: a null sink, its own runtime and home folders, nothing
// spawned on demand. The server is killed in the middle of the music and
// started again, as happens when the user's sound server crashes or is
// restarted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "music_live.h"
#include "music_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sets environment variables for the lifetime of the object and puts back
// what was there before.
class EnvironmentFor {
public:
    void set(const char* name, const std::string& value)
    {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? old : "", old != nullptr});
        setenv(name, value.c_str(), 1);
    }
    ~EnvironmentFor()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->was_set)
                setenv(it->name.c_str(), it->value.c_str(), 1);
            else
                unsetenv(it->name.c_str());
        }
    }

private:
    struct Saved {
        std::string name, value;
        bool was_set;
    };
    std::vector<Saved> saved_;
};

// A PulseAudio server in a folder of its own. Root may run it outside system
// mode (with a warning), which is how the tests run in CI.
class PulseServer {
public:
    PulseServer()
    {
        char pattern[] = "/tmp/tamblin-pulse-XXXXXX";
        if (mkdtemp(pattern))
            dir_ = pattern;
    }
    ~PulseServer()
    {
        kill_now();
        std::error_code ignored;
        if (!dir_.empty())
            std::filesystem::remove_all(dir_, ignored);
    }

    std::string socket_path() const { return dir_ + "/native"; }
    std::string dir() const { return dir_; }

    // Starts the server and waits until it takes connections; false (with
    // its output in `log()`) when it does not within a few seconds.
    bool start()
    {
        if (dir_.empty() || pid_ > 0)
            return false;
        std::string run = dir_ + "/run", home = dir_ + "/home", state = dir_ + "/state";
        for (const std::string& d : {run, home, state})
            mkdir(d.c_str(), 0700);
        std::vector<std::string> args = {
            "pulseaudio", "-n", "--daemonize=no", "--use-pid-file=false", "--exit-idle-time=-1",
            "--disallow-exit", "--realtime=no", "--high-priority=no", "--log-target=stderr",
            "--load=module-null-sink",
            "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_path()};
        std::vector<std::string> env = {"HOME=" + home, "XDG_RUNTIME_DIR=" + run, "XDG_CONFIG_HOME=" + home,
                                        "PULSE_RUNTIME_PATH=" + run + "/pulse", "PULSE_STATE_PATH=" + state,
                                        "PATH=/usr/bin:/bin"};
        std::vector<char*> argv, envp;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string log = log_path();
        pid_t parent = getpid();

        pid_ = fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls here: the test has threads. The
            // server goes with the test if the test dies.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(127);
            int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (out >= 0) {
                dup2(out, 1);
                dup2(out, 2);
            }
            execvpe("pulseaudio", argv.data(), envp.data());
            _exit(127);
        }
        if (pid_ < 0)
            return false;
        for (Clock::time_point end = Clock::now() + std::chrono::seconds(10); Clock::now() < end;) {
            if (takes_connections())
                return true;
            int status;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill_now();
        return false;
    }

    // The server dies at once, as in a crash; its clients find out when
    // their connection breaks.
    void kill_now()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    std::string log() const
    {
        std::ifstream in(log_path());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::string log_path() const { return dir_ + "/server.log"; }

    bool takes_connections() const
    {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::string path = socket_path();
        if (path.size() >= sizeof addr.sun_path) {
            close(fd);
            return false;
        }
        std::copy(path.begin(), path.end(), addr.sun_path);
        bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(fd);
        return ok;
    }

    std::string dir_;
    pid_t pid_ = -1;
};

struct Sample {
    double seconds;     // since BASS_MusicPlay
    uint32_t row;       // order * 64 + row heard
};

// cuyo.it plays every row in 5280 samples at 44100 Hz.
constexpr double row_seconds = 5280 / 44100.0;

// Reads the position every 10 ms for `ms`, more often than the show's frame
// loop does, to see every row it passes.
void poll_position(HMUSIC h, Clock::time_point started, int ms, std::vector<Sample>& out)
{
    for (Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < end;) {
        DWORD p = BASS_ChannelGetPosition(h);
        out.push_back({std::chrono::duration<double>(Clock::now() - started).count(), song_position(p)});
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The longest time the position stood on one row, from `from` seconds on.
double longest_stand(const std::vector<Sample>& samples, double from, double* at)
{
    double longest = 0;
    size_t first = 0;
    for (size_t i = 0; i < samples.size(); i++) {
        if (samples[i].row != samples[first].row)
            first = i;
        if (samples[first].seconds < from)
            continue;
        double stood = samples[i].seconds - samples[first].seconds;
        if (stood > longest) {
            longest = stood;
            *at = samples[first].seconds;
        }
    }
    return longest;
}

// How far the position ran ahead of the clock over any stretch of the run,
// in rows.
double furthest_run_ahead(const std::vector<Sample>& samples, double* at)
{
    double furthest = 0;
    double least = 0;  // least of row - elapsed rows so far
    for (size_t i = 0; i < samples.size(); i++) {
        double lead = samples[i].row - samples[i].seconds / row_seconds;
        if (i == 0 || lead < least)
            least = lead;
        if (lead - least > furthest) {
            furthest = lead - least;
            *at = samples[i].seconds;
        }
    }
    return furthest;
}

}  // namespace

// The sound server dies during the music and comes back: the music goes on
// silently in real time, the device is taken again once the server is back,
// and through both moments the position flows on at the clock's pace, never
// standing on a row much longer than a row lasts nor leaping ahead.
TEST(LiveDevice, SoundServerKilledDuringPlayAndStartedAgain)
{
    if (!have_module(cuyo_module))
        GTEST_SKIP() << cuyo_module << " is missing (make deps installs it)";
    PulseServer server;
    if (!server.start())
        GTEST_SKIP() << "no PulseAudio server could be started (make deps installs it):\n" << server.log();

    EnvironmentFor env;
    env.set("SDL_AUDIODRIVER", "pulseaudio");
    env.set("PULSE_SERVER", "unix:" + server.socket_path());
    // Never a server spawned on demand, nor a cookie written to the real home.
    std::string client_conf = server.dir() + "/client.conf";
    std::ofstream(client_conf) << "autospawn = no\n";
    env.set("PULSE_CLIENTCONFIG", client_conf);
    env.set("PULSE_COOKIE", server.dir() + "/cookie");

    music_use_backend(music_live_backend());
    sync_recorder_clear();
    ASSERT_NE(BASS_Init(BASS_DEVICE_DEFAULT, 44100, 0, nullptr), 0);
    HMUSIC h = BASS_MusicLoad(0, cuyo_module, 0, 0, BASS_MUSIC_LOOP);
    ASSERT_NE(h, 0u);
    sync_recorder_register(h, 1, 0xFFFF, 1);
    sync_recorder_register(h, 2, 0xFFFF, 2);
    BASS_Start();
    Clock::time_point started = Clock::now();
    BASS_MusicPlay(h);

    std::vector<Sample> samples;
    poll_position(h, started, 1000, samples);
    bool heard_at_first = music_live_heard_through_device();

    testing::internal::CaptureStderr();
    server.kill_now();
    double killed = std::chrono::duration<double>(Clock::now() - started).count();
    // Long enough for the layer to try the device again while it is gone.
    poll_position(h, started, 2300, samples);
    bool heard_while_gone = music_live_heard_through_device();
    ASSERT_TRUE(server.start()) << server.log();
    double restarted = std::chrono::duration<double>(Clock::now() - started).count();
    poll_position(h, started, 2500, samples);
    std::string said = testing::internal::GetCapturedStderr();
    bool heard_at_last = music_live_heard_through_device();
    BASS_Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    DWORD p = BASS_ChannelGetPosition(h);
    std::vector<SyncCall> syncs = sync_recorder_calls();
    BASS_Free();

    EXPECT_TRUE(heard_at_first) << "the music was not heard through the server's sink";
    EXPECT_FALSE(heard_while_gone) << "the layer did not notice the server go";
    EXPECT_TRUE(heard_at_last) << "the device was not taken again once the server was back";
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;

    std::ostringstream story;
    story << "server killed at " << killed << " s, started again at " << restarted << " s; positions:";
    uint32_t last_row = ~0u;
    for (const Sample& s : samples)
        if (s.row != last_row) {
            story << ' ' << s.row << '@' << s.seconds;
            last_row = s.row;
        }
    // The first row waits for the server's first request for sound, which
    // may take a moment longer than a row; from the second row on the
    // position moves on every row or so.
    double first_move = 0;
    for (const Sample& s : samples)
        if (s.row > 0) {
            first_move = s.seconds;
            break;
        }
    double stood_at = 0, ahead_at = 0;
    EXPECT_LE(longest_stand(samples, first_move, &stood_at), 4 * row_seconds)
        << "the position stood still at " << stood_at << " s; " << story.str();
    EXPECT_LE(furthest_run_ahead(samples, &ahead_at), 3)
        << "the position ran ahead of the clock at " << ahead_at << " s; " << story.str();
    for (size_t i = 1; i < samples.size(); i++)
        ASSERT_GE(samples[i].row, samples[i - 1].row) << "the position went back; " << story.str();

    // Every row heard had its syncs run, once.
    ASSERT_EQ(p & 0xFFFF, 0u);
    uint32_t row = p >> 16;
    std::map<DWORD, int> expected, counted;
    for (const NoteStart& s : note_starts_along_orders(cuyo_module, 1))
        if (s.row <= row)
            expected[s.instrument]++;
    for (const SyncCall& s : syncs)
        counted[s.user]++;
    EXPECT_EQ(counted, expected) << "up to row " << row;
}
