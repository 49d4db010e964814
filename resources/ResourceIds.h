// Program command and resource ids, one block per kind of window. Append only.
#pragma once

#include <cstdint>

// Sequence windows.
enum : uint32_t {
  ID_EDIT_SHOW_CHROMATOGRAM = 32775,  // Edit/Show Chromatogram
};
