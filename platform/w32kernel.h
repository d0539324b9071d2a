// Kernel: handles and waits, threads, locks, files and paths, memory, modules, processes, time and errors.
#ifndef PELLORA_W32KERNEL_H
#define PELLORA_W32KERNEL_H

#include "w32types.h"

#endif
