// Stored names are untrusted: each path is opened one folder at a time,
// relative to the target folder and never through a symbolic link (on
// Windows any reparse point, junctions too), so neither a hostile name nor a link planted in the tree
// can put a byte outside it. Names are used whole, never cut: one the file
// system cannot take is refused. A file is written, piece by piece as it is
// decoded, under a temporary name beside its place and renamed there only
// once the member came out whole with the right CRC-32, so a failure never
// leaves a partial file and memory does not grow with the member.
#include "extract_tree.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "commands.h"
#include "member_name.h"
#include "quarrypak.h"
#include "stored_time.h"
#include "temp_file.h"
#include "tool_os.h"

namespace {

struct FolderTime {
    std::vector<std::string> parts;
    uint32_t dos_time;
};

// The file member being written.
struct OpenMember {
    Folder dir = -1;            // its folder
    std::string leaf, path;     // its name in that folder, its path below the root
    TempFile temp;
};

struct Tree {
    Folder root;
    bool force;
    const std::vector<const char*>* wanted;
    std::vector<bool> matched;
    std::set<std::string> written;   // paths this run has put a file at (same_path_key)
    std::vector<FolderTime> folders;  // their times are set after their contents
    OpenMember open;
    std::string first_bad_time;       // the first member whose stored time is no date
    int status;
};

void member_failed(Tree* t, const std::string& shown_name, const std::string& why)
{
    fprintf(stderr, "quarrypak: %s: %s\n", shown_name.c_str(), why.c_str());
    t->status = exit_failed;
}

// The stored name as path components ('\' and '/' both separate, empty
// components dropped); false with *why for a name that must not be used.
bool split_name(const std::string& name, std::vector<std::string>* parts, const char** why)
{
    if (name.find('\0') != std::string::npos) {
        *why = "name holds a NUL byte";
        return false;
    }
    if (name[0] == '/' || name[0] == '\\') {
        *why = "refused: absolute path";
        return false;
    }
    if (((name[0] | 0x20) >= 'a' && (name[0] | 0x20) <= 'z') && name[1] == ':') {
        *why = "refused: drive letter";
        return false;
    }
    std::string part;
    bool too_long = false;
    for (size_t i = 0;; i++) {
        char c = i < name.size() ? name[i] : '\0';
        if (c && c != '/' && c != '\\') {
            part += c;
            continue;
        }
        if (part == "." || part == "..") {
            *why = "refused: '.' or '..' in the path";
            return false;
        }
        too_long |= component_length(part) > component_max;
        if (!part.empty())
            parts->push_back(part);
        part.clear();
        if (!c)
            break;
    }
    if (parts->empty()) {
        *why = "refused: empty name";
        return false;
    }
    // Checked after the whole name, so that a '..' further on is still named.
    if (too_long) {
        *why = "name too long";
        return false;
    }
    return true;
}

std::string joined(const std::vector<std::string>& parts)
{
    std::string s;
    for (const std::string& p : parts)
        s += (s.empty() ? "" : "/") + p;
    return s;
}

std::string system_reason(const char* what, int error)
{
    if (error == ENAMETOOLONG)
        return "name too long";
    if (error == ELOOP)
        return std::string(what) + ": a link or junction is in the way (not followed)";
    return std::string(what) + ": " + strerror(error);
}

// The stored time, when it is a real one; the first that is not is kept
// for the one notice at the end.
bool stored_time(Tree* t, const MemberEntry* e, timespec* time)
{
    if (!dos_time_to_timespec(e->file_time, time)) {
        if (t->first_bad_time.empty())
            t->first_bad_time = shown_name(e);
        return false;
    }
    return true;
}

// Opens the member's temporary file beside its place; false (said) when it
// cannot be written there.
bool open_file(Tree* t, const MemberEntry* e, const std::vector<std::string>& parts)
{
    OpenMember& m = t->open;
    m.path = joined(parts);
    m.leaf = parts.back();
    m.dir = folder_open_below(t->root, parts, parts.size() - 1);
    if (m.dir < 0) {
        member_failed(t, shown_name(e), system_reason("cannot make its folder", errno));
        return false;
    }
    const char* why = nullptr;
    std::string system_why;
    const EntryKind there = folder_entry(m.dir, m.leaf.c_str());
    if (there == EntryKind::folder)
        why = "a folder of that name exists";
    else if (there == EntryKind::other && !t->force)
        why = t->written.count(same_path_key(m.path)) ? "an earlier member has the same path (with -f the later one wins)"
                                                      : "exists (-f overwrites it)";
    else if (there == EntryKind::too_long)
        why = "name too long";
    if (!why && !temp_create(&m.temp, m.dir, "")) {
        system_why = system_reason("cannot create", errno);
        why = system_why.c_str();
    }
    if (why) {
        member_failed(t, shown_name(e), why);
        folder_close(m.dir);
        m.dir = -1;
        return false;
    }
    return true;
}

// The member's end: its file renamed into place when it came out whole,
// else removed with the reason.
void close_file(Tree* t, const MemberEntry* e, const char* failure)
{
    OpenMember& m = t->open;
    if (m.dir < 0)
        return;
    timespec time;
    if (!failure && !m.temp.error && stored_time(t, e, &time))
        file_set_time(m.temp.fd, time);
    bool written = temp_close(&m.temp);
    std::string why;
    if (!written)
        why = system_reason("cannot write", m.temp.error);
    else if (failure)
        why = failure;
    else if (!folder_rename(m.dir, m.temp.name.c_str(), m.leaf.c_str(), t->force))
        why = errno == EEXIST ? "exists (-f overwrites it)" : system_reason("cannot write", errno);
    if (why.empty()) {
        temp_kept(&m.temp);
        t->written.insert(same_path_key(m.path));
    } else {
        temp_discard(&m.temp);
        member_failed(t, shown_name(e), why);
    }
    folder_close(m.dir);
    m.dir = -1;
}

void make_folder(Tree* t, const MemberEntry* e, const std::vector<std::string>& parts)
{
    Folder fd = folder_open_below(t->root, parts, parts.size());
    if (fd < 0)
        return member_failed(t, shown_name(e), system_reason("cannot make the folder", errno));
    folder_close(fd);
    t->folders.push_back({parts, e->file_time});
}

bool selected(Tree* t, const MemberEntry* e)
{
    if (t->wanted->empty())
        return true;
    bool any = false;
    for (size_t i = 0; i < t->wanted->size(); i++) {
        if (names_match((*t->wanted)[i], e)) {
            t->matched[i] = true;
            any = true;
        }
    }
    return any;
}

int begin_member(const MemberEntry* e, void* context)
{
    Tree* t = static_cast<Tree*>(context);
    if (!selected(t, e))
        return 0;
    if (e->header_damaged) {
        member_failed(t, shown_name(e), "header checksum error");
        return 0;
    }
    std::vector<std::string> parts;
    const char* why = nullptr;
    if (!split_name(name_on_this_system(whole_name(e)), &parts, &why) ||
        (why = system_name_refusal(parts)) != nullptr) {
        member_failed(t, shown_name(e), why);
        return 0;
    }
    if (member_is_directory(e)) {
        make_folder(t, e, parts);
        return 0;
    }
    return open_file(t, e, parts);
}

int write_piece(const MemberEntry*, const uint8_t* data, uint32_t size, void* context)
{
    Tree* t = static_cast<Tree*>(context);
    return temp_write(&t->open.temp, data, size);
}

void end_member(const MemberEntry* e, const char* failure, void* context)
{
    close_file(static_cast<Tree*>(context), e, failure);
}

// Folders get their stored times once nothing more is written into them.
void set_folder_times(Tree* t)
{
    for (const FolderTime& f : t->folders) {
        timespec time;
        if (!dos_time_to_timespec(f.dos_time, &time)) {
            if (t->first_bad_time.empty())
                t->first_bad_time = shown(joined(f.parts).c_str());
            continue;
        }
        Folder dir = folder_open_below(t->root, f.parts, f.parts.size() - 1);
        if (dir < 0)
            continue;
        folder_set_time(dir, f.parts.back().c_str(), time);
        folder_close(dir);
    }
}

void count_member(const MemberEntry*, void* context)
{
    ++*static_cast<int*>(context);
}

}  // namespace

int extract_tree(const char* archive, const char* password, const char* dir, bool force,
                 const std::vector<const char*>& wanted)
{
    // The archive's own faults come first, before anything about files.
    int headers = 0;
    bool archive_reported = false;
    if (!list_members(archive, count_member, &headers)) {
        fprintf(stderr, "quarrypak: %s: %s\n", archive, extract_failure_reason());
        if (headers == 0)
            return exit_failed;
        archive_reported = true;
    }
    std::string storage;
    if (!obtain_password(archive, password, &storage, &password))
        return exit_failed;

    Tree t{};
    t.root = folder_open_root(dir);
    if (t.root < 0) {
        fprintf(stderr, "quarrypak: %s: %s\n", dir, strerror(errno));
        return exit_failed;
    }
    t.force = force;
    t.wanted = &wanted;
    t.matched.assign(wanted.size(), false);
    t.status = exit_ok;
    const MemberPieceVisitor visitor = {begin_member, write_piece, end_member};
    if (!walk_member_pieces(archive, password, &visitor, &t)) {
        if (!archive_reported)
            fprintf(stderr, "quarrypak: %s: %s\n", archive, extract_failure_reason());
        t.status = exit_failed;
    }
    if (t.open.dir >= 0) {
        temp_discard(&t.open.temp);
        folder_close(t.open.dir);
    }
    set_folder_times(&t);
    folder_close(t.root);
    // A notice only: the files themselves came out right.
    if (!t.first_bad_time.empty())
        fprintf(stderr, "quarrypak: %s: invalid stored times were not applied (the first: %s)\n", archive,
                t.first_bad_time.c_str());
    for (size_t i = 0; i < wanted.size(); i++)
        if (!t.matched[i])
            member_failed(&t, shown(wanted[i]), "member not found");
    return archive_reported ? exit_failed : t.status;
}
