#include "pack_temp.h"

#include <atomic>
#include <cstring>

#include "os_file.h"
#include "pack.h"

namespace {

// Fixed storage and lock-free flags: the handler may run at any point, even
// inside a hold or release on the same thread.
constexpr int slot_count = 16;
constexpr size_t path_room = 4096;
enum : int { free_slot, filling, held };

struct Slot {
    std::atomic<int> state{free_slot};
    char path[path_room];
};
Slot slots[slot_count];

}  // namespace

int pack_temp_hold(const char* path)
{
    const size_t n = std::strlen(path);
    if (n >= path_room)
        return -1;
    for (int i = 0; i < slot_count; i++) {
        int expected = free_slot;
        if (slots[i].state.compare_exchange_strong(expected, filling)) {
            std::memcpy(slots[i].path, path, n + 1);
            slots[i].state.store(held);
            return i;
        }
    }
    return -1;
}

void pack_temp_release(int slot)
{
    if (slot >= 0 && slot < slot_count)
        slots[slot].state.store(free_slot);
}

void pack_remove_partial_archives()
{
    for (Slot& s : slots)
        if (s.state.load() == held)
            os_remove(s.path);
}
