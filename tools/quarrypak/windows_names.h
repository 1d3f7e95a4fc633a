// How Windows reads file names, for the extractor on Windows: names it
// would take as something other than a file of that name, and the code
// page that archives made on DOS store their names in.
#pragma once
#include <string>
#include <vector>

// Why Windows would not make a file of these path components as named, or
// null: a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$, CONOUT$,
// in any case, with or without an extension), a component ending in a dot
// or a space (dropped), ':' (a stream of a file), <>"|?* or bytes below 0x20.
const char* windows_name_refusal(const std::vector<std::string>& parts);
// Whether Windows reads the path component as a device.
bool windows_device_name(const std::string& component);
// The bytes read as code page 437 (the IBM PC's), as UTF-8.
std::string cp437_to_utf8(const std::string& bytes);
