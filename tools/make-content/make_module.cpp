#include "content.h"

std::vector<uint8_t> make_module() { return {}; }
