// quarrypak x into a folder: members become files and folders below DIR.
#pragma once
#include <vector>

// Extracts every member of the archive, or those whose names match one of
// `wanted` (as the library matches names), below the folder dir (made when
// missing). Returns the exit status: 0 when every member was written, 1 when
// any was refused, failed or not found (each said on standard error).
int extract_tree(const char* archive, const char* password, const char* dir, bool force,
                 const std::vector<const char*>& wanted);
