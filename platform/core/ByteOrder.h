// Explicit byte-order field access. File data is never overlaid with structs:
// every field is assembled from its bytes here.
#pragma once

#include <cstdint>
#include <cstring>

inline uint16_t ReadBE16(const void* p) {
  auto* b = static_cast<const uint8_t*>(p);
  // b[0] << 8 is computed in int, and the cast narrows the result back to 16 bits.
  return static_cast<uint16_t>(b[0] << 8 | b[1]);
}
inline uint32_t ReadBE32(const void* p) {
  auto* b = static_cast<const uint8_t*>(p);
  // Each byte is widened to uint32_t before shifting, so the shift by 24 never passes through a
  // signed int.
  return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}
inline uint64_t ReadBE64(const void* p) {
  auto* b = static_cast<const uint8_t*>(p);
  // The first four bytes form the high word.
  return uint64_t(ReadBE32(b)) << 32 | ReadBE32(b + 4);
}
inline uint16_t ReadLE16(const void* p) {
  auto* b = static_cast<const uint8_t*>(p);
  return static_cast<uint16_t>(b[1] << 8 | b[0]);
}
inline uint32_t ReadLE32(const void* p) {
  auto* b = static_cast<const uint8_t*>(p);
  return uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
}
inline uint64_t ReadLE64(const void* p) {
  auto* b = static_cast<const uint8_t*>(p);
  // The last four bytes form the high word, the reverse of ReadBE64.
  return uint64_t(ReadLE32(b + 4)) << 32 | ReadLE32(b);
}

inline void WriteBE16(void* p, uint16_t v) {
  auto* b = static_cast<uint8_t*>(p);
  // WriteBE16(p, 0x1234) stores 0x12 then 0x34, and WriteLE16 stores 0x34 then 0x12.
  b[0] = uint8_t(v >> 8); b[1] = uint8_t(v);
}
inline void WriteBE32(void* p, uint32_t v) {
  auto* b = static_cast<uint8_t*>(p);
  b[0] = uint8_t(v >> 24); b[1] = uint8_t(v >> 16); b[2] = uint8_t(v >> 8); b[3] = uint8_t(v);
}
inline void WriteBE64(void* p, uint64_t v) {
  auto* b = static_cast<uint8_t*>(p);
  // The high half is written first.
  WriteBE32(b, uint32_t(v >> 32)); WriteBE32(b + 4, uint32_t(v));
}
inline void WriteLE16(void* p, uint16_t v) {
  auto* b = static_cast<uint8_t*>(p);
  b[0] = uint8_t(v); b[1] = uint8_t(v >> 8);
}
inline void WriteLE32(void* p, uint32_t v) {
  auto* b = static_cast<uint8_t*>(p);
  b[0] = uint8_t(v); b[1] = uint8_t(v >> 8); b[2] = uint8_t(v >> 16); b[3] = uint8_t(v >> 24);
}
inline void WriteLE64(void* p, uint64_t v) {
  auto* b = static_cast<uint8_t*>(p);
  // The low half is written first, mirroring WriteBE64.
  WriteLE32(b, uint32_t(v)); WriteLE32(b + 4, uint32_t(v >> 32));
}

