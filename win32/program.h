// The program on Windows once its command line is read: fills in the table
// of platform.h and runs tamblin_main (main.cpp). WinMain (win_main.cpp)
// calls it with the words as UTF-8.
#pragma once

int windows_program(int argc, char** argv);
