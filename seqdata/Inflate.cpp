/*
 * Decodes a raw DEFLATE stream from CInflateState's input range into its fixed output area.
 * CInflater walks the blocks with a CBitReader that takes bits least significant first. Each
 * Huffman code is decoded through a first-level table of Bits bits, with a binary tree for longer
 * codes; BuildCanonicalCodes and BuildDecodeTable build both. Decoding stops after the final block
 * or as soon as the output area is full. m_pOut records the bytes written, and on success m_pIn
 * and m_nBitOffset are moved to the first unread bit.
 */
#include "seqdata/Inflate.h"

#include <algorithm>
#include <cstring>

#include "platform/core/ByteOrder.h"

namespace {

constexpr int kMaxCodeLength = 15;
constexpr int kLitBits = 9;
constexpr int kDistBits = 7;
constexpr int kLenCodeBits = 7;
constexpr int kLitSymbols = 288;   // 286 and 287 take part in the code but are invalid
constexpr int kDistSymbols = 32;   // 30 and 31 likewise
constexpr int kLenCodeSymbols = 19;

// Length symbol 257 + k means kLengthBase[k] plus kLengthExtra[k] further bits; symbol 266 (k 9)
// gives 13 plus one bit, so 13 or 14.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Distance symbol k works the same way; symbol 4 gives 5 plus one bit, so 5 or 6.
constexpr uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic header sends the lengths of the code-length code.
constexpr uint8_t kLenCodeOrder[kLenCodeSymbols] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

template <int Bits, int Symbols>
struct CHuffmanCode {
  // An entry is len << 9 | symbol for a code of at most Bits bits, kNoCode for a pattern with no
  // code, or -289 - n for root node n of the subtree of longer codes that share these first bits.
  int16_t table[1 << Bits];
  // Each node has two children: a child below 512 is a symbol, 512 + n is node n, and a negative
  // child is no code.
  int16_t tree[2 * Symbols * (kMaxCodeLength - Bits)];

  // Fails on a length above 15 or on an over-subscribed set of lengths.
  bool Build(const uint8_t* lengths) {
    uint16_t codes[Symbols];
    if (!BuildCanonicalCodes(codes, lengths, Symbols)) return false;
    BuildDecodeTable(table, tree, codes, lengths, Bits, Symbols);
    return true;
  }
};

using CLitCode = CHuffmanCode<kLitBits, kLitSymbols>;
using CDistCode = CHuffmanCode<kDistBits, kDistSymbols>;
using CLenCode = CHuffmanCode<kLenCodeBits, kLenCodeSymbols>;

// Bits least significant first, held in a 64-bit buffer. Past the end of the
// input the buffer is filled with zero bytes that are counted; a caller that
// has used any of them has run out of input (Overrun).
struct CBitReader {
  uint64_t buf = 0;
  unsigned count = 0;    // bits in buf
  unsigned padding = 0;  // zero bytes added past the input end
  const uint8_t* in;
  const uint8_t* end;

  // At least 56 bits in the buffer afterwards.
  inline void Refill() {
    if (end - in >= 8) {
      // Bits loaded past count are the next input bits, so OR-ing the same bytes in again later
      // changes nothing. Only whole bytes are consumed: with count 20, (63 - 20) >> 3 = 5 bytes
      // gives 60 bits, which equals 20 | 56.
      buf |= ReadLE64(in) << count;
      in += (63 - count) >> 3;
      count |= 56;
    } else {
      while (count <= 56) {
        // Near the end the input goes in a byte at a time, and counted zero bytes stand in past
        // the end.
        uint64_t b = 0;
        if (in < end)
          b = *in++;
        else
          ++padding;
        buf |= b << count;
        count += 8;
      }
    }
  }
  inline uint32_t Peek(unsigned n) const { return static_cast<uint32_t>(buf & ((uint64_t(1) << n) - 1)); }
  inline void Drop(unsigned n) {
    buf >>= n;
    count -= n;
  }
  inline uint32_t Take(unsigned n) {
    uint32_t v = Peek(n);
    Drop(n);
    return v;
  }
  // With padding 1, a count of 7 means one padding bit has already been taken.
  inline bool Overrun() const { return count < padding * 8; }
  // Real (not padding) bits still unused.
  unsigned RealBits() const { return count - padding * 8; }

  // Decodes one symbol; -1 for a pattern that is no code.
  template <int Bits, int Symbols>
  inline int Decode(const CHuffmanCode<Bits, Symbols>& code) {
    int e = code.table[Peek(Bits)];
    if (e >= 0) {
      Drop(static_cast<unsigned>(e) >> 9);
      return e & 511;
    }
    if (e == kNoCode) return -1;
    Drop(Bits);
    // Long code: the first Bits bits chose the root, then the walk takes one bit per tree level.
    int node = -e - 289;
    for (;;) {
      int child = code.tree[2 * node + Take(1)];
      if (child < 0) return -1;
      if (child < 512) return child;
      node = child - 512;
    }
  }
};

const CLitCode& FixedLitCode() {
  static const CLitCode code = [] {
    CLitCode c;
    uint8_t lengths[kLitSymbols];
    std::fill(lengths, lengths + 144, 8);
    std::fill(lengths + 144, lengths + 256, 9);
    std::fill(lengths + 256, lengths + 280, 7);
    std::fill(lengths + 280, lengths + 288, 8);
    c.Build(lengths);
    return c;
  }();
  return code;
}

const CDistCode& FixedDistCode() {
  static const CDistCode code = [] {
    CDistCode c;
    uint8_t lengths[kDistSymbols];
    std::fill(lengths, lengths + kDistSymbols, 5);
    c.Build(lengths);
    return c;
  }();
  return code;
}

class CInflater {
 public:
  explicit CInflater(CInflateState& state) : m_state(state) {
    m_bits.in = state.m_pIn;
    m_bits.end = state.m_pInEnd;
    // A nonzero offset means an earlier call used the first offset bits of the current byte.
    unsigned offset = state.m_nBitOffset & 7;
    if (offset != 0 && m_bits.in < m_bits.end) {
      m_bits.buf = *m_bits.in++ >> offset;
      m_bits.count = 8 - offset;
    }
    m_out = state.m_pOutStart;
  }

  bool Run() {
    bool ok = Blocks();
    m_state.m_pOut = m_out;
    if (ok) {
      unsigned real = m_bits.RealBits();
      // Example: 13 real bits left are one whole byte plus 5 bits of the byte before, so m_pIn
      // goes back 2 bytes and the offset becomes 3. On failure the input position is left as it
      // was.
      m_state.m_pIn = m_bits.in - (real + 7) / 8;
      m_state.m_nBitOffset = (8 - real % 8) % 8;
    }
    return ok;
  }

 private:
  bool Blocks() {
    for (;;) {
      m_bits.Refill();
      // Bit 0 marks the final block, and bits 1 and 2 give the block type.
      uint32_t header = m_bits.Take(3);
      if (m_bits.Overrun()) return false;
      bool final = header & 1;
      bool full = false;
      switch (header >> 1) {
        case 0:
          if (!Stored(full)) return false;
          break;
        case 1:
          if (!Codes(FixedLitCode(), FixedDistCode(), full)) return false;
          break;
        case 2: {
          // Kept off the stack of the hot loop's caller; the tables are ~1.4 kB.
          CLitCode lit;
          CDistCode dist;
          if (!DynamicHeader(lit, dist)) return false;
          if (!Codes(lit, dist, full)) return false;
          break;
        }
        default:
          return false;  // reserved block type
      }
      // A full output area ends decoding even before the final block.
      if (full || final) return true;
    }
  }

  bool Stored(bool& full) {
    // The buffer was filled with whole bytes, so the real bits modulo 8 are the rest of the
    // current byte; dropping them aligns the reader to a byte, as a stored block needs.
    m_bits.Drop(m_bits.RealBits() % 8);
    m_bits.Refill();
    uint32_t len = m_bits.Take(16);
    uint32_t nlen = m_bits.Take(16);
    // NLEN must be the ones' complement of LEN.
    if (m_bits.Overrun() || (len ^ 0xFFFF) != nlen) return false;
    // Hand the whole bytes still in the buffer back to the input.
    m_bits.in -= m_bits.RealBits() / 8;
    // The buffer is emptied so the copy below reads the input directly.
    m_bits.buf = 0;
    m_bits.count = 0;
    m_bits.padding = 0;
    if (static_cast<size_t>(m_bits.end - m_bits.in) < len) return false;
    // A stored block longer than the room left is refused, not cut: the
    // data would be silently short.
    size_t room = static_cast<size_t>(m_state.m_pOutEnd - m_out);
    if (room < len) return false;
    if (len) std::memcpy(m_out, m_bits.in, len);
    m_out += len;
    m_bits.in += len;
    // full is set only when the block filled the room exactly; an empty stored block never sets
    // it.
    full = room == len && len != 0;
    return true;
  }

  bool DynamicHeader(CLitCode& lit, CDistCode& dist) {
    m_bits.Refill();
    // The 5, 5 and 4 bits give 257 to 288 literal lengths, 1 to 32 distance lengths and 4 to 19
    // length-code lengths; counts above 286 and 30 are refused.
    unsigned hlit = m_bits.Take(5) + 257;
    unsigned hdist = m_bits.Take(5) + 1;
    unsigned hclen = m_bits.Take(4) + 4;
    if (hlit > 286 || hdist > 30) return false;
    uint8_t lenLengths[kLenCodeSymbols] = {};
    for (unsigned i = 0; i < hclen; ++i) {
      // 19 lengths of 3 bits come to 57 bits, more than one refill guarantees.
      if (m_bits.count < 3) m_bits.Refill();
      lenLengths[kLenCodeOrder[i]] = static_cast<uint8_t>(m_bits.Take(3));
    }
    if (m_bits.Overrun()) return false;
    CLenCode lenCode;
    if (!lenCode.Build(lenLengths)) return false;

    uint8_t lengths[kLitSymbols + kDistSymbols] = {};
    unsigned total = hlit + hdist;
    for (unsigned i = 0; i < total;) {
      m_bits.Refill();
      // One refill covers a length-code symbol of at most 7 bits plus its at most 7 extra bits.
      int sym = m_bits.Decode(lenCode);
      if (sym < 0) return false;
      if (sym < 16) {
        lengths[i++] = static_cast<uint8_t>(sym);
        continue;
      }
      uint8_t value = 0;
      unsigned repeat;
      // 16 repeats the previous length 3 to 6 times, 17 gives 3 to 10 zeros, and 18 gives 11 to
      // 138 zeros.
      if (sym == 16) {
        if (i == 0) return false;
        value = lengths[i - 1];
        repeat = 3 + m_bits.Take(2);
      } else if (sym == 17) {
        repeat = 3 + m_bits.Take(3);
      } else {
        repeat = 11 + m_bits.Take(7);
      }
      // Literal and distance lengths form one sequence, so a run may cross from one into the other
      // but may not pass the end.
      if (repeat > total - i) return false;
      std::fill(lengths + i, lengths + i + repeat, value);
      i += repeat;
    }
    if (m_bits.Overrun()) return false;
    if (lengths[256] == 0) return false;  // a block could never end

    uint8_t litLengths[kLitSymbols] = {};
    uint8_t distLengths[kDistSymbols] = {};
    std::copy(lengths, lengths + hlit, litLengths);
    std::copy(lengths + hlit, lengths + total, distLengths);
    return lit.Build(litLengths) && dist.Build(distLengths);
  }

  // Decodes one compressed block. full is set when the output area filled up.
  bool Codes(const CLitCode& lit, const CDistCode& dist, bool& full) {
    uint8_t* const outStart = m_state.m_pOutStart;
    uint8_t* const outEnd = m_state.m_pOutEnd;
    uint8_t* out = m_out;
    // The copy is written back at the end whatever the outcome, so m_out counts the bytes already
    // emitted when a block fails.
    CBitReader bits = m_bits;  // a local copy stays in registers
    bool ok = false;
    for (;;) {
      if (out >= outEnd) {
        full = true;
        ok = true;
        break;
      }
      bits.Refill();
      int sym = bits.Decode(lit);
      // -1 (no code) also takes this branch and fails.
      if (sym < 256) {
        if (sym < 0 || bits.Overrun()) break;
        *out++ = static_cast<uint8_t>(sym);
        // A refill leaves at least 56 bits and a code takes at most 15, so
        // two more literals of at most kLitBits bits each can follow
        // without another refill; that takes the refill off the chain of
        // dependent table lookups in literal-heavy data.
        for (int extra = 0; extra < 2; ++extra) {
          int e = lit.table[bits.Peek(kLitBits)];
          // Only a direct table hit for a literal is taken here; long codes, length symbols, end
          // of block and a full area go back to the main loop.
          if (e < 0 || (e & 511) >= 256 || out >= outEnd) break;
          bits.Drop(static_cast<unsigned>(e) >> 9);
          if (bits.Overrun()) break;
          *out++ = static_cast<uint8_t>(e);
        }
        if (bits.Overrun()) break;
        continue;
      }
      if (sym == 256) {
        ok = !bits.Overrun();
        break;
      }
      sym -= 257;
      // Symbols 286 and 287 have no length.
      if (sym >= 29) break;
      // The same refill also covers the rest of a match: a literal/length code of at most 15 bits,
      // 5 extra bits, a distance code of 15 bits and 13 extra bits, 48 bits in all.
      size_t len = kLengthBase[sym] + bits.Take(kLengthExtra[sym]);
      int dsym = bits.Decode(dist);
      if (dsym < 0 || dsym >= 30) break;
      size_t distance = kDistBase[dsym] + bits.Take(kDistExtra[dsym]);
      // A match can reach back only into this call's output; nothing before m_pOutStart is
      // available.
      if (bits.Overrun() || distance > static_cast<size_t>(out - outStart)) break;
      size_t room = static_cast<size_t>(outEnd - out);
      const uint8_t* src = out - distance;
      // With a distance of at least 8, each 8-byte source ends at or before its destination. Up to
      // 7 bytes past stop may be written, hence the 8 bytes of slack, and later output overwrites
      // them.
      if (distance >= 8 && room >= len + 8) {
        // Whole 8-byte pieces: each reads only bytes already written.
        uint8_t* stop = out + len;
        do {
          std::memcpy(out, src, 8);
          out += 8;
          src += 8;
        } while (out < stop);
        out = stop;
      } else {
        // Near the end of the area the match is cut to the room left, and the next pass of the
        // loop then reports full.
        size_t n = std::min(len, room);
        if (distance == 1) {
          std::memset(out, *src, n);
          out += n;
        } else {
          // Copying byte by byte lets an overlapping match (distance below length) repeat bytes it
          // has just written: "ab" with distance 2 and length 5 gives "ababa".
          for (size_t k = 0; k < n; ++k) *out++ = *src++;
        }
      }
    }
    m_bits = bits;
    m_out = out;
    return ok;
  }

  CInflateState& m_state;
  CBitReader m_bits;
  uint8_t* m_out;
};

}  // namespace

// Gives each length its codes in ascending order and stores them bit-reversed for the
// least-significant-first reader. Example lengths 2, 1, 3, 3 give codes 10, 0, 110 and 111, stored
// as 1, 0, 3 and 7.
bool BuildCanonicalCodes(uint16_t* codes, const uint8_t* lengths, int count) {
  int lengthCount[kMaxCodeLength + 1] = {};
  for (int i = 0; i < count; ++i) {
    if (lengths[i] > kMaxCodeLength) return false;
    ++lengthCount[lengths[i]];
  }
  // Unused symbols take no code space.
  lengthCount[0] = 0;
  int nextCode[kMaxCodeLength + 1] = {};
  int code = 0;
  for (int bits = 1; bits <= kMaxCodeLength; ++bits) {
    code = (code + lengthCount[bits - 1]) << 1;
    // Only too many codes are refused; an incomplete code passes, and its unused patterns decode
    // as -1.
    if (code + lengthCount[bits] > (1 << bits)) return false;  // over-subscribed
    nextCode[bits] = code;
  }
  for (int i = 0; i < count; ++i) {
    int len = lengths[i];
    if (len == 0) {
      codes[i] = 0;
      continue;
    }
    unsigned c = static_cast<unsigned>(nextCode[len]++);
    unsigned reversed = 0;
    for (int b = 0; b < len; ++b) reversed |= ((c >> b) & 1u) << (len - 1 - b);
    codes[i] = static_cast<uint16_t>(reversed);
  }
  return true;
}

void BuildDecodeTable(int16_t* table, int16_t* tree, const uint16_t* codes, const uint8_t* lengths, int bits,
                      int count) {
  std::fill(table, table + (1 << bits), kNoCode);
  std::fill(tree, tree + 2 * count * (kMaxCodeLength - bits), kNoCode);
  // One counter numbers both roots and inner nodes, so their tree indices never collide.
  int nodes = 0;
  const unsigned mask = (1u << bits) - 1;
  for (int sym = 0; sym < count; ++sym) {
    int len = lengths[sym];
    if (len == 0) continue;
    unsigned code = codes[sym];
    if (len <= bits) {
      int16_t entry = static_cast<int16_t>(len << 9 | sym);
      // With Bits 9, a 7-bit code c fills entries c, c + 128, c + 256 and c + 384, every pattern
      // whose low 7 bits are c.
      for (unsigned i = code; i <= mask; i += 1u << len) table[i] = entry;
      continue;
    }
    int16_t& first = table[code & mask];
    // Longer codes that share their first Bits bits share one root.
    if (first == kNoCode) first = static_cast<int16_t>(-289 - nodes++);
    int node = -first - 289;
    // Inner nodes cover bits Bits to len - 2; the last bit picks the leaf that holds the symbol.
    for (int b = bits; b < len - 1; ++b) {
      int16_t& child = tree[2 * node + ((code >> b) & 1)];
      if (child == kNoCode) child = static_cast<int16_t>(512 + nodes++);
      node = child - 512;
    }
    tree[2 * node + ((code >> (len - 1)) & 1)] = static_cast<int16_t>(sym);
  }
}

bool Inflate(CInflateState& state) {
  // Missing or reversed pointers give false with nothing written.
  if (!state.m_pIn || !state.m_pInEnd || state.m_pIn > state.m_pInEnd || !state.m_pOutStart ||
      state.m_pOutEnd < state.m_pOutStart) {
    state.m_pOut = state.m_pOutStart;
    return false;
  }
  return CInflater(state).Run();
}
