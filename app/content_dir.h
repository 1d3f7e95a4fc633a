// Where the show's two files ("stupid.it" and "kwelm") come from when -C is
// not given: the working directory, then $XDG_DATA_HOME/tamblin (by default
// ~/.local/share/tamblin), then the data folder installed beside the program,
// found from the executable's own path so that a staged or moved install works
// too; on Windows the working folder, then the program's own folder. A folder
// counts only when it holds both files, so the music and the pictures never
// come from two places. Folder names are UTF-8.
#pragma once
#include <string>
#include <vector>

#include "options.h"

// The folders looked at, in order of preference.
std::vector<std::string> content_candidates();
// The first of folders that holds both files; empty when none does.
std::string first_content_dir(const std::vector<std::string>& folders);
// Without -C, points options.directory at the folder found (if it is not the
// working directory) and makes the file names given on the command line
// absolute, so that they still name places in the working directory.
void locate_content(Options& options);
