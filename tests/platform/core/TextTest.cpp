/*
 * Tests the text helpers: UTF-8 and UTF-16 conversion with malformed input replaced, cutting a
 * string to a length without splitting a character, reading UTF-16 fields from bytes in either
 * order, printf-style formatting of UTF-16 messages, and big- and little-endian reads and writes.
 */
#include <gtest/gtest.h>

#include "platform/core/ByteOrder.h"
#include "platform/core/Text.h"

TEST(Text, Utf8RoundTripsThroughUtf16) {
  for (std::string s : {std::string(""), std::string("ACGT run7.scf"), std::string("Gr\xC3\xBC\xC3\x9F" "e"),
                        std::string("\xE2\x82\xAC 5"), std::string("\xF0\x9F\xA7\xAC dna")}) {
    std::u16string w = Utf8ToUtf16(s);
    EXPECT_EQ(Utf16ToUtf8(w), s);
  }
  // A four-byte UTF-8 sequence is a code point above U+FFFF, so it needs two UTF-16 units.
  EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\xA7\xAC").size(), 2u);  // a surrogate pair
}

TEST(Text, MalformedInputBecomesReplacementCharacters) {
  // Each bad sequence becomes a single U+FFFD, and decoding resumes at the byte that broke it, as
  // the "x" after the truncated sequence shows.
  struct Case { std::string in; std::u16string out; } cases[] = {
      {"a\xFF" "b", u"a\uFFFDb"},          // a byte that starts nothing
      {"a\xC3", u"a\uFFFD"},              // cut-off sequence at the end
      {"\xC0\x80", u"\uFFFD"},            // overlong NUL
      {"\xED\xA0\x80", u"\uFFFD"},        // an encoded surrogate
      {"\xE2\x82" "x", u"\uFFFDx"},       // truncated in the middle
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.in), c.out) << c.in;
  // A lone high surrogate has no UTF-8 form, so it becomes EF BF BD, the encoding of U+FFFD.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Text, CutsNeverSplitACharacter) {
  // The limit counts bytes: the two-byte character at bytes 2 and 3 would cross a limit of 3, so
  // it is dropped whole.
  EXPECT_EQ(CutUtf8("ab\xC3\xBC", 3), "ab");
  EXPECT_EQ(CutUtf8("ab\xC3\xBC", 4), "ab\xC3\xBC");
  // Five bytes hold one three-byte character but not two.
  EXPECT_EQ(CutUtf8("\xE2\x82\xAC\xE2\x82\xAC", 5), "\xE2\x82\xAC");
  EXPECT_EQ(CutUtf8("abc", 0), "");
  std::u16string pair = u"x\U0001F9EC";
  // The surrogate pair takes units 1 and 2, so a limit of 2 drops both halves.
  EXPECT_EQ(CutUtf16(pair, 2), u"x");
  EXPECT_EQ(CutUtf16(pair, 3), pair);
}

TEST(Text, Utf16FieldsInEitherByteOrder) {
  const unsigned char be[] = {0x00, 'A', 0x20, 0xAC};
  // The count is in characters, two units from four bytes, and the flag chooses big-endian.
  EXPECT_EQ(Utf16FromBytes(be, 2, true), u"A\u20AC");
  const unsigned char le[] = {'A', 0x00, 0xAC, 0x20};
  EXPECT_EQ(Utf16FromBytes(le, 2, false), u"A\u20AC");
}

TEST(Text, FormatsMessageTexts) {
  struct Case { std::u16string fmt; std::initializer_list<FormatArg> args; std::u16string out; };
  const std::u16string_view name = u"r\u00FC.ab1";
  // %Id and %I64d read as %d. Width, left-justify and zero-fill flags work as in printf. %.2f
  // gives 2.00 because 2.005 is not exactly representable and the stored value rounds down. %.3s
  // cuts a string to three characters.
  Case cases[] = {
      {u"\"%s\" is bad.", {name}, u"\"r\u00FC.ab1\" is bad."},
      {u"%d.%d.%d", {int64_t(2), int64_t(1), int64_t(5)}, u"2.1.5"},
      {u"%Id bases, %I64d", {int64_t(-7), int64_t(1) << 40}, u"-7 bases, 1099511627776"},
      {u"%ld|%5d|%-4d|%04d", {int64_t(3), int64_t(42), int64_t(7), int64_t(-5)}, u"3|   42|7   |-005"},
      {u"%x %X %u", {int64_t(255), int64_t(255), uint64_t(18446744073709551615ull)}, u"ff FF 18446744073709551615"},
      {u"100%% %c", {char16_t(u'!')}, u"100% !"},
      {u"%.2f", {1.005 + 1}, u"2.00"},
      {u"%s and %s", {name}, u"r\u00FC.ab1 and "},  // a missing argument prints nothing
      {u"%d", {name}, u"r\u00FC.ab1"},              // the wrong kind prints its value
      {u"%.3s|%6s", {std::u16string_view(u"abcdef"), std::u16string_view(u"ab")}, u"abc|    ab"},
      {u"trailing %", {}, u"trailing %"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatText(c.fmt, c.args), c.out) << Utf16ToUtf8(c.fmt);
}

TEST(ByteOrder, ReadsAndWritesBothOrders) {
  unsigned char b[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  // The big-endian read takes the first byte as the high one: 01 02 becomes 0x0102.
  EXPECT_EQ(ReadBE16(b), 0x0102);
  EXPECT_EQ(ReadLE16(b), 0x0201);
  EXPECT_EQ(ReadBE32(b), 0x01020304u);
  EXPECT_EQ(ReadLE32(b), 0x04030201u);
  EXPECT_EQ(ReadBE64(b), 0x0102030405060708ull);
  EXPECT_EQ(ReadLE64(b), 0x0807060504030201ull);
  unsigned char w[8];
  WriteBE64(w, 0x0102030405060708ull);
  EXPECT_EQ(ReadBE64(w), 0x0102030405060708ull);
  WriteLE32(w, 0xA1B2C3D4u);
  // A little-endian write stores the lowest byte first.
  EXPECT_EQ(w[0], 0xD4);
  EXPECT_EQ(ReadLE32(w), 0xA1B2C3D4u);
  WriteBE16(w, 0xBEEF);
  WriteLE16(w + 2, 0xBEEF);
  // The same value written in both orders must read back equal.
  EXPECT_EQ(ReadBE16(w), ReadLE16(w + 2));
}
