// pack_members, the packer's call for C: each source is read in pieces,
// from memory or through its read call, into a PackWriter; the reason of a
// failure becomes the calling thread's, as for every call of the library.
#include <algorithm>
#include <string>

#include "pack.h"
#include "quarrypak.h"
#include "walk.h"

namespace {

int fail(const std::string& reason)
{
    set_failure_reason(reason.c_str());
    return 0;
}

// A source read through its call, which takes at most 32 bits of count.
class CallReader : public PackReader {
public:
    explicit CallReader(const PackSource& s) : s_(s) {}
    int64_t read(uint8_t* buffer, size_t count) override
    {
        const uint32_t n = uint32_t(std::min<size_t>(count, uint32_t(1) << 30));
        int64_t got = s_.read(s_.read_context, buffer, n);
        return got < 0 || got > int64_t(n) ? -1 : got;
    }

private:
    const PackSource& s_;
};

}  // namespace

int pack_members(const char* archive_path, const PackSource* sources, uint32_t count, const PackSettings* settings)
{
    if (!archive_path || (count > 0 && !sources))
        return fail("missing argument");
    PackOptions options;
    bool overwrite = false;
    if (settings) {
        options.method = settings->method;
        options.password = settings->password ? settings->password : "";
        options.solid = settings->solid != 0;
        options.audio = settings->audio;
        overwrite = settings->overwrite != 0;
    }
    for (uint32_t i = 0; i < count; i++) {
        if (!sources[i].name)
            return fail("missing argument");
        if (!sources[i].data && !sources[i].read)
            return fail(std::string("no data and no read call for ") + sources[i].name);
    }
    std::string error;
    PackWriter writer;
    if (!writer.open(archive_path, options, overwrite, &error))
        return fail(error);
    for (uint32_t i = 0; i < count; i++) {
        const PackSource& s = sources[i];
        PackEntry entry{s.name, s.dos_time, s.attr, s.store != 0};
        bool ok;
        if (s.data) {
            PackMemoryReader reader(s.data, size_t(s.size));
            ok = writer.add(entry, &reader, &error);
        } else {
            CallReader reader(s);
            ok = writer.add(entry, &reader, &error);
        }
        if (!ok)
            return fail(error);
    }
    if (!writer.finish(&error))
        return fail(error);
    set_failure_reason("");
    return 1;
}
