// quarrypak a: packs files into a new archive.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "os_file.h"
#include "pack.h"
#include "tool_os.h"

// Printed on standard output for -h or --help, and passed to usage_error for bad arguments.
static const char add_usage[] =
    "usage: quarrypak a ARCHIVE [-f] [-p PASSWORD | -p -] [-s] [-m0..-m5] [-mm | -mm=N] FILE...\n"
    "Packs each FILE into the new archive ARCHIVE, named by its path with '/' as '\\',\n"
    "without a leading '/' or drive letter and without '.' or '..' components\n"
    "(each name so changed is said on standard error).\n"
    "  -f          overwrite ARCHIVE if it exists\n"
    "  -p PASSWORD encrypt every member with the 2.0 cipher; other users can\n"
    "              read PASSWORD in the process list while the tool starts\n"
    "  -p -        read the password from standard input (one line)\n"
    "  -s          solid archive: compressed members share one stream\n"
    "  -m0         store; -m1 (fastest) to -m5 (smallest) compress; -m3 is the default\n"
    "  -mm         use audio blocks where they pay (sampled sound)\n"
    "  -mm=N       force audio blocks with N channels (1 to 4)\n"
    "  --          ends the options\n"
    "Member times come from the files, or from SOURCE_DATE_EPOCH when it is set.\n"
    "Exit status: 0 packed, 1 failed (the reason goes to standard error; no\n"
    "archive is left behind), 2 usage error.\n";

// The name a file is stored under: its path without a leading '/' or drive
// letter and without '.' or '..' components, so that no extractor is asked to
// write outside its folder. Empty when nothing is left.
static std::string safe_member_name(const std::string& path)
{
    std::string rest = path;
    // OR-ing with 0x20 lowercases an ASCII letter, so both 'C:' and 'c:' are stripped.
    if (rest.size() >= 2 && ((rest[0] | 0x20) >= 'a' && (rest[0] | 0x20) <= 'z') && rest[1] == ':')
        rest.erase(0, 2);
    std::string name, part;
    // The loop runs one past the end so the last component is flushed, and either separator
    // splits. '/a/./b/../c' gives 'a/b/c' because '..' is dropped, not resolved; 'C:\x\..\y' gives
    // 'x/y'.
    for (size_t i = 0; i <= rest.size(); i++) {
        if (i < rest.size() && rest[i] != '/' && rest[i] != '\\') {
            part += rest[i];
            continue;
        }
        if (!part.empty() && part != "." && part != "..")
            name += (name.empty() ? "" : "/") + part;
        part.clear();
    }
    return name;
}

// A file read in pieces through its descriptor; a regular file can be read
// again from the start.
class FileReader : public PackReader {
public:
    // Owns fd and closes it when destroyed.
    explicit FileReader(int fd) : fd_(fd) {}
    ~FileReader() override { os_close(fd_); }
    int64_t read(uint8_t* buffer, size_t count) override
    {
        // May return fewer bytes than asked for. A negative result records errno for error().
        int64_t n = os_read_some(fd_, buffer, count);
        if (n < 0)
            error_ = errno;
        return n;
    }
    // cmd_add hands it only files it has checked to be regular, so seeking back to 0 can restart
    // the read.
    bool rewindable() const override { return true; }
    bool rewind() override { return os_seek_fd(fd_, 0); }
    // Non-zero after a failed read, which lets cmd_add tell a read error from the writer's own.
    int error() const { return error_; }

private:
    int fd_;
    int error_ = 0;
};

static int add_fail(const std::string& reason)
{
    std::fprintf(stderr, "quarrypak: %s\n", reason.c_str());
    return exit_failed;
}

static int add_usage_error(const std::string& reason)
{
    return usage_error(reason.c_str(), add_usage);
}

int cmd_add(int argc, char** argv)
{
    std::string archive;
    std::vector<std::string> files;
    PackOptions options;
    bool overwrite = false;
    bool options_done = false;
    // The first non-option is the archive and the rest are files. Options may come between them
    // until '--'.
    for (int i = 0; i < argc; i++) {
        std::string a = argv[i];
        // A lone '-' is not an option, so it is taken as a name.
        if (!options_done && a.size() > 1 && a[0] == '-') {
            if (a == "--help" || a == "-h") {
                std::fputs(add_usage, stdout);
                return exit_ok;
            } else if (a == "--") {
                options_done = true;
            } else if (a == "-f") {
                overwrite = true;
            } else if (a == "-s") {
                options.solid = true;
            } else if (a == "-p") {
                if (++i >= argc)
                    return add_usage_error("-p needs a password");
                // "-": one line of standard input, read once the options are known.
                options.password = std::strcmp(argv[i], "-") == 0 ? "-" : keep_password(argv[i]);
                // An empty password argument is refused as a usage error.
                if (options.password.empty())
                    return add_usage_error("-p needs a password");
            } else if (a.size() == 3 && a[1] == 'm' && a[2] >= '0' && a[2] <= '5') {
                options.method = a[2] - '0';
            } else if (a == "-mm") {
                // -1 lets the writer decide for each member whether audio blocks pay; 1 to 4
                // forces that many channels.
                options.audio = -1;
            } else if (a.size() == 5 && a.compare(0, 4, "-mm=") == 0 && a[4] >= '1' && a[4] <= '4') {
                options.audio = a[4] - '0';
            } else {
                return add_usage_error("unknown option " + a);
            }
        } else if (archive.empty()) {
            archive = a;
        } else {
            files.push_back(a);
        }
    }
    if (archive.empty() || files.empty())
        return add_usage_error("an archive and at least one file are needed");
    // Audio blocks need compression, so -mm with -m0 is refused before anything is read or
    // written.
    if (options.audio != 0 && options.method == 0)
        return add_usage_error("audio blocks need a compressing method (-m1 to -m5)");
    if (options.password == "-") {
        std::string line;
        const char* password = nullptr;
        // The line is read only after every option is parsed. An empty line is refused.
        if (!obtain_password(archive.c_str(), "-", &line, &password))
            return exit_failed;
        if (line.empty())
            return add_fail("no password on standard input");
        options.password = line;
    }

    bool fixed_time = false;
    int64_t epoch = 0;
    // An empty SOURCE_DATE_EPOCH counts as unset. Otherwise it must be a whole, non-negative
    // decimal: '42' is taken, while '42s' or '-1' fails the run.
    if (const char* sde = std::getenv("SOURCE_DATE_EPOCH"); sde && *sde) {
        char* end = nullptr;
        errno = 0;
        long long v = std::strtoll(sde, &end, 10);
        if (errno || *end || v < 0)
            return add_fail(std::string("SOURCE_DATE_EPOCH is not a number of seconds: ") + sde);
        fixed_time = true;
        epoch = v;
    }

    // Every file is looked at before the archive is begun; each is then
    // read in pieces as it is packed.
    std::vector<PackEntry> entries;
    // A missing or non-regular path fails here, before any archive is started. Names and times are
    // settled now, so the later loop only opens and reads.
    for (const std::string& f : files) {
        bool regular = false;
        int64_t modified = 0;
        if (!file_modified(f.c_str(), &regular, &modified))
            return add_fail(shown(f.c_str()) + ": " + std::strerror(errno));
        if (!regular)
            return add_fail(shown(f.c_str()) + ": not a regular file");
        PackEntry e;
        e.name = safe_member_name(f);
        if (e.name.empty())
            return add_fail(shown(f.c_str()) + ": no name is left to store it under");
        // The notice appears only when cleaning changed the stored form of the name.
        if (pack_stored_name(e.name) != pack_stored_name(f))
            std::fprintf(stderr, "quarrypak: %s stored as %s\n", shown(f.c_str()).c_str(),
                         shown(pack_stored_name(e.name).c_str()).c_str());
        // When SOURCE_DATE_EPOCH is set it replaces every file's own time, so repeated runs store
        // the same times.
        e.dos_time = dos_time_from_unix(fixed_time ? epoch : modified);
        entries.push_back(std::move(e));
    }
    std::string error;
    PackWriter writer;
    // Without -f, the open fails when the archive already exists.
    if (!writer.open(archive, options, overwrite, &error))
        return add_fail(error);
    // entries[i] was built from files[i], so the two stay in the same order.
    for (size_t i = 0; i < files.size(); i++) {
        const std::string& f = files[i];
        // Each file is opened again here, and reader closes it at the end of each loop pass.
        int fd = open_for_reading(f.c_str());
        if (fd < 0)
            return add_fail(shown(f.c_str()) + ": " + std::strerror(errno));
        FileReader reader(fd);
        if (!writer.add(entries[i], &reader, &error)) {
            // A read error is reported with the file's name in preference to the writer's message.
            if (reader.error())
                return add_fail(shown(f.c_str()) + ": read error: " + std::strerror(reader.error()));
            return add_fail(error);
        }
    }
    // finish completes the archive; every earlier return skips it.
    if (!writer.finish(&error))
        return add_fail(error);
    return exit_ok;
}
