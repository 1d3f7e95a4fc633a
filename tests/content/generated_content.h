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
std::vector<uint8_t> read_bytes(const std::string& path);
