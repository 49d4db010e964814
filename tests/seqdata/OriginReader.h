// Test helper: the bases of a GenBank record's ORIGIN section, upper case.
#pragma once

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

#include "support/TestData.h"

inline std::string ReadOriginBases(const std::string& relative) {
  std::ifstream in(TestDataPath(relative));
  std::string line, bases;
  bool inOrigin = false;
  while (std::getline(in, line)) {
    // rfind at position 0 matches only at the start of the line, so this is a prefix test; the
    // ORIGIN line itself adds no bases.
    if (line.rfind("ORIGIN", 0) == 0) {
      inOrigin = true;
      continue;
    }
    // The record end stops reading, so only the first record counts; a "//" line before any ORIGIN
    // line gives an empty string.
    if (line.rfind("//", 0) == 0) break;
    if (!inOrigin) continue;
    // Position numbers and spaces are dropped; only letters are kept.
    for (char c : line)
      if (std::isalpha(static_cast<unsigned char>(c))) bases += static_cast<char>(std::toupper(c));
  }
  return bases;
}
