/* A C99 program built against an installed quarrypak, as any other program
 * would be: use_quarrypak ARCHIVE PASSWORD MEMBER EXPECTED LOG extracts
 * MEMBER from ARCHIVE, from the file and from its bytes in memory, and
 * compares it with the file EXPECTED, lists the archive both ways, asks for
 * a member that is not there, and logs to LOG. Prints one line per check;
 * exit status 0 when all passed. */
#include <quarrypak.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;

static void check(int ok, const char* what)
{
    printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (!ok)
        failures++;
}

/* The whole file, or null (with *size 0) when it cannot be read. */
static uint8_t* read_file(const char* path, size_t* size)
{
    FILE* file = fopen(path, "rb");
    uint8_t* bytes = NULL;
    long length;
    *size = 0;
    if (!file)
        return NULL;
    if (fseek(file, 0, SEEK_END) == 0 && (length = ftell(file)) >= 0 && fseek(file, 0, SEEK_SET) == 0) {
        bytes = malloc(length > 0 ? (size_t)length : 1);
        if (bytes && fread(bytes, 1, (size_t)length, file) == (size_t)length) {
            *size = (size_t)length;
        } else {
            free(bytes);
            bytes = NULL;
        }
    }
    fclose(file);
    return bytes;
}

static int same_bytes(const uint8_t* got, uint32_t got_size, const uint8_t* expected, size_t expected_size)
{
    return got && got_size == expected_size && memcmp(got, expected, expected_size) == 0;
}

static int contains(const uint8_t* bytes, size_t size, const char* text)
{
    size_t length = strlen(text);
    size_t at;
    for (at = 0; length <= size && at <= size - length; at++)
        if (memcmp(bytes + at, text, length) == 0)
            return 1;
    return 0;
}

struct Listing {
    const char* member;
    unsigned count;
    unsigned found;
    uint32_t member_size;
    int names_whole;
};

static void note_entry(const MemberEntry* entry, void* context)
{
    struct Listing* listing = context;
    listing->count++;
    if (entry->whole_name_size != strlen(entry->name) || memcmp(entry->whole_name, entry->name, entry->whole_name_size) != 0)
        listing->names_whole = 0;
    if (compare_member_names(entry->name, listing->member) == 0) {
        listing->found++;
        listing->member_size = entry->unp_size;
    }
}

int main(int argc, char** argv)
{
    const char* archive;
    const char* password;
    const char* member;
    size_t expected_size;
    uint8_t* expected;
    uint8_t* bytes = NULL;
    uint32_t size = 0;
    struct Listing listing = {0, 0, 0, 0, 1};
    unsigned members;
    uint8_t* archive_bytes;
    size_t archive_size;
    uint8_t* log_bytes;
    size_t log_size;

    if (argc != 6) {
        fprintf(stderr, "usage: use_quarrypak ARCHIVE PASSWORD MEMBER EXPECTED LOG\n");
        return 2;
    }
    archive = argv[1];
    password = argv[2];
    member = argv[3];
    expected = read_file(argv[4], &expected_size);
    if (!expected) {
        fprintf(stderr, "use_quarrypak: cannot read %s\n", argv[4]);
        return 2;
    }
    quarrypak_set_log(argv[5]);

    check(extract_to_memory(&bytes, &size, member, archive, password) == 1, "extract_to_memory returns 1");
    check(same_bytes(bytes, size, expected, expected_size), "extract_to_memory delivers the member's bytes");
    check(strcmp(extract_failure_reason(), "") == 0, "no reason after a success");
    free(bytes);

    bytes = NULL;
    size = 0;
    check(extract_to_memory(&bytes, &size, "not in the archive", archive, password) == 0,
          "extract_to_memory of a missing member returns 0");
    check(strcmp(extract_failure_reason(), "member not found") == 0, "its reason is \"member not found\"");
    free(bytes);

    listing.member = member;
    check(list_members(archive, note_entry, &listing) == 1, "list_members walks the whole archive");
    check(listing.found == 1 && listing.member_size == expected_size, "list_members names the member with its size");
    check(listing.names_whole, "entries carry the whole name");
    members = listing.count;

    /* The archive in memory gives what the file gives. */
    archive_bytes = read_file(archive, &archive_size);
    check(archive_bytes != NULL, "the archive is read into memory");
    bytes = NULL;
    size = 0;
    check(extract_from_buffer(&bytes, &size, member, archive_bytes, archive_size, password) == 1,
          "extract_from_buffer returns 1");
    check(same_bytes(bytes, size, expected, expected_size), "extract_from_buffer delivers the member's bytes");
    free(bytes);
    memset(&listing, 0, sizeof listing);
    listing.member = member;
    listing.names_whole = 1;
    check(list_members_buffer(archive_bytes, archive_size, note_entry, &listing) == 1 && listing.count == members &&
              listing.found == 1,
          "list_members_buffer lists what list_members lists");
    free(archive_bytes);

    /* The calls above went to the log, without the password. */
    log_bytes = read_file(argv[5], &log_size);
    check(log_bytes && log_size > 0, "the calls were logged where quarrypak_set_log said");
    check(log_bytes && !contains(log_bytes, log_size, password), "the log does not hold the password");
    free(log_bytes);

    free(expected);
    return failures == 0 ? 0 : 1;
}
