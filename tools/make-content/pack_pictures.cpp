#include "content.h"
#include "pack.h"

// The show reads its pictures from this archive with this password; every
// member gets the same time stamp so that the archive's bytes never depend on
// the day it was made (2026-01-01 00:00 UTC).
static const char* const show_password = "glimtglimt";
static const int64_t member_time = 1767225600;

bool pack_pictures(const std::vector<PictureFile>& pictures, const std::string& path, std::string* error)
{
    std::vector<PackMember> members;
    for (const PictureFile& p : pictures) {
        PackMember m;
        m.name = p.name;
        m.data = p.jpeg;
        m.dos_time = dos_time_from_unix(member_time);
        members.push_back(std::move(m));
    }
    PackOptions options;
    options.method = 3;
    options.password = show_password;
    return pack_archive(path, members, options, true, error);
}
