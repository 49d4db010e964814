// Decoder of raw deflate data (RFC 1951) into a fixed output area. ZTR
// chunks stored with zlib and the older trace stream of project files go
// through it; the program never writes deflate data itself.
#pragma once

#include <cstdint>

struct CInflateState {
  const uint8_t* m_pIn = nullptr;     // current input byte
  const uint8_t* m_pInEnd = nullptr;  // first byte after the input
  uint8_t* m_pOutStart = nullptr;     // first byte of the output area
  uint8_t* m_pOut = nullptr;          // next byte to be written
  uint8_t* m_pOutEnd = nullptr;       // first byte after the output area
  unsigned m_nBitOffset = 0;          // bits of *m_pIn already used (0 to 7)
};

// Decodes blocks until the final block ends or the output area is full; both
// give true, and m_pOut tells how far the output was filled. Any fault of the
// stream gives false: a stored block whose length check fails or that runs
// past the input, block type 3, a bit pattern that is no code, a symbol or
// distance the format does not define, a distance reaching before the output
// start, or input that ends before the stream does. The decoder never reads
// past m_pInEnd nor writes past m_pOutEnd. On return m_pIn and m_nBitOffset
// stand after the last bit used.
bool Inflate(CInflateState& state);

// Decoding structures of one Huffman code: a first-level table indexed by the
// next `bits` input bits (least significant first) and a binary tree for the
// codes longer than that.
constexpr int16_t kNoCode = -288;

// For each symbol with a non-zero length, its canonical code (RFC 1951,
// 3.2.2) with the bits reversed for least-significant-first reading. Returns
// false for a length above 15 or for lengths that over-subscribe the code
// space (two symbols would share a code).
bool BuildCanonicalCodes(uint16_t* codes, const uint8_t* lengths, int count);

// Fills table (1 << bits entries) and tree (2 * count * (15 - bits) entries:
// an incomplete code may need a chain of nodes per long code) from
// the codes and lengths. A table entry is one of: (length << 9) | symbol for a
// code of at most `bits` bits; kNoCode for a pattern that starts no code;
// -(289 + node) for the tree node that continues longer codes. A tree node n
// has the children tree[2n] (next bit 0) and tree[2n + 1] (next bit 1), each
// a symbol (0 to 511), kNoCode, or 512 + the next node.
void BuildDecodeTable(int16_t* table, int16_t* tree, const uint16_t* codes, const uint8_t* lengths, int bits,
                      int count);
