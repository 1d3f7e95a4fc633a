// The page's console (platform.h, 3): a canvas in the page.
#pragma once
#include "platform.h"

// Sets the four console calls of p to the page's canvas.
void use_web_console(Platform& p);
