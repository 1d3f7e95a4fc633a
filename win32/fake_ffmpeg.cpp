// A stand-in for ffmpeg.exe in the Windows program's tests (it is built as
// tests/fake-ffmpeg/ffmpeg.exe): reads its standard input to the end, as the
// encoder reads the frames, writes how many bytes came into the file named
// by its last argument and appends the count as a line to FAKE_FFMPEG_LOG
// (when set), and exits with FAKE_FFMPEG_STATUS (0 when unset).
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    // The frames are bytes: in text mode the first 0x1A would end them.
    _setmode(_fileno(stdin), _O_BINARY);
    char buffer[65536];
    unsigned long long total = 0;
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
        total += n;
    if (argc > 1) {
        FILE* out = std::fopen(argv[argc - 1], "wb");
        if (!out)
            return 2;
        std::fprintf(out, "%llu bytes in\n", total);
        std::fclose(out);
    }
    if (const char* log_path = std::getenv("FAKE_FFMPEG_LOG")) {
        if (FILE* log = std::fopen(log_path, "ab")) {
            std::fprintf(log, "%llu\n", total);
            std::fclose(log);
        }
    }
    const char* status = std::getenv("FAKE_FFMPEG_STATUS");
    return status ? std::atoi(status) : 0;
}
