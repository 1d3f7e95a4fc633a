#include "it_writer.h"

#include <algorithm>
#include <cstring>

namespace {

struct Out {
    std::vector<uint8_t> bytes;
    void u8(int v) { bytes.push_back(uint8_t(v)); }
    void u16(uint32_t v) { u8(v & 0xFF), u8((v >> 8) & 0xFF); }
    void u32(uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
    void text(const std::string& s, size_t n)  // fixed field, zero padded, last byte always 0
    {
        for (size_t i = 0; i < n; ++i) u8(i + 1 < n && i < s.size() ? s[i] : 0);
    }
    void magic(const char* m)
    {
        for (int i = 0; i < 4; ++i) u8(m[i]);
    }
    void zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
    void patch32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
    }
};

constexpr uint16_t format_version = 0x0214;

void write_envelope(Out& o, const std::vector<ItEnvelopePoint>& points, int sustain)
{
    int n = int(std::min<size_t>(points.size(), 25));
    int flags = n > 1 ? 1 : 0;
    if (n > 1 && sustain >= 0 && sustain < n) flags |= 4;
    o.u8(flags);
    o.u8(n);
    o.u8(0), o.u8(0);  // loop begin, end
    int s = sustain >= 0 && sustain < n ? sustain : 0;
    o.u8(s), o.u8(s);  // sustain loop begin, end: one point held
    for (int i = 0; i < 25; ++i) {
        if (i < n) {
            o.u8(std::clamp(points[i].value, 0, 64));
            o.u16(uint32_t(points[i].tick));
        } else {
            o.zeros(3);
        }
    }
    o.u8(0);
}

void write_instrument(Out& o, const ItInstrument& ins)
{
    o.magic("IMPI");
    o.text("", 12);      // DOS file name
    o.u8(0);
    o.u8(ins.new_note_action);
    o.u8(0), o.u8(0);  // duplicate check type and action: off
    o.u16(uint32_t(std::clamp(ins.fadeout, 0, 1024)));
    o.u8(0), o.u8(60);  // pitch-pan separation, centre C-5
    o.u8(std::clamp(ins.global_volume, 0, 128));
    o.u8(32 | 128);     // default pan not used
    o.u8(0), o.u8(0);   // random volume, random pan
    o.u16(format_version);
    o.u8(1);            // number of samples
    o.u8(0);
    o.text(ins.name, 26);
    o.u8(0), o.u8(0);   // filter cutoff and resonance: off
    o.u8(0), o.u8(0);   // MIDI channel and program: none
    o.u16(0);           // MIDI bank
    for (int note = 0; note < 120; ++note) {
        o.u8(note);
        o.u8(ins.sample);
    }
    write_envelope(o, ins.volume_envelope, ins.sustain_point);
    write_envelope(o, {}, -1);  // panning
    write_envelope(o, {}, -1);  // pitch
    o.zeros(4);
}

void write_sample_header(Out& o, const ItSample& s, uint32_t data_offset)
{
    o.magic("IMPS");
    o.text("", 12);
    o.u8(0);
    o.u8(64);  // global volume
    int flags = 1 | 2;  // has data, 16-bit
    bool loop = s.loop && s.loop_end > s.loop_begin && s.loop_end <= s.pcm.size();
    if (loop) flags |= 16;
    o.u8(flags);
    o.u8(std::clamp(s.volume, 0, 64));
    o.text(s.name, 26);
    o.u8(1);   // signed samples
    o.u8(32);  // default pan, not used
    o.u32(uint32_t(s.pcm.size()));
    o.u32(loop ? s.loop_begin : 0);
    o.u32(loop ? s.loop_end : 0);
    o.u32(s.c5_speed);
    o.u32(0), o.u32(0);  // sustain loop
    o.u32(data_offset);
    o.u8(0), o.u8(0), o.u8(0), o.u8(0);  // vibrato
}

// Packed rows: for every cell with content, its channel (with bit 7: a mask
// follows), the mask of the fields present, then those fields. A 0 ends the row.
// Every cell states its mask, so no "same as last time" state is needed to read it.
void write_pattern(Out& o, const ItPattern& p)
{
    Out data;
    for (int row = 0; row < p.rows; ++row) {
        for (int ch = 0; ch < p.channels; ++ch) {
            const ItCell& c = p.cells[size_t(row) * p.channels + ch];
            int mask = (c.note >= 0 ? 1 : 0) | (c.instrument > 0 ? 2 : 0) | (c.volume >= 0 ? 4 : 0) |
                       (c.effect > 0 ? 8 : 0);
            if (!mask) continue;
            data.u8((ch + 1) | 0x80);
            data.u8(mask);
            if (mask & 1) data.u8(c.note);
            if (mask & 2) data.u8(c.instrument);
            if (mask & 4) data.u8(std::clamp(c.volume, 0, 64));
            if (mask & 8) data.u8(c.effect), data.u8(c.effect_value);
        }
        data.u8(0);
    }
    o.u16(uint32_t(data.bytes.size()));
    o.u16(uint32_t(p.rows));
    o.zeros(4);
    o.bytes.insert(o.bytes.end(), data.bytes.begin(), data.bytes.end());
}

}  // namespace

std::vector<uint8_t> write_it(const ItSong& song)
{
    Out o;
    size_t order_count = song.orders.size() + 1;  // the list ends with an end mark
    o.magic("IMPM");
    o.text(song.name, 26);
    o.u8(4), o.u8(16);  // row highlights: beat, bar
    o.u16(uint32_t(order_count));
    o.u16(uint32_t(song.instruments.size()));
    o.u16(uint32_t(song.samples.size()));
    o.u16(uint32_t(song.patterns.size()));
    o.u16(format_version);  // made with
    o.u16(format_version);  // compatible with
    o.u16(1 | 4 | 8);       // stereo, instruments, linear slides
    o.u16(0);               // no message, no edit history
    o.u8(std::clamp(song.global_volume, 0, 128));
    o.u8(std::clamp(song.mix_volume, 0, 128));
    o.u8(song.speed);
    o.u8(song.tempo);
    o.u8(128);  // stereo separation
    o.u8(0);    // pitch wheel depth
    o.u16(0), o.u32(0);  // message length, offset
    o.u32(0);
    for (int ch = 0; ch < 64; ++ch)
        o.u8(ch < int(song.channel_pan.size()) ? std::clamp(song.channel_pan[ch], 0, 64) : 32 | 128);
    for (int ch = 0; ch < 64; ++ch) o.u8(64);

    for (int pattern : song.orders) o.u8(pattern);
    o.u8(255);
    size_t offsets = o.bytes.size();
    o.zeros(4 * (song.instruments.size() + song.samples.size() + song.patterns.size()));

    size_t slot = offsets;
    for (const ItInstrument& ins : song.instruments) {
        o.patch32(slot, uint32_t(o.bytes.size()));
        slot += 4;
        write_instrument(o, ins);
    }
    // Sample data follows all headers and patterns; its offsets are patched in after.
    std::vector<size_t> sample_headers;
    for (const ItSample& s : song.samples) {
        o.patch32(slot, uint32_t(o.bytes.size()));
        slot += 4;
        sample_headers.push_back(o.bytes.size());
        write_sample_header(o, s, 0);
    }
    for (const ItPattern& p : song.patterns) {
        o.patch32(slot, uint32_t(o.bytes.size()));
        slot += 4;
        write_pattern(o, p);
    }
    for (size_t i = 0; i < song.samples.size(); ++i) {
        o.patch32(sample_headers[i] + 0x48, uint32_t(o.bytes.size()));
        for (int16_t v : song.samples[i].pcm) o.u16(uint16_t(v));
    }
    return o.bytes;
}
