// The save routine lives in platform/core, below the settings store that uses
// it too; this header stays for the code that includes it from here.
#pragma once

#include "platform/core/SafeSave.h"
