/*
 * The generator state, starting at 1, is shared by every show_random draw.
 */
#include "show_random.h"

uint32_t show_random_state = 1;
