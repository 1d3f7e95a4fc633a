/*
 * Hands the command line to tamblin_main and returns its exit code.
 */
#include "entry.h"

int main(int argc, char** argv)
{
    return tamblin_main(argc, argv);
}
