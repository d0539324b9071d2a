// Window manager: classes and windows, messages, painting, input, menus, resources, dialogs and controls, the clipboard.
#ifndef PELLORA_W32USER_H
#define PELLORA_W32USER_H

#include "w32types.h"

#define SW_SHOWDEFAULT 10

#endif
