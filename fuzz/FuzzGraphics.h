// The graphics file (".grs") reader, fuzzed apart from the other entries:
// it is the maps' document and needs the Qt side of the program.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads the bytes as the open path reads a graphics file; one that reads
// is written and read again, and the second writing must give the bytes
// of the first. A refusal (CException) is caught; anything else is a fault.
// Returns whether the file was read.
bool FuzzGraphicsFile(const uint8_t* data, size_t size);
