#include "pack.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "cipher.h"
#include "crc32.h"
#include "pack_encode.h"

namespace {

constexpr uint8_t marker_block[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
constexpr uint16_t main_flag_solid = 0x08;
constexpr uint16_t file_flag_encrypted = 0x04;
constexpr uint16_t file_flag_solid = 0x10;
constexpr uint16_t file_flag_window_1m = 0x80;  // dictionary-size bits 0xE0 = 100b
constexpr uint16_t file_flag_long_block = 0x8000;
constexpr uint8_t host_os_win32 = 2;
constexpr uint8_t unpack_version = 20;
constexpr size_t max_name = 259;       // the reader's name buffer
constexpr size_t max_password = 254;   // the cipher's key set-up
constexpr uint64_t max_member = 0x7FFFFFFF;  // the reader counts down in 32 signed bits
constexpr uint64_t max_solid = uint64_t(3) << 30;

void put16(std::vector<uint8_t>* out, uint32_t v)
{
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>* out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

uint32_t crc_of(const uint8_t* p, size_t n)
{
    uint32_t crc = 0xFFFFFFFFu;
    while (n) {
        uint32_t piece = uint32_t(std::min<size_t>(n, 1u << 30));
        crc = crc32_update(crc, p, piece);
        p += piece;
        n -= piece;
    }
    return ~crc;
}

// The header checksum covers everything after itself.
void seal_header(std::vector<uint8_t>* out, size_t header_start)
{
    uint32_t crc = crc_of(out->data() + header_start + 2, out->size() - header_start - 2);
    (*out)[header_start] = uint8_t(crc);
    (*out)[header_start + 1] = uint8_t(crc >> 8);
}

bool fail(std::string* error, const std::string& reason)
{
    if (error)
        *error = reason;
    return false;
}

bool check_inputs(const std::vector<PackMember>& members, const PackOptions& options, std::string* error)
{
    if (options.method < 0 || options.method > 5)
        return fail(error, "method must be 0 to 5");
    if (options.audio < -1 || options.audio > 4)
        return fail(error, "audio channels must be 1 to 4");
    if (options.password.size() > max_password)
        return fail(error, "password longer than 254 bytes");
    if (options.password.find('\0') != std::string::npos)
        return fail(error, "password contains a zero byte");
    // The packer addresses a solid stream's history in 32 bits.
    uint64_t solid_total = 0;
    for (const PackMember& m : members) {
        solid_total += m.data.size();
        if (m.name.empty())
            return fail(error, "empty member name");
        if (m.name.size() > max_name)
            return fail(error, "member name longer than 259 bytes: " + m.name.substr(0, 40) + "...");
        if (m.name.find('\0') != std::string::npos)
            return fail(error, "member name contains a zero byte");
        if (m.data.size() > max_member)
            return fail(error, "member too large (2 GiB at most): " + m.name);
    }
    if (options.solid && options.method != 0 && solid_total > max_solid)
        return fail(error, "solid archive too large (3 GiB of members at most)");
    return true;
}

void encrypt_padded(std::vector<uint8_t>* packed, const std::string& password)
{
    packed->resize((packed->size() + 15) & ~size_t(15), 0);
    CipherState cipher;
    init_cipher_key(&cipher, password.c_str());
    for (size_t i = 0; i < packed->size(); i += 16)
        encrypt_block(&cipher, packed->data() + i);
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes, bool overwrite,
                std::string* error)
{
    struct stat st_unused;
    std::string tmp = path + ".XXXXXX";
    std::vector<char> tmpl(tmp.begin(), tmp.end());
    tmpl.push_back('\0');
    int fd = mkstemp(tmpl.data());
    if (fd < 0)
        return fail(error, "cannot create " + path + ": " + std::strerror(errno));
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += size_t(n);
    }
    int saved = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        unlink(tmpl.data());
        return fail(error, "cannot write " + path + ": " + std::strerror(saved));
    }
    // Without overwrite, link() refuses an existing path atomically; where
    // the file system has no hard links, a check just before the rename has
    // to do.
    bool linked = false;
    if (overwrite) {
        if (rename(tmpl.data(), path.c_str()) == 0)
            return true;
        saved = errno;
    } else if (link(tmpl.data(), path.c_str()) == 0) {
        linked = true;
    } else if (errno == EEXIST || lstat(path.c_str(), &st_unused) == 0) {
        saved = EEXIST;
    } else if (rename(tmpl.data(), path.c_str()) == 0) {
        return true;
    } else {
        saved = errno;
    }
    if (!linked) {
        unlink(tmpl.data());
        if (saved == EEXIST)
            return fail(error, path + " already exists (overwrite not allowed)");
        return fail(error, "cannot create " + path + ": " + std::strerror(saved));
    }
    unlink(tmpl.data());
    return true;
}

}  // namespace

std::string pack_stored_name(const std::string& name)
{
    std::string s = name;
    for (char& ch : s)
        if (ch == '/')
            ch = '\\';
    return s;
}

uint32_t dos_time_from_unix(int64_t seconds)
{
    constexpr int64_t first = 315532800;   // 1980-01-01 00:00:00
    constexpr int64_t last = 4354819198;   // 2107-12-31 23:59:58
    seconds = std::clamp(seconds, first, last);
    time_t t = time_t(seconds);
    struct tm tm;
    gmtime_r(&t, &tm);
    return uint32_t(tm.tm_year - 80) << 25 | uint32_t(tm.tm_mon + 1) << 21 | uint32_t(tm.tm_mday) << 16 |
           uint32_t(tm.tm_hour) << 11 | uint32_t(tm.tm_min) << 5 | uint32_t(tm.tm_sec / 2);
}

bool pack_archive(const std::string& path, const std::vector<PackMember>& members,
                  const PackOptions& options, bool overwrite, std::string* error)
{
    if (!check_inputs(members, options, error))
        return false;
    struct stat st;
    if (!overwrite && lstat(path.c_str(), &st) == 0)
        return fail(error, path + " already exists (overwrite not allowed)");

    std::vector<uint8_t> out(marker_block, marker_block + 7);
    size_t at = out.size();
    put16(&out, 0);
    out.push_back(0x73);
    put16(&out, options.solid ? main_flag_solid : 0);
    put16(&out, 13);
    put16(&out, 0);
    put32(&out, 0);
    seal_header(&out, at);

    auto state = std::make_unique<PackState>();
    pack_state_reset(state.get(), options.method);
    bool compressed_before = false;
    for (const PackMember& m : members) {
        const std::string name = pack_stored_name(m.name);
        std::vector<uint8_t> packed;
        bool stored = options.method == 0 || m.store || m.data.empty();
        bool continues = false;
        if (!stored) {
            continues = options.solid && compressed_before;
            packed = encode_member(state.get(), m.data.data(), m.data.size(), options.method,
                                   options.audio, continues);
            // Outside a solid stream a member that does not shrink is
            // stored; inside one, every later member depends on it.
            if (!options.solid && packed.size() >= m.data.size()) {
                stored = true;
            } else {
                compressed_before = true;
            }
        }
        if (stored)
            packed.assign(m.data.begin(), m.data.end());
        uint16_t flags = file_flag_long_block | file_flag_window_1m;
        if (!options.password.empty()) {
            encrypt_padded(&packed, options.password);
            flags |= file_flag_encrypted;
        }
        if (continues)
            flags |= file_flag_solid;
        if (packed.size() > 0xFFFFFFFFu)
            return fail(error, "member too large: " + m.name);

        at = out.size();
        put16(&out, 0);
        out.push_back(0x74);
        put16(&out, flags);
        put16(&out, uint32_t(32 + name.size()));
        put32(&out, uint32_t(packed.size()));
        put32(&out, uint32_t(m.data.size()));
        out.push_back(host_os_win32);
        put32(&out, crc_of(m.data.data(), m.data.size()));
        put32(&out, m.dos_time);
        out.push_back(unpack_version);
        out.push_back(stored ? 0x30 : uint8_t(0x30 + options.method));
        put16(&out, uint32_t(name.size()));
        put32(&out, m.attr);
        out.insert(out.end(), name.begin(), name.end());
        seal_header(&out, at);
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return write_file(path, out, overwrite, error);
}
