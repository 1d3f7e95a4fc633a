// PackWriter: the archive goes to its temporary file as it is made. A file
// header is written with room for what is known only at the member's end
// (sizes, CRC, method) and rewritten then; the cipher runs over the packed
// bytes as they leave.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cipher.h"
#include "crc32.h"
#include "os_file.h"
#include "pack.h"
#include "pack_encode.h"
#include "pack_temp.h"

namespace {

// Written as is at the very start of the archive, ahead of the main header (see open).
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
constexpr size_t copy_piece = size_t(1) << 20;

// Little-endian, low byte first, and only the low 16 bits of v: 0x1234 is written as 34 12.
void put16(std::vector<uint8_t>* out, uint32_t v)
{
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}
// Two 16-bit halves, low half first, so 0x11223344 is written as 44 33 22 11.
void put32(std::vector<uint8_t>* out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// The header checksum covers everything after itself.
void seal_header(std::vector<uint8_t>* h)
{
    // Only the low 16 bits of the finished CRC-32 are kept, stored low byte first in the two bytes
    // that every header reserves with put16(h, 0); h must hold at least those two bytes.
    uint32_t crc = ~crc32_update(0xFFFFFFFFu, h->data() + 2, uint32_t(h->size() - 2));
    (*h)[0] = uint8_t(crc);
    (*h)[1] = uint8_t(crc >> 8);
}

// Stores reason only when error is given and always returns false, so callers can write return
// fail(...).
bool fail(std::string* error, const std::string& reason)
{
    if (error)
        *error = reason;
    return false;
}

// Reads until buffer is full or the source ends, so that the pieces the
// encoder sees (and so the packed bytes) do not depend on how much each
// read returns. -1 on a read error.
int64_t fill(PackReader* source, uint8_t* buffer, size_t count)
{
    size_t got = 0;
    while (got < count) {
        int64_t n = source->read(buffer + got, count - got);
        // A count above what was asked is treated like a negative one, as a read error, so got
        // never passes count.
        if (n < 0 || uint64_t(n) > count - got)
            return -1;
        // Zero ends the source: the bytes gathered so far are returned, and the next call returns
        // 0.
        if (n == 0)
            break;
        got += size_t(n);
    }
    return int64_t(got);
}

// An unlinked file beside the archive for a member's raw bytes.
int open_spool(const std::string& path)
{
    // os_create_unique rewrites name to the file it made; removing that name at once leaves only
    // the open descriptor, so no named file stays beside the archive.
    std::string name = path;
    int fd = os_create_unique(&name);
    if (fd >= 0)
        os_remove(name.c_str());
    return fd;
}

}  // namespace

// One archive's state from open through each add to finish. failed is set before each step and
// cleared only when that step succeeds, so any failure makes later add and finish calls refuse.
struct PackWriter::Impl {
    std::string path;
    std::string tmp;            // the temporary file's name
    int fd = -1;
    int slot = -1;
    PackOptions options;
    bool overwrite = false;
    bool failed = false;
    uint64_t offset = 0;        // where the next byte goes
    // Reset in open and carried from member to member; a solid member continues from what the
    // earlier members left in it.
    std::unique_ptr<PackState> state;
    // Set once a member has stayed compressed; only after that can a compressed member continue
    // the solid stream.
    bool compressed_before = false;
    // The pack_chunk read buffer, shared by add and store_again.
    std::vector<uint8_t> input;
    BitWriter bits;
    // The member's bytes on their way out: those not yet a whole cipher block.
    bool encrypt = false;
    CipherState cipher;
    std::vector<uint8_t> pending;
    uint64_t plain_size = 0;    // the member's data before the cipher's padding

    // A writer destroyed before finish takes its temporary file with it.
    ~Impl() { discard(); }

    // Can be called repeatedly: fd and slot are reset, so the file is closed and removed once and
    // the slot is released once.
    void discard()
    {
        if (fd >= 0) {
            os_close(fd);
            fd = -1;
            os_remove(tmp.c_str());
        }
        pack_temp_release(slot);
        slot = -1;
    }

    bool write_error(std::string* error)
    {
        return fail(error, "cannot write " + path + ": " + std::strerror(errno));
    }

    // All archive bytes except the final header rewrite pass through here, so offset tracks the
    // file's length and gives the header and data positions.
    bool put(const uint8_t* p, size_t n, std::string* error)
    {
        if (!os_write_all(fd, p, n))
            return write_error(error);
        offset += n;
        return true;
    }

    // Each member's data starts a new cipher run from the password's key set-up; store_again calls
    // this again when it rewrites the data.
    void start_data()
    {
        plain_size = 0;
        pending.clear();
        if (encrypt)
            init_cipher_key(&cipher, options.password.c_str());
    }

    // plain_size counts bytes before padding. With the cipher only whole 16-byte blocks leave: 20
    // pending bytes plus 30 new ones give 48 encrypted and written, with 2 held for the next call
    // or end_data.
    bool emit(const uint8_t* p, size_t n, std::string* error)
    {
        plain_size += n;
        if (!encrypt)
            return put(p, n, error);
        pending.insert(pending.end(), p, p + n);
        const size_t whole = pending.size() & ~size_t(15);
        for (size_t i = 0; i < whole; i += 16)
            encrypt_block(&cipher, pending.data() + i);
        if (!put(pending.data(), whole, error))
            return false;
        pending.erase(pending.begin(), pending.begin() + ptrdiff_t(whole));
        return true;
    }

    // The cipher's last block is padded with zero bytes.
    bool end_data(std::string* error)
    {
        if (!encrypt || pending.empty())
            return true;
        // E.g. 5 leftover bytes become one block of 5 data bytes and 11 zeros, counted in the
        // packed size but not in plain_size.
        pending.resize(16, 0);
        encrypt_block(&cipher, pending.data());
        bool ok = put(pending.data(), 16, error);
        pending.clear();
        return ok;
    }

    // Called after every piece, so the encoder's output never builds up beyond one piece's worth.
    bool drain_bits(std::string* error)
    {
        bool ok = emit(bits.bytes.data(), bits.bytes.size(), error);
        bits.bytes.clear();
        return ok;
    }

    bool add(const PackEntry& e, PackReader* source, std::string* error);
    bool store_again(const PackEntry& e, PackReader* source, int spool, uint64_t size, uint32_t crc,
                     uint64_t data_at, std::string* error);
};

PackWriter::PackWriter() : impl_(std::make_unique<Impl>()) {}
PackWriter::~PackWriter() = default;

// Any archive already open on this writer is dropped first. failed stays true until the main
// header is written, so a rejected option leaves add and finish refusing.
bool PackWriter::open(const std::string& path, const PackOptions& options, bool overwrite, std::string* error)
{
    Impl& w = *impl_;
    w.discard();
    w.failed = true;
    if (options.method < 0 || options.method > 5)
        return fail(error, "method must be 0 to 5");
    if (options.audio < -1 || options.audio > 4)
        return fail(error, "audio channels must be 1 to 4");
    // The key is set up from c_str() in start_data, so a zero byte inside the password would cut
    // it short; it is refused here.
    if (options.password.size() > max_password)
        return fail(error, "password longer than 254 bytes");
    if (options.password.find('\0') != std::string::npos)
        return fail(error, "password contains a zero byte");
    // Only for an early message; the rename in finish checks overwrite again.
    if (!overwrite && os_exists(path.c_str()))
        return fail(error, path + " already exists (overwrite not allowed)");
    w.path = path;
    w.options = options;
    w.overwrite = overwrite;
    w.encrypt = !options.password.empty();
    w.tmp = path;
    // The archive is written under a unique name beside path; only finish renames it into place.
    w.fd = os_create_unique(&w.tmp);
    if (w.fd < 0)
        return fail(error, "cannot create " + path + ": " + std::strerror(errno));
    // A failed hold (-1) is not an error: discard still removes the file, only the signal handler
    // cannot.
    w.slot = pack_temp_hold(w.tmp.c_str());
    os_usual_file_mode(w.fd);
    w.offset = 0;
    w.state = std::make_unique<PackState>();
    pack_state_reset(w.state.get(), options.method);
    w.compressed_before = false;

    std::vector<uint8_t> head(marker_block, marker_block + 7);
    std::vector<uint8_t> main;
    // Room for the checksum that seal_header fills in.
    put16(&main, 0);
    main.push_back(0x73);
    put16(&main, options.solid ? main_flag_solid : 0);
    put16(&main, 13);
    put16(&main, 0);
    put32(&main, 0);
    seal_header(&main);
    head.insert(head.end(), main.begin(), main.end());
    if (!w.put(head.data(), head.size(), error))
        return false;
    w.failed = false;
    return true;
}

// A failure in any member spoils the whole archive: later add and finish calls are refused, and
// the temporary file goes with the writer.
bool PackWriter::add(const PackEntry& entry, PackReader* source, std::string* error)
{
    Impl& w = *impl_;
    if (w.fd < 0 || w.failed)
        return fail(error, "no archive is being written");
    w.failed = true;
    if (!w.add(entry, source, error))
        return false;
    w.failed = false;
    return true;
}

bool PackWriter::Impl::add(const PackEntry& e, PackReader* source, std::string* error)
{
    if (e.name.empty())
        return fail(error, "empty member name");
    if (e.name.size() > max_name)
        return fail(error, "member name longer than 259 bytes: " + e.name.substr(0, 40) + "...");
    if (e.name.find('\0') != std::string::npos)
        return fail(error, "member name contains a zero byte");
    const std::string name = pack_stored_name(e.name);
    // Both calls below build headers of the same length (32 bytes plus the name), so the final one
    // fits exactly over the placeholder.
    auto header = [&](uint16_t flags, uint64_t packed, uint64_t size, uint32_t crc, bool stored) {
        std::vector<uint8_t> h;
        put16(&h, 0);
        h.push_back(0x74);
        put16(&h, flags);
        put16(&h, uint32_t(32 + name.size()));
        put32(&h, uint32_t(packed));
        put32(&h, uint32_t(size));
        h.push_back(host_os_win32);
        put32(&h, crc);
        put32(&h, e.dos_time);
        h.push_back(unpack_version);
        h.push_back(stored ? 0x30 : uint8_t(0x30 + options.method));
        put16(&h, uint32_t(name.size()));
        put32(&h, e.attr);
        h.insert(h.end(), name.begin(), name.end());
        seal_header(&h);
        return h;
    };
    // A placeholder with zero sizes and CRC reserves the header's place until the member's end.
    const uint64_t header_at = offset;
    {
        std::vector<uint8_t> h = header(0, 0, 0, 0, true);
        if (!put(h.data(), h.size(), error))
            return false;
    }
    const uint64_t data_at = offset;
    input.resize(pack_chunk);
    auto read_error = [&] { return fail(error, "cannot read " + e.name); };
    // The first piece is read before choosing how to pack: an empty member (n == 0) is always
    // stored.
    int64_t n = fill(source, input.data(), input.size());
    if (n < 0)
        return read_error();

    bool stored = options.method == 0 || e.store || n == 0;
    // The first compressed member starts the solid stream fresh; only later compressed members
    // continue it.
    const bool continues = !stored && options.solid && compressed_before;
    // Outside a solid stream a member that does not shrink is stored; its
    // raw bytes are kept aside unless the source can give them again.
    int spool = -1;
    // A solid member is never stored afterwards, and a rewindable source can be read again, so
    // only this remaining case needs a spool.
    if (!stored && !options.solid && !source->rewindable()) {
        spool = open_spool(path);
        if (spool < 0)
            return fail(error, "cannot create a temporary file beside " + path + ": " + std::strerror(errno));
    }
    // Closes the spool on every return from add, after store_again has used it.
    struct SpoolCloser {
        int fd;
        ~SpoolCloser()
        {
            if (fd >= 0)
                os_close(fd);
        }
    } spool_closer{spool};

    start_data();
    if (!stored)
        encode_start(state.get(), options.method, continues);
    uint32_t crc = 0xFFFFFFFFu;
    uint64_t size = 0;
    bool first = true;
    while (n > 0) {
        // Checked before adding, so size never passes max_member: 0x7FFFFFFF bytes pass, one more
        // fails.
        if (size + uint64_t(n) > max_member)
            return fail(error, "member too large (2 GiB at most): " + e.name);
        crc = crc32_update(crc, input.data(), uint32_t(n));
        size += uint64_t(n);
        if (stored) {
            if (!emit(input.data(), size_t(n), error))
                return false;
        } else {
            if (spool >= 0 && !os_write_all(spool, input.data(), size_t(n)))
                return fail(error, std::string("cannot write a temporary file: ") + std::strerror(errno));
            encode_piece(state.get(), &bits, input.data(), size_t(n), options.method, options.audio, first,
                         continues);
            if (!drain_bits(error))
                return false;
        }
        first = false;
        n = fill(source, input.data(), input.size());
        if (n < 0)
            return read_error();
    }
    crc = ~crc;
    if (!stored) {
        encode_finish(state.get(), &bits);
        if (!drain_bits(error))
            return false;
        // plain_size now counts the packed bytes: 1000 raw bytes packing to 1000 or more are
        // stored instead. In a solid stream the packed bytes are kept whatever their size.
        if (!options.solid && plain_size >= size) {
            stored = true;
            if (!store_again(e, source, spool, size, crc, data_at, error))
                return false;
        } else {
            compressed_before = true;
        }
    }
    if (!end_data(error))
        return false;
    // Includes the cipher's padding, so an encrypted member's packed size is a multiple of 16.
    const uint64_t packed = offset - data_at;
    if (packed > 0xFFFFFFFFu)
        return fail(error, "member too large: " + e.name);
    uint16_t flags = file_flag_long_block | file_flag_window_1m;
    if (encrypt)
        flags |= file_flag_encrypted;
    if (continues)
        flags |= file_flag_solid;
    std::vector<uint8_t> h = header(flags, packed, size, crc, stored);
    // Written over the placeholder; offset does not move, so the next member follows this one's
    // data.
    if (!os_write_at(fd, h.data(), h.size(), header_at))
        return write_error(error);
    return true;
}

// Puts the member's raw bytes in place of its packed ones: from the spool,
// or read again from the source, which must give the same bytes.
bool PackWriter::Impl::store_again(const PackEntry& e, PackReader* source, int spool, uint64_t size,
                                   uint32_t crc, uint64_t data_at, std::string* error)
{
    // Cuts the file back to the start of the member's data, dropping the packed bytes; the
    // placeholder header before them stays.
    if (!os_truncate_at(fd, data_at))
        return write_error(error);
    offset = data_at;
    start_data();
    if (spool >= 0) {
        if (!os_seek_fd(spool, 0))
            return fail(error, std::string("cannot read a temporary file: ") + std::strerror(errno));
        for (uint64_t done = 0; done < size;) {
            const size_t n = size_t(std::min<uint64_t>(input.size(), size - done));
            if (!os_read_all(spool, input.data(), n))
                return fail(error, std::string("cannot read a temporary file: ") + std::strerror(errno));
            if (!emit(input.data(), n, error))
                return false;
            done += n;
        }
        return true;
    }
    // Without a spool the source was rewindable; its bytes are copied again and checked against
    // the size and CRC taken while packing.
    if (!source->rewind())
        return fail(error, "cannot read " + e.name + " again");
    uint32_t again = 0xFFFFFFFFu;
    uint64_t total = 0;
    for (;;) {
        int64_t n = fill(source, input.data(), std::min<size_t>(input.size(), copy_piece));
        if (n < 0)
            return fail(error, "cannot read " + e.name);
        if (n == 0)
            break;
        again = crc32_update(again, input.data(), uint32_t(n));
        total += uint64_t(n);
        // More bytes than the first time stop the copy before they are written, and the check
        // below fails.
        if (total > size)
            break;
        if (!emit(input.data(), size_t(n), error))
            return false;
    }
    if (total != size || ~again != crc)
        return fail(error, e.name + " changed while it was packed");
    return true;
}

// The temporary file is closed before renaming so that an error reported at close fails the
// archive.
bool PackWriter::finish(std::string* error)
{
    Impl& w = *impl_;
    if (w.fd < 0 || w.failed)
        return fail(error, "no archive is being written");
    w.failed = true;
    int fd = w.fd;
    // Cleared first so discard neither closes it again nor removes the file by itself.
    w.fd = -1;
    if (os_close(fd) != 0) {
        int saved = errno;
        // discard no longer removes the file once fd is -1, so it is removed here.
        os_remove(w.tmp.c_str());
        w.discard();
        return fail(error, "cannot write " + w.path + ": " + std::strerror(saved));
    }
    const std::string& path = w.path;
    const bool done = os_rename(w.tmp.c_str(), path.c_str(), w.overwrite);
    // Saved before os_remove and discard can change errno.
    const int saved = errno;
    if (!done)
        os_remove(w.tmp.c_str());
    // Releases the signal-handler slot on both paths; after a rename the temporary name no longer
    // exists.
    w.discard();
    if (done)
        return true;
    if (saved == EEXIST)
        return fail(error, path + " already exists (overwrite not allowed)");
    return fail(error, "cannot create " + path + ": " + std::strerror(saved));
}
