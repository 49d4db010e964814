// Test helper: a sequence that notes the activity mask each time its storage
// is resized, which every read and edit does while it runs.
#pragma once

#include <cstdint>
#include <vector>

#include "appcore/ActivityMask.h"

template <class Sequence>
class MaskWatching : public Sequence {
 public:
  using Sequence::Sequence;
  void ReplaceRange(int64_t pos, int64_t count, int64_t newCount) override {
    m_masksSeen.push_back(g_ActivityMask.load());
    Sequence::ReplaceRange(pos, count, newCount);
  }
  // Whether the storage changed at all and every change saw the bit set.
  bool AlwaysSaw(unsigned bit) const {
    if (m_masksSeen.empty()) return false;
    for (uint64_t mask : m_masksSeen)
      if (!(mask & ActivityBitMask(bit))) return false;
    return true;
  }

  std::vector<uint64_t> m_masksSeen;
};
