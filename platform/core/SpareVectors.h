// The large arrays of reading one file (the file image, the decoded samples,
// the read buffer) come and go once a file. Given back to the heap, their
// memory is too often handed on to the system: the heap trims its top when
// it holds more than a threshold, and blocks above another threshold are
// unmapped. The next file then takes fresh pages from the kernel, which costs
// tens of microseconds a page on a busy machine. Instead, the owner of such
// an array hands its memory to the thread's spares when it is done with it,
// and the next array of about the same size is made in that memory.
//
// The spares are the calling thread's alone: an array is never shared, only
// its memory passes from an owner that is gone to a new one. A vector made
// from a spare holds at most an eighth more room than it was asked for, so
// what a document keeps stays about the size it was.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

template <class T>
class CSpareVectors {
 public:
  // Arrays below this many bytes are left to the heap, which keeps small
  // blocks by itself.
  static constexpr size_t kSmallestBytes = 16 * 1024;
  // The most a thread keeps, in bytes and in arrays: spares beyond either
  // are freed, the oldest first.
  static constexpr size_t kMostBytes = size_t(4) << 20;
  static constexpr size_t kMostSpares = 16;

  // Makes v empty with room for n elements: v's own memory when it has room
  // for n and at most an eighth more, else a spare's that fits so, else new
  // memory of exactly n (v's old memory going to the spares).
  static void Reserve(std::vector<T>& v, size_t n) {
    v.clear();
    if (n * sizeof(T) < kSmallestBytes || Fits(v.capacity(), n)) {
      v.reserve(n);
      return;
    }
    Give(v);
    if (Pool* pool = ThisThread()) {
      Slot* best = nullptr;
      for (Slot& s : pool->slots)
        if (Fits(s.vector.capacity(), n) && (!best || s.vector.capacity() < best->vector.capacity())) best = &s;
      if (best) {
        pool->bytes -= best->vector.capacity() * sizeof(T);
        v.swap(best->vector);
        return;
      }
    }
    v.reserve(n);
  }

  // Makes v hold n value-initialised elements, in memory found as Reserve
  // finds it.
  static void Resize(std::vector<T>& v, size_t n) {
    Reserve(v, n);
    v.resize(n);
  }

  // Hands v's memory to the thread's spares; v is left empty without room.
  static void Give(std::vector<T>& v) {
    std::vector<T> given;
    given.swap(v);
    const size_t bytes = given.capacity() * sizeof(T);
    Pool* pool = ThisThread();
    if (!pool || bytes < kSmallestBytes || bytes > kMostBytes) return;
    given.clear();
    // Room is made by freeing the oldest spares.
    for (;;) {
      Slot *empty = nullptr, *oldest = nullptr;
      for (Slot& s : pool->slots) {
        if (s.vector.capacity() == 0)
          empty = empty ? empty : &s;
        else if (!oldest || s.age < oldest->age)
          oldest = &s;
      }
      if (empty && pool->bytes + bytes <= kMostBytes) {
        empty->vector.swap(given);
        empty->age = ++pool->clock;
        pool->bytes += bytes;
        return;
      }
      pool->bytes -= oldest->vector.capacity() * sizeof(T);
      std::vector<T>().swap(oldest->vector);
    }
  }

  // Frees the calling thread's spares.
  static void Release() {
    Pool* pool = ThisThread();
    if (!pool) return;
    for (Slot& s : pool->slots) std::vector<T>().swap(s.vector);
    pool->bytes = 0;
  }

  // Bytes the calling thread keeps.
  static size_t KeptBytes() {
    const Pool* pool = ThisThread();
    return pool ? pool->bytes : 0;
  }

 private:
  struct Slot {
    std::vector<T> vector;
    uint64_t age = 0;
  };
  struct Pool {
    std::array<Slot, kMostSpares> slots;
    size_t bytes = 0;
    uint64_t clock = 0;
    Pool() = default;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    ~Pool() { s_gone = true; }
  };

  // Room for n and at most an eighth more.
  static bool Fits(size_t capacity, size_t n) { return capacity >= n && capacity - n <= n / 8; }

  // Null once the thread's spares are gone (an owner freed while the thread
  // ends, after them): its memory then goes straight back to the heap.
  static Pool* ThisThread() {
    if (s_gone) return nullptr;
    thread_local Pool pool;
    return &pool;
  }

  static thread_local inline bool s_gone = false;
};
