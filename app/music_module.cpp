#include "music_module.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

struct MusicModule {
    openmpt_module* mod;
    int32_t rate;
    int32_t channels;
    size_t step;            // frames per read, shorter than the shortest tick
    bool ended;             // a module without loop has played its last row
    bool seen_row;          // false until the first step: its row is then new
    uint32_t position;      // row of the last frame rendered
    uint64_t frames;
    std::vector<uint8_t> last_instrument;  // per channel, 0 before the first
    int16_t scratch[2 * music_scan_frames];
};

namespace {

// Larger files are refused rather than read: no real module comes near it.
constexpr long max_module_bytes = 256L << 20;

bool read_whole_file(const char* file, std::vector<unsigned char>* data)
{
    FILE* f = std::fopen(file, "rb");
    if (!f)
        return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(f) : -1;
    ok = ok && size > 0 && size <= max_module_bytes && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        data->resize(static_cast<size_t>(size));
        ok = std::fread(data->data(), 1, data->size(), f) == data->size();
    }
    std::fclose(f);
    return ok;
}

// The cells of a row just started: the row event first, then its note starts.
void scan_row(MusicModule* m, int32_t pattern, int32_t row, uint64_t sample,
              std::vector<MusicEvent>* events)
{
    if (events)
        events->push_back(MusicEvent{sample, m->position, 0, 0});
    if (pattern < 0 || row >= openmpt_module_get_pattern_num_rows(m->mod, pattern))
        return;
    for (int32_t c = 0; c < m->channels; c++) {
        uint8_t note = openmpt_module_get_pattern_row_channel_command(
            m->mod, pattern, row, c, OPENMPT_MODULE_COMMAND_NOTE);
        uint8_t instrument = openmpt_module_get_pattern_row_channel_command(
            m->mod, pattern, row, c, OPENMPT_MODULE_COMMAND_INSTRUMENT);
        // An instrument number alone starts nothing but becomes the channel's
        // instrument for the notes that follow without one.
        if (instrument != 0)
            m->last_instrument[c] = instrument;
        if (note >= 1 && note <= 120 && m->last_instrument[c] != 0 && events)
            events->push_back(MusicEvent{sample, m->position, m->last_instrument[c], uint8_t(note - 1)});
    }
}

}  // namespace

MusicModule* music_module_open(const char* file, bool loop, int32_t rate)
{
    std::vector<unsigned char> data;
    if (!file || !read_whole_file(file, &data))
        return nullptr;
    int error = 0;
    const char* message = nullptr;
    openmpt_module* mod = openmpt_module_create_from_memory2(
        data.data(), data.size(), openmpt_log_func_silent, nullptr,
        openmpt_error_func_ignore, nullptr, &error, &message, nullptr);
    openmpt_free_string(message);
    if (!mod)
        return nullptr;
    int32_t channels = openmpt_module_get_num_channels(mod);
    if (channels <= 0) {
        openmpt_module_destroy(mod);
        return nullptr;
    }
    openmpt_module_set_repeat_count(mod, loop ? -1 : 0);
    // Dither noise differs from one render to the next; without it two
    // renders of the same song are the same to the bit.
    openmpt_module_ctl_set_integer(mod, "dither", 0);
    // By default the end of a song is rendered as a fade-out that already
    // reports the first row again; stopping at once keeps rows honest.
    openmpt_module_ctl_set_text(mod, "play.at_end", "stop");

    MusicModule* m = new MusicModule{};
    m->mod = mod;
    m->rate = rate;
    m->channels = channels;
    // A tick lasts at least 2.5 / 255 s (tempo 255): 432 frames at 44100 Hz.
    m->step = std::clamp<size_t>(static_cast<size_t>(rate) * music_scan_frames / 44100, 16, music_scan_frames);
    m->last_instrument.assign(static_cast<size_t>(channels), 0);
    return m;
}

void music_module_close(MusicModule* m)
{
    if (!m)
        return;
    openmpt_module_destroy(m->mod);
    delete m;
}

void music_module_render(MusicModule* m, int16_t* out, size_t frames, std::vector<MusicEvent>* events)
{
    size_t done = 0;
    while (done < frames) {
        size_t step = std::min(frames - done, m->step);
        int16_t* dst = out ? out + 2 * done : m->scratch;
        size_t got = 0;
        if (!m->ended) {
            got = openmpt_module_read_interleaved_stereo(m->mod, m->rate, step, dst);
            // Past its last row libopenmpt goes back to the song's start and
            // reports that position: the song has ended inside this read.
            if (got < step)
                m->ended = true;
        }
        if (got < step)
            std::memset(dst + 2 * got, 0, 2 * (step - got) * sizeof(int16_t));

        // libopenmpt moves to a new row when it starts the row's first tick,
        // which happens inside the read that renders that tick's first frame;
        // a read is shorter than any tick, so it starts at most one row.
        if (!m->ended) {
            int32_t order = openmpt_module_get_current_order(m->mod);
            int32_t row = openmpt_module_get_current_row(m->mod);
            uint32_t position = music_position_value(static_cast<uint32_t>(order), static_cast<uint32_t>(row));
            if (!m->seen_row || position != m->position) {
                m->seen_row = true;
                m->position = position;
                scan_row(m, openmpt_module_get_current_pattern(m->mod), row, m->frames + done, events);
            }
        }
        done += step;
    }
    m->frames += frames;
}

uint64_t music_module_frames(const MusicModule* m)
{
    return m->frames;
}

uint32_t music_module_position(const MusicModule* m)
{
    return m->position;
}
