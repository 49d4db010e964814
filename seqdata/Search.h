// Display of recognition sites.
#pragma once

#include <cstddef>

// Copies site into out, each run of more than five N written as "(%dN)";
// returns the number of characters written. out is always terminated and
// never holds more than capacity units; what does not fit is cut.
size_t CompressNRuns(char16_t* out, size_t capacity, const char* site);
