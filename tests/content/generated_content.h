// Runs build/make-content once per test process into a fresh temporary
// folder (removed at exit) and hands out its files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The folder with stupid.it, kwelm and nnn/*.jpg; empty when the generator failed.
const std::string& generated_content();
// Runs the generator into a new temporary folder; returns the folder or "" on failure.
std::string run_generator();
// An empty temporary folder (removed at exit), made once: runs of the program
// that must not find content of the user's own take it as XDG_DATA_HOME.
const std::string& empty_data_home();
std::vector<uint8_t> read_bytes(const std::string& path);
