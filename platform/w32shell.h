// Help, sound, the three-dimensional control look and dropped files.
#ifndef PELLORA_W32SHELL_H
#define PELLORA_W32SHELL_H

#include "w32types.h"

#endif
