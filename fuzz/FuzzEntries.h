// The reading paths that fuzzing exercises, one per entry point a file can
// reach. Each takes the bytes of one file, writes them to a scratch file and
// reads that file the way the open path and the documents read it. A
// CException is the readers' way of refusing a file and is caught here;
// anything else (another exception, a crash, a sanitizer report) escapes and
// is a fault. The same functions run the kept regression inputs in the test
// suite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using FuzzEntry = void (*)(const uint8_t* data, size_t size);

// The entry with that name, or null.
FuzzEntry FindFuzzEntry(std::string_view name);
// Every entry name, in a fixed order.
std::vector<std::string> FuzzEntryNames();

// What an entry made of an input: read it, refused it on one of its reading
// paths, or passed over it as recognised as another kind of file.
enum class FuzzOutcome { kRead, kRefused, kPassedOver };
// Runs the entry as the fuzz programs do and tells what it made of the input.
FuzzOutcome RunFuzzEntry(FuzzEntry entry, const uint8_t* data, size_t size);

// Writes the bytes to a scratch file of that name in this process's private
// folder (removed at exit) and returns its path.
std::string WriteFuzzScratch(const void* data, size_t size, const char* name);
