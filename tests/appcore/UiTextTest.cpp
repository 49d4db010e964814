#include <gtest/gtest.h>

#include "appcore/UiText.h"

TEST(UiText, StripListedExtensionLooksOnlyAtTheFileName) {
  const char16_t* const list[] = {u"seq", u"fasta", nullptr};
  struct Case { std::u16string in, out; } cases[] = {
      {u"/a.b/name.SEQ", u"/a.b/name"},
      {u"/a.b/name", u"/a.b/name"},      // the folder's dot is not the name's
      {u"name.", u"name"},               // an empty extension is cut
      {u"run.ab1", u"run.ab1"},          // not listed
      {u"x.tar.Fasta", u"x.tar"},        // only the last extension
      {u"", u""},
  };
  for (const Case& c : cases) {
    std::u16string p = c.in;
    StripListedExtension(p, list);
    EXPECT_EQ(p, c.out);
  }
}

TEST(UiText, FormatWithThousands) {
  struct Case { int64_t v; std::u16string s; } cases[] = {
      {0, u"0"}, {999, u"999"}, {-999, u"-999"}, {1000, u"1,000"}, {-1234, u"-1,234"},
      {1234567, u"1,234,567"}, {INT64_MIN, u"-9,223,372,036,854,775,808"}};
  for (const Case& c : cases) EXPECT_EQ(FormatWithThousands(c.v), c.s);
}

TEST(UiText, EllipsizeMiddle) {
  const std::u16string name = u"ABCDEFGHIJKLMNOPQRST";  // 20 characters
  struct Case { int n, size; std::u16string out; } cases[] = {
      {6, 260, u"ABCDEFG...NOPQRST"},  // 7 + "..." + the last 7
      {0, 260, name},
      {18, 260, u"ABC"},               // n = L - 2: the first L - n + 1
      {21, 260, u""},                  // n > L + 1: nothing
      {6, 14, u"ABCDEFG...RST"},       // too long for the room: the tail gives way
      {2, 12, u"ABCDEFGH..."},         // even the head is cut to leave room for the dots
  };
  for (const Case& c : cases) EXPECT_EQ(EllipsizeMiddle(name, c.n, c.size), c.out) << c.n;
  EXPECT_EQ(EllipsizeMiddle(u"AB", 1, 260), u"AB");
}

TEST(UiText, SkipToNextWord) {
  const char* two = "word  next";
  EXPECT_EQ(SkipToNextWord(two), two + 6);
  const char* one = "word";
  EXPECT_EQ(SkipToNextWord(one), one + 4);
  const char* lead = "  word";
  EXPECT_EQ(SkipToNextWord(lead), lead + 2);  // leading blanks only
}
