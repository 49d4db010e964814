// A look at command routing for tests that follow a key or a menu item to
// the handler it reaches.
#pragma once

#include "platform/core/GdiTypes.h"

class CCmdTarget;

// Told of every command handler about to run: the command id and the object
// whose message map holds the handler. Null switches it off.
using CommandProbe = void (*)(UINT id, CCmdTarget* target);
void AfxSetCommandProbe(CommandProbe probe);
