#include "show_lock.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace {

std::mutex show_mutex;
std::atomic<std::thread::id> lock_owner{};

// Notes that arrived on the thread holding the lock; only that thread touches
// them, and show_unlock applies them before anyone else can take the lock.
constexpr int32_t pending_capacity = 64;
NoteEffect* pending[pending_capacity];
int32_t pending_count = 0;

}  // namespace

void show_lock()
{
    show_mutex.lock();
    lock_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

void show_unlock()
{
    for (int32_t i = 0; i < pending_count; i++)
        pending[i]();
    pending_count = 0;
    lock_owner.store(std::thread::id(), std::memory_order_relaxed);
    show_mutex.unlock();
}

void show_run_note(NoteEffect* effect)
{
    if (lock_owner.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
        if (pending_count < pending_capacity)
            pending[pending_count++] = effect;
        else
            effect();  // never in practice; better early than lost
        return;
    }
    show_lock();
    effect();
    show_unlock();
}
