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

    // Rows that may loop onto themselves (see watch_for_replay).
    char extended_letter;   // 'S' (IT, S3M) or 'E' (MOD, XM): the extended commands; 0 unknown
    char effect_letter[256];  // letter of each effect number met so far, 0 not yet looked up
    uint64_t play_start;    // estimated first frame of the current play of the row
    uint64_t replay_frames; // frames of one play of a row with a loop command, else 0
    uint64_t replay_margin;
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

char effect_letter(MusicModule* m, int32_t pattern, int32_t row, int32_t channel, uint8_t effect)
{
    if (!m->effect_letter[effect]) {
        const char* text = openmpt_module_format_pattern_row_channel_command(
            m->mod, pattern, row, channel, OPENMPT_MODULE_COMMAND_EFFECT);
        m->effect_letter[effect] = text && text[0] ? text[0] : '?';
        openmpt_free_string(text);
    }
    return m->effect_letter[effect];
}

// A row with a pattern loop command may loop back onto itself, and then
// libopenmpt's position does not change between its plays. Such a row is
// read in short steps and watched: once it has lasted half a tick longer
// than one play of it (speed x (1 + row delay) + fine delay ticks), it has
// started again. A row that loops back to an earlier row moves the position
// as usual and is never taken for a repeat, since its end comes in time.
void watch_for_replay(MusicModule* m, int32_t pattern, int32_t row)
{
    m->replay_frames = 0;
    if (!m->extended_letter || pattern < 0 || row >= openmpt_module_get_pattern_num_rows(m->mod, pattern))
        return;
    const bool it_style = m->extended_letter == 'S';
    bool loops = false;
    int row_delay = 0, fine_delay = 0;
    for (int32_t c = 0; c < m->channels; c++) {
        uint8_t effect = openmpt_module_get_pattern_row_channel_command(
            m->mod, pattern, row, c, OPENMPT_MODULE_COMMAND_EFFECT);
        if (effect == 0 || effect_letter(m, pattern, row, c, effect) != m->extended_letter)
            continue;
        uint8_t param = openmpt_module_get_pattern_row_channel_command(
            m->mod, pattern, row, c, OPENMPT_MODULE_COMMAND_PARAMETER);
        int high = param >> 4, low = param & 15;
        if (high == (it_style ? 0xB : 0x6))
            loops = loops || low != 0;
        else if (high == 0xE && row_delay == 0)
            row_delay = low;  // the first row delay of a row is the one played
        else if (it_style && high == 0x6)
            fine_delay += low;
    }
    int32_t speed = openmpt_module_get_current_speed(m->mod);
    int32_t tempo = openmpt_module_get_current_tempo(m->mod);
    if (!loops || speed <= 0 || tempo <= 0)
        return;
    double tick = m->rate * 2.5 / tempo;
    m->replay_frames = static_cast<uint64_t>(tick * (speed * (1 + row_delay) + fine_delay));
    m->replay_margin = static_cast<uint64_t>(tick / 2);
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
    const char* type = openmpt_module_get_metadata(mod, "type");
    if (type && (!std::strcmp(type, "it") || !std::strcmp(type, "mptm") || !std::strcmp(type, "s3m")))
        m->extended_letter = 'S';
    else if (type && (!std::strcmp(type, "mod") || !std::strcmp(type, "xm")))
        m->extended_letter = 'E';
    openmpt_free_string(type);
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
        // A watched row is read in eighths of a step, so that its start and
        // its repeats are placed well inside half a tick.
        size_t step = std::min(frames - done, m->replay_frames ? std::max<size_t>(m->step / 8, 8) : m->step);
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
            uint64_t at = m->frames + done;
            int32_t pattern = openmpt_module_get_current_pattern(m->mod);
            if (!m->seen_row || position != m->position) {
                m->seen_row = true;
                m->position = position;
                m->play_start = at + got / 2;
                scan_row(m, pattern, row, at, events);
                watch_for_replay(m, pattern, row);
            } else if (m->replay_frames && at + got >= m->play_start + m->replay_frames + m->replay_margin) {
                m->play_start += m->replay_frames;
                scan_row(m, pattern, row, at, events);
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
