// An allocator for arrays of hundreds of megabytes (the sites of a whole
// genome): a large block is mapped on its own, asked for huge pages, and its
// pages are first touched by several threads at once. On virtual machines a
// first touch of a small page costs microseconds, so an array filled by one
// thread spends most of its time in the kernel. Small blocks come from the
// ordinary heap.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <new>
#include <utility>

#include "platform/core/ParallelFor.h"

// An element made with this is left unconstructed: the caller constructs it
// in place before any use, so several threads can fill one large array.
struct CConstructLater {};

// The arguments for the n elements of a vector to be constructed later:
// `std::vector<T, CLargeBlockAllocator<T>> v(CConstructLaterIterator(0),
// CConstructLaterIterator(n))`.
class CConstructLaterIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = CConstructLater;
  using difference_type = std::ptrdiff_t;
  using pointer = const CConstructLater*;
  using reference = const CConstructLater&;
  CConstructLaterIterator() = default;
  explicit CConstructLaterIterator(size_t at) : m_nAt(at) {}
  reference operator*() const {
    static constexpr CConstructLater tag;
    return tag;
  }
  CConstructLaterIterator& operator++() {
    ++m_nAt;
    return *this;
  }
  CConstructLaterIterator operator++(int) { return CConstructLaterIterator(m_nAt++); }
  bool operator==(const CConstructLaterIterator&) const = default;

 private:
  size_t m_nAt = 0;
};

template <class T>
class CLargeBlockAllocator {
 public:
  using value_type = T;
  CLargeBlockAllocator() = default;
  template <class U>
  CLargeBlockAllocator(const CLargeBlockAllocator<U>&) {}

  T* allocate(size_t n) {
    const size_t bytes = n * sizeof(T);
    if (bytes < kLargeBlock) return static_cast<T*>(::operator new(bytes));
    const size_t mapped = Rounded(bytes);
    void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    madvise(p, mapped, MADV_HUGEPAGE);
    // Fewer threads when some cannot start; whatever fails gives the block back.
    const auto threads = static_cast<unsigned>(WorkerCount());
    try {
      ParallelFor(threads, static_cast<int>(threads), EWorkerPriority::kNormal, [&](int64_t t) {
        auto* bytesOf = static_cast<volatile char*>(p);
        const size_t part = static_cast<size_t>(t);
        for (size_t at = mapped * part / threads / kPage * kPage; at < mapped * (part + 1) / threads; at += kPage)
          bytesOf[at] = 0;
      });
    } catch (...) {
      munmap(p, mapped);
      throw;
    }
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) {
    const size_t bytes = n * sizeof(T);
    if (bytes < kLargeBlock)
      ::operator delete(p);
    else
      munmap(p, Rounded(bytes));
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  void construct(U*, const CConstructLater&) {}
  template <class U>
  bool operator==(const CLargeBlockAllocator<U>&) const {
    return true;
  }

 private:
  static constexpr size_t kLargeBlock = size_t(8) << 20;
  static constexpr size_t kPage = 4096;
  static constexpr size_t kHugePage = size_t(2) << 20;
  static size_t Rounded(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }
};
