#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/core/SpareVectors.h"

namespace {

using Spares = CSpareVectors<int32_t>;

// A vector with room for exactly n values.
std::vector<int32_t> WithRoom(size_t n) {
  std::vector<int32_t> v;
  v.reserve(n);
  return v;
}

struct Released {
  Released() { Spares::Release(); }
  ~Released() { Spares::Release(); }
};

TEST(SpareVectorsTest, ANewArrayTakesASpareWithRoomForItAndAtMostAnEighthMore) {
  const struct {
    size_t given, asked;
    bool kept, taken;
  } cases[] = {
      {100000, 100000, true, true},
      {100000, 90000, true, true},     // 10,000 more than asked, an eighth is 11,250
      {100000, 80000, true, false},    // 20,000 more: the result would hold a quarter more than it needs
      {100000, 100001, true, false},   // too small
      {1000, 1000, false, false},      // 4 KB: left to the heap
  };
  for (const auto& c : cases) {
    Released released;
    std::vector<int32_t> old = WithRoom(c.given);
    const int32_t* memory = old.data();
    Spares::Give(old);
    EXPECT_EQ(old.capacity(), 0u);
    EXPECT_EQ(Spares::KeptBytes(), c.kept ? c.given * sizeof(int32_t) : 0) << c.given << " given";
    std::vector<int32_t> fresh;
    Spares::Reserve(fresh, c.asked);
    if (c.kept) {
      EXPECT_EQ(fresh.data() == memory, c.taken) << c.given << " given, " << c.asked << " asked";
    }
    EXPECT_EQ(Spares::KeptBytes(), c.kept && !c.taken ? c.given * sizeof(int32_t) : 0);
    EXPECT_GE(fresh.capacity(), c.asked);
    EXPECT_LE(fresh.capacity(), c.asked + c.asked / 8);
    EXPECT_TRUE(fresh.empty());
  }
}

TEST(SpareVectorsTest, AThreadKeepsAtMostItsLimitFreeingTheOldestFirst) {
  Released released;
  // 16 spares of a quarter megabyte fill the limit; a 17th frees the first.
  constexpr size_t kQuarter = (size_t(256) << 10) / sizeof(int32_t);
  std::vector<const int32_t*> given;
  for (int i = 0; i < 17; ++i) {
    std::vector<int32_t> v = WithRoom(kQuarter);
    given.push_back(v.data());
    Spares::Give(v);
  }
  EXPECT_EQ(Spares::KeptBytes(), Spares::kMostBytes);
  // An array larger than the limit is never kept.
  std::vector<int32_t> huge = WithRoom(Spares::kMostBytes / sizeof(int32_t) + 1);
  Spares::Give(huge);
  EXPECT_EQ(Spares::KeptBytes(), Spares::kMostBytes);
  std::vector<std::vector<int32_t>> taken(16);
  for (auto& v : taken) {
    Spares::Reserve(v, kQuarter);
    EXPECT_NE(v.data(), given[0]);
    EXPECT_NE(std::find(given.begin() + 1, given.end(), v.data()), given.end());
  }
  EXPECT_EQ(Spares::KeptBytes(), 0u);
}

TEST(SpareVectorsTest, SparesBelongToTheThreadThatGaveThem) {
  Released released;
  std::vector<int32_t> v = WithRoom(50000);
  const int32_t* memory = v.data();
  Spares::Give(v);
  const int32_t* other = nullptr;
  size_t keptThere = 1;
  std::thread([&] {
    keptThere = Spares::KeptBytes();
    std::vector<int32_t> w;
    Spares::Reserve(w, 50000);
    other = w.data();
  }).join();
  EXPECT_EQ(keptThere, 0u);
  EXPECT_NE(other, memory);
  std::vector<int32_t> back;
  Spares::Reserve(back, 50000);
  EXPECT_EQ(back.data(), memory);
}

// An owner made before its thread's spares goes after them when the thread
// ends: its memory then goes straight back to the heap.
TEST(SpareVectorsTest, AnOwnerThatOutlivesItsThreadsSparesFreesItsMemory) {
  struct Owner {
    std::vector<int32_t> samples;
    ~Owner() { Spares::Give(samples); }
  };
  std::thread([] {
    thread_local Owner owner;
    Spares::Reserve(owner.samples, 50000);
    owner.samples.assign(50000, 7);
    // Every slot full, so that a late owner's memory would displace one.
    for (size_t i = 0; i < Spares::kMostSpares; ++i) {
      std::vector<int32_t> spare = WithRoom(60000);
      Spares::Give(spare);
    }
  }).join();
}

}  // namespace
