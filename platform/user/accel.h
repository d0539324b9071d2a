// Accelerator tables inside the layer.
#ifndef PELLORA_USER_ACCEL_H
#define PELLORA_USER_ACCEL_H

#include "w32types.h"
#include "w32user.h"

#include <vector>

// A copy of the table's entries; false for a handle that is not a table.
bool AccelEntries(HACCEL hAccel, std::vector<ACCEL> *out);

#endif
