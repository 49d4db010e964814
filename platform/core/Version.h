// The program's version: one number, set by the build (the CMake project
// version), for every place that shows or writes it.
#pragma once

#ifndef TESSARIN_VERSION
#error "TESSARIN_VERSION comes from the build"
#endif

// "2.1.5"
inline constexpr const char* kTessarinVersion = TESSARIN_VERSION;
// "Tessarin 2.1.5": the name-and-version string of the program.
inline constexpr const char* kTessarinProduct = "Tessarin " TESSARIN_VERSION;
inline constexpr const char16_t* kTessarinProductText = u"Tessarin " TESSARIN_VERSION;
