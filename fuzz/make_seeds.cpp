// Writes the seed corpora of the three fuzz targets and their dictionary:
//   make_seeds FIXTURES_DIR OUT_DIR
// OUT_DIR/extract: the real archives and packer-made ones (plain, solid,
// encrypted with "password", audio), each behind the target's control byte;
// OUT_DIR/unpack: the packed streams of packer-made compressed members;
// OUT_DIR/roundtrip: small inputs at every level; OUT_DIR/differential: the
// generator's parameters; OUT_DIR/archive.dict.
#include <dirent.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pack.h"
#include "rar_writer.h"

namespace {

// Set from argv[2] in main; every corpus, the dictionary and the scratch archive go under it.
std::string out_dir;
// One counter for every corpus, so seed file names never repeat within a run.
int seed_counter = 0;

// Creates the corpus directory, ignoring mkdir's failure when it already exists, then writes the
// control byte the target reads first, followed by the body.
void write_seed(const std::string& corpus, uint8_t control, const Bytes& body)
{
    std::string dir = out_dir + "/" + corpus;
    mkdir(dir.c_str(), 0755);
    std::string path = dir + "/seed_" + std::to_string(seed_counter++);
    std::ofstream out(path, std::ios::binary);
    out.put(char(control));
    out.write(reinterpret_cast<const char*>(body.data()), std::streamsize(body.size()));
}

Bytes read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Deterministic filler text: a linear congruential step per word, and the top byte modulo 7 picks
// the word. Words are appended until there are at least n bytes, then the result is cut to exactly
// n.
Bytes sample_text(size_t n, uint32_t seed)
{
    static const char* words[] = {"glimt ", "kwelm ", "the ", "show ", "picture ", "layer\n", "blend, "};
    Bytes b;
    while (b.size() < n) {
        seed = seed * 1664525u + 1013904223u;
        const char* w = words[(seed >> 24) % 7];
        b.insert(b.end(), w, w + std::char_traits<char>::length(w));
    }
    b.resize(n);
    return b;
}

// Interleaved 8-bit samples around 128 with amplitude 90, so 38 to 218. i / channels is the frame,
// and i % channels shifts each channel's phase by one radian. With 2 channels, byte 5 is frame 2
// of channel 1: 128 + 90·sin(1.1), about 208.
Bytes sample_wave(size_t n, int channels)
{
    Bytes b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = uint8_t(128 + 90 * std::sin(double(i / channels) * 0.05 + (i % channels)));
    return b;
}

// The packed data of each member of a packer-made archive.
std::vector<Bytes> packed_streams(const Bytes& a)
{
    std::vector<Bytes> out;
    // Starts 7 + 13 bytes in and walks blocks while the type byte at offset 2 is 0x74, the file
    // kind in the dictionary below. The header size is little-endian at 5–6 and the packed size at
    // 7–10.
    size_t pos = 7 + 13;
    while (pos + 32 <= a.size() && a[pos + 2] == 0x74) {
        uint32_t head = a[pos + 5] | a[pos + 6] << 8;
        uint32_t pack = a[pos + 7] | a[pos + 8] << 8 | a[pos + 9] << 16 | uint32_t(a[pos + 10]) << 24;
        // Skips members with 0x30 at offset 25 (the value that ends the dictionary's ver20_stored)
        // and members whose data runs past the end. pos still advances, and the 32-byte check ends
        // the walk.
        if (a[pos + 25] != 0x30 && pos + head + pack <= a.size())
            out.emplace_back(a.begin() + long(pos + head), a.begin() + long(pos + head + pack));
        pos += head + pack;
    }
    return out;
}

// Packs through a scratch file in out_dir, reads it back and removes it; any packer failure exits
// with 1.
Bytes pack(const std::vector<PackMember>& members, const PackOptions& o)
{
    std::string path = out_dir + "/scratch.rar";
    std::string error;
    if (!pack_archive(path, members, o, true, &error)) {
        fprintf(stderr, "make_seeds: %s\n", error.c_str());
        exit(1);
    }
    Bytes b = read_file(path);
    remove(path.c_str());
    return b;
}

PackMember member(const std::string& name, Bytes data, bool store = false)
{
    PackMember m;
    m.name = name;
    m.data = std::move(data);
    m.store = store;
    return m;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: make_seeds FIXTURES_DIR OUT_DIR\n");
        return 2;
    }
    out_dir = argv[2];
    mkdir(out_dir.c_str(), 0755);

    std::string rar_dir = std::string(argv[1]) + "/rar";
    if (DIR* d = opendir(rar_dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name.size() > 4 && name.substr(name.size() - 4) == ".rar") {
                Bytes a = read_file(rar_dir + "/" + name);
                // Each real archive is written twice, without and with the fixed password (control
                // & 3 of 0 and 2). Bits 2–3 set to 3 let the extract target ask for up to four
                // listed members, and bit 7 clear leaves out the missing-name probe.
                write_seed("extract", 0x00 | 0x04 * 3, a);
                write_seed("extract", 0x02 | 0x04 * 3, a);
            }
        }
        closedir(d);
    }

    const std::vector<Bytes> datas = {
        {}, {'x'}, sample_text(200, 1), sample_text(3000, 2), sample_wave(2000, 1), sample_wave(2400, 2),
        Bytes(500, 0), sample_text(20000, 3),
    };
    // Six methods times four variants, 24 archives: variant bit 0 makes the archive solid, bit 1
    // adds the password.
    for (int method = 0; method <= 5; method++) {
        for (int variant = 0; variant < 4; variant++) {
            PackOptions o;
            o.method = method;
            o.solid = variant & 1;
            if (variant & 2)
                o.password = "password";
            // a.txt takes the 200- or 3000-byte text by method parity, nnn/b always the 3000-byte
            // text (stored when method is 2), and c 500 zero bytes.
            std::vector<PackMember> ms = {member("a.txt", datas[2 + method % 2]), member("nnn/b", datas[3], method == 2),
                                          member("c", datas[6])};
            Bytes a = pack(ms, o);
            write_seed("extract", uint8_t((o.password.empty() ? 0 : 2) | 0x0C), a);
            // Only unencrypted, non-solid archives give unpack seeds. Control 0x04 tells that
            // target: unpacked size 1024 (index 4), not solid, not enciphered.
            if (method > 0 && variant == 0)
                for (const Bytes& s : packed_streams(a))
                    write_seed("unpack", 0x04, s);
        }
    }
    for (int channels = 1; channels <= 4; channels++) {
        PackOptions o;
        o.audio = channels;
        Bytes a = pack({member("w.wav", sample_wave(3000, channels))}, o);
        write_seed("extract", 0x0C, a);
        for (const Bytes& s : packed_streams(a))
            write_seed("unpack", 0x04, s);
        // Roundtrip option byte: method 3, with the audio_modes index in bits 5–7. For 2 channels,
        // (4 + 2) << 5 | 3 = 0xC3 selects audio mode 2. The second byte 0 makes one member.
        Bytes in = {uint8_t(3 | (channels == 4 ? 7 : 4 + channels) << 5), 0};
        Bytes w = sample_wave(1500, channels);
        in.insert(in.end(), w.begin(), w.end());
        write_seed("roundtrip", in[0], Bytes(in.begin() + 1, in.end()));
    }
    for (size_t i = 0; i < datas.size(); i++) {
        Bytes in = {uint8_t(i * 37 % 256)};
        in.insert(in.end(), datas[i].begin(), datas[i].begin() + long(std::min<size_t>(datas[i].size(), 4000)));
        // For example, i = 3 gives option byte 3 | 8 = 11, so method 11 % 6 = 5, solid. The next
        // byte, 111, gives 111 % 3 = 0, one member. Data is capped at 4000 bytes.
        write_seed("roundtrip", uint8_t(i % 6 | (i & 1) << 3), in);
    }

    // fuzz_differential: the generator's parameters (stream_model.cpp,
    // params_from_bytes): seed, control (member count - 1, bit 2: sizes up
    // to the limit), 24-bit size, step weights, table changes, audio, edge,
    // delta and fresh-member shares. Small outputs and some past 1 MiB.
    {
        std::string dir = out_dir + "/differential";
        mkdir(dir.c_str(), 0755);
        const uint32_t sizes[] = {0, 100, 5000, 60000, 1200000, 2900000};
        for (int i = 0; i < 12; i++) {
            uint32_t n = sizes[i % 6];
            // For example, i = 4 gives n = 1200000 and control 1 | 4 = 5: two members, sizes up to
            // the limit. It also counts as big, so bytes 8, 9 and 13 take their big values.
            uint8_t control = uint8_t(i / 3 % 4 | (n >= 70000 ? 4 : 0));
            bool big = n > 200000;
            // n goes in as three bytes, high byte first; 2900000 fits because it is below 2^24.
            Bytes p = {uint8_t(i), 0x5e, 0x1d, uint8_t(i * 29), control, uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n),
                       uint8_t(big ? 4 : 60), uint8_t(big ? 220 : 60), 30, 10, 30, uint8_t(big ? 1 : 20),
                       uint8_t(i % 2 ? 80 : 0), 64, 128, 32};
            std::ofstream out(dir + "/seed_" + std::to_string(i), std::ios::binary);
            out.write(reinterpret_cast<const char*>(p.data()), std::streamsize(p.size()));
        }
    }

    // Magic values of the format: the marker, block kinds with their usual
    // flags, methods and versions, and the table-change symbol's neighbours.
    std::ofstream dict(out_dir + "/archive.dict");
    dict << "marker=\"Rar!\\x1a\\x07\\x00\"\n"
            "marker_old=\"RE~^\"\n"
            "main=\"\\x73\\x00\\x00\\x0d\\x00\"\n"
            "main_solid=\"\\x73\\x08\\x00\\x0d\\x00\"\n"
            "file=\"\\x74\\x00\\x80\"\n"
            "file_solid=\"\\x74\\x10\\x80\"\n"
            "file_enc=\"\\x74\\x04\\x80\"\n"
            "file_dir=\"\\x74\\xe0\\x80\"\n"
            "file_large=\"\\x74\\x00\\x81\"\n"
            "comment=\"\\x75\"\n"
            "sub=\"\\x77\"\n"
            "protect=\"\\x78\"\n"
            "end=\"\\x7b\\x00\\x40\\x07\\x00\"\n"
            "ver20_stored=\"\\x14\\x30\"\n"
            "ver20_m3=\"\\x14\\x33\"\n"
            "ver15=\"\\x0f\\x30\"\n"
            "ver29=\"\\x1d\\x33\"\n"
            "big32=\"\\xff\\xff\\xff\\xff\"\n"
            "name_max=\"\\xff\\xff\"\n";
    return 0;
}
