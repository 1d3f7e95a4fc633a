/*
 * Builds test expectations straight from module files through libopenmpt, and records sync
 * callbacks. open_module reads a whole file into memory and opens it with libopenmpt's logging
 * silenced. note_starts_along_orders and module_instrument_count each open and destroy their own
 * module. sync_recorder_register attaches record_sync to a handle. record_sync appends to a shared
 * vector under a mutex, and sync_recorder_calls copies that vector under the same mutex.
 */
#include "music_test_support.h"

#include <libopenmpt/libopenmpt.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

const char* const cuyo_module = "/usr/share/games/cuyo/sounds/cuyo.it";
const char* const biniax_module = "/usr/share/games/biniax2/music/biniax_common05.it";

namespace {

// Guards `recorded`, which sync callbacks append to while the test thread reads or clears it.
std::mutex recorder_lock;
std::vector<SyncCall> recorded;

void record_sync(HSYNC, DWORD channel, DWORD data, DWORD user)
{
    // The position is read inside the callback, before the lock is taken, so tests can check which
    // row the sync ran on.
    SyncCall call{user, data, BASS_ChannelGetPosition(channel), std::this_thread::get_id(),
                  std::chrono::steady_clock::now()};
    std::lock_guard<std::mutex> guard(recorder_lock);
    recorded.push_back(call);
}

openmpt_module* open_module(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened or is empty yields no bytes, and libopenmpt is never called.
    if (data.empty())
        return nullptr;
    return openmpt_module_create_from_memory2(data.data(), data.size(), openmpt_log_func_silent, nullptr,
                                              openmpt_error_func_ignore, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

std::vector<NoteStart> note_starts_along_orders(const std::string& path, uint32_t orders)
{
    std::vector<NoteStart> starts;
    openmpt_module* mod = open_module(path);
    if (!mod)
        return starts;
    int32_t channels = openmpt_module_get_num_channels(mod);
    // Per channel, the last instrument seen. A note without an instrument column reuses it:
    // instrument 3 on row 0, then a bare note on row 4, counts as instrument 3.
    std::vector<uint32_t> last(static_cast<size_t>(channels), 0);
    for (uint32_t order = 0; order < orders && int32_t(order) < openmpt_module_get_num_orders(mod); order++) {
        int32_t pattern = openmpt_module_get_order_pattern(mod, int32_t(order));
        for (int32_t row = 0; row < openmpt_module_get_pattern_num_rows(mod, pattern); row++) {
            for (int32_t c = 0; c < channels; c++) {
                uint32_t note = openmpt_module_get_pattern_row_channel_command(mod, pattern, row, c,
                                                                               OPENMPT_MODULE_COMMAND_NOTE);
                uint32_t inst = openmpt_module_get_pattern_row_channel_command(mod, pattern, row, c,
                                                                               OPENMPT_MODULE_COMMAND_INSTRUMENT);
                if (inst)
                    last[c] = inst;
                // Only values 1 to 120 count, stored minus one. A note before any instrument on
                // its channel is skipped.
                if (note >= 1 && note <= 120 && last[c])
                    starts.push_back(NoteStart{order, uint32_t(row), last[c], note - 1});
            }
        }
    }
    openmpt_module_destroy(mod);
    return starts;
}

uint32_t module_instrument_count(const std::string& path)
{
    openmpt_module* mod = open_module(path);
    if (!mod)
        return 0;
    int32_t n = openmpt_module_get_num_instruments(mod);
    // Modules without instruments count their samples instead.
    if (n == 0)
        n = openmpt_module_get_num_samples(mod);
    openmpt_module_destroy(mod);
    return uint32_t(n);
}

std::vector<SyncCall> sync_recorder_calls()
{
    std::lock_guard<std::mutex> guard(recorder_lock);
    return recorded;
}

void sync_recorder_clear()
{
    std::lock_guard<std::mutex> guard(recorder_lock);
    recorded.clear();
}

void sync_recorder_register(HMUSIC handle, uint32_t instrument, uint32_t note, DWORD user)
{
    // Note goes in the high 16 bits, instrument in the low: instrument 2 with note 0xFFFF gives
    // 0xFFFF0002.
    BASS_ChannelSetSync(handle, BASS_SYNC_MUSICINST, (note << 16) | instrument, record_sync, user);
}

bool have_module(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

void set_test_env(const char* name, const char* value)
{
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

void unset_test_env(const char* name)
{
#ifdef _WIN32
    // On Windows an empty value removes the variable.
    _putenv_s(name, "");
#else
    unsetenv(name);
#endif
}
