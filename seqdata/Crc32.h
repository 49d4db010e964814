// The running CRC-32 of the trace block, the machine identifier and the ids
// of the vector list.
#pragma once

#include <cstddef>
#include <cstdint>

// Reflected CRC-32 (polynomial 0xEDB88320) as a running update without pre-
// or post-inversion: callers start from 0xFFFFFFFF and keep the result as it
// is, so a finished value is the complement of the standard CRC-32 ("abc"
// gives 0xCADBBE3D). The tables are built at compile time, so any thread may
// call this at any moment.
uint32_t UpdateCrc32(const void* data, size_t count, uint32_t crc);
