// The packer: writes RAR 2.x archives that extract_to_memory reads back.
// Members are stored or compressed with the 2.0 method (LZ blocks over a
// 1 MiB window, audio blocks for sampled sound), optionally under the 2.0
// cipher, optionally as one solid stream. The same inputs give the same bytes.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct PackMember {
    std::string name;            // path inside the archive; '/' becomes '\'
    std::vector<uint8_t> data;
    uint32_t dos_time = 0;       // DOS date-time, see dos_time_from_unix
    uint32_t attr = 0x20;        // DOS attributes (archive bit)
    bool store = false;          // keep as it is (already compressed data)
};

struct PackOptions {
    int method = 3;              // 0 stores, 1 (fastest) .. 5 (smallest)
    std::string password;        // empty: members are not encrypted
    bool solid = false;          // one decoder stream across compressed members
    int audio = 0;               // 0 off, -1 where it pays, 1..4 forced channels
};

// A member's bytes, taken in pieces.
class PackReader {
public:
    virtual ~PackReader() = default;
    // Fills buffer with up to count of the next bytes and returns how many
    // (0 only at the end), or -1 on a read error.
    virtual int64_t read(uint8_t* buffer, size_t count) = 0;
    // Whether rewind can start the bytes over; a member that turns out
    // not to shrink is then read again to be stored, instead of being kept
    // aside in a temporary file while it is packed.
    virtual bool rewindable() const { return false; }
    virtual bool rewind() { return false; }
};

// The bytes of a buffer that outlives the reader.
class PackMemoryReader : public PackReader {
public:
    PackMemoryReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    int64_t read(uint8_t* buffer, size_t count) override;
    bool rewindable() const override { return true; }
    bool rewind() override
    {
        at_ = 0;
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// A member's name and attributes, as in PackMember.
struct PackEntry {
    std::string name;
    uint32_t dos_time = 0;
    uint32_t attr = 0x20;
    bool store = false;
};

// Writes an archive member by member as their bytes are read, into a
// temporary file beside path that finish renames into place; memory stays
// bounded whatever the members' sizes. A failed call leaves the writer
// unusable; the temporary file goes when the writer does, or at
// pack_remove_partial_archives.
class PackWriter {
public:
    PackWriter();
    ~PackWriter();
    PackWriter(const PackWriter&) = delete;
    PackWriter& operator=(const PackWriter&) = delete;

    // Refuses an existing path unless overwrite.
    bool open(const std::string& path, const PackOptions& options, bool overwrite, std::string* error);
    bool add(const PackEntry& entry, PackReader* source, std::string* error);
    bool finish(std::string* error);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Removes the temporary file of every archive being written in this
// process. Only unlink is called, so a signal handler may call it before it
// ends the process.
void pack_remove_partial_archives();

// Writes the archive through a temporary file renamed into place, so a
// failure leaves nothing behind; refuses an existing path unless overwrite.
// Returns false with a one-line reason in *error (when error is not null).
bool pack_archive(const std::string& path, const std::vector<PackMember>& members,
                  const PackOptions& options, bool overwrite, std::string* error);

// The name a member is stored (and extracted) under: its name with every
// '/' as '\\'.
std::string pack_stored_name(const std::string& name);

// Seconds since 1970 (UTC) as a DOS date-time, clamped to 1980..2107.
uint32_t dos_time_from_unix(int64_t seconds);
