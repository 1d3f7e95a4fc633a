// Shared by the music layer's tests: the real modules they play, a count of
// note starts made straight from the pattern data, and a recorder of syncs.
#pragma once
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "music.h"

struct NoteStart {
    uint32_t order, row, instrument;
    uint32_t note;  // 0 (C-0) to 119 (B-9)
};

// The note starts of orders [0, orders) played straight along the order list
// (no jumps or loops: the test modules have none), read through libopenmpt's
// pattern accessors. Empty when the module cannot be read.
std::vector<NoteStart> note_starts_along_orders(const std::string& path, uint32_t orders);

// An instrument count of a module, 0 when it cannot be read.
uint32_t module_instrument_count(const std::string& path);

struct SyncCall {
    DWORD user;
    DWORD note;
    DWORD position;  // BASS_ChannelGetPosition during the call
    std::thread::id thread;
    std::chrono::steady_clock::time_point when;
};

// Every sync registered through sync_recorder_register() lands here.
std::vector<SyncCall> sync_recorder_calls();
void sync_recorder_clear();
// Registers a sync on instrument (note: 0xFFFF any) that records with `user`.
void sync_recorder_register(HMUSIC handle, uint32_t instrument, uint32_t note, DWORD user);

// Environment variables for the code under test, on POSIX and Windows alike.
void set_test_env(const char* name, const char* value);
void unset_test_env(const char* name);

// Skips the test (returns false) when a module the tests play is missing.
bool have_module(const std::string& path);

extern const char* const cuyo_module;
extern const char* const biniax_module;
