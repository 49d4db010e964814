// What tests look at inside sequences: the storage behind the quality and
// peak accessors (which read the same whether an array is held or not), and
// copies of the per-base arrays.
#pragma once

#include <cstdint>
#include <vector>

#include "seqdata/TraceSequence.h"

struct SequenceStorageProbe {
  static bool StoresQualities(const CNucSequenceBase& s) { return !s.m_qualities.empty(); }
  static bool StoresPeaks(const CTraceSequence& s) { return !s.m_peaks.empty(); }
  // The same qualities, held as an array of zeros.
  static void StoreZeroQualities(CNucSequenceBase& s) { s.QualitiesToWrite(); }
};

// values[from, to) (to < 0: to the end) as elements of type T.
template <class T, class V>
std::vector<T> AsVector(const std::vector<V>& values, int64_t from = 0, int64_t to = -1) {
  const auto end = to < 0 ? values.end() : values.begin() + to;
  return std::vector<T>(values.begin() + from, end);
}
