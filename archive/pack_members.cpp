// pack_members, the packer's call for C: the sources are read into members
// and written by pack_archive; the reason of a failure becomes the calling
// thread's, as for every call of the library.
#include <cstring>
#include <string>
#include <vector>

#include "pack.h"
#include "quarrypak.h"
#include "walk.h"

namespace {

int fail(const std::string& reason)
{
    set_failure_reason(reason.c_str());
    return 0;
}

// A source's bytes, from memory or through its read call.
bool read_source(const PackSource& s, std::vector<uint8_t>* data, std::string* error)
{
    if (s.data) {
        data->assign(s.data, s.data + s.size);
        return true;
    }
    if (!s.read) {
        *error = std::string("no data and no read call for ") + s.name;
        return false;
    }
    constexpr uint32_t chunk = 1u << 16;
    for (;;) {
        size_t at = data->size();
        data->resize(at + chunk);
        int64_t got = s.read(s.read_context, data->data() + at, chunk);
        if (got < 0 || got > int64_t(chunk)) {
            *error = std::string("cannot read ") + s.name;
            return false;
        }
        data->resize(at + size_t(got));
        if (got == 0)
            return true;
    }
}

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
    std::vector<PackMember> members(count);
    std::string error;
    for (uint32_t i = 0; i < count; i++) {
        const PackSource& s = sources[i];
        if (!s.name)
            return fail("missing argument");
        members[i].name = s.name;
        members[i].dos_time = s.dos_time;
        members[i].attr = s.attr;
        members[i].store = s.store != 0;
        if (!read_source(s, &members[i].data, &error))
            return fail(error);
    }
    if (!pack_archive(archive_path, members, options, overwrite, &error))
        return fail(error);
    set_failure_reason("");
    return 1;
}
