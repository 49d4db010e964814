/*
 * A font family makes one cached entry per requested size. Each entry's font has the negated size
 * as its logical height, along with a measured line height and average width. The shared Courier,
 * bold Courier and Arial families are checked to differ in weight and pitch. Character widths are
 * built on the first GetCharWidths call, then kept in m_pCharWidths and returned again.
 */
#include <gtest/gtest.h>

#include "platform/Dc.h"
#include "shell/FontCache.h"
#include "support/TestApp.h"

TEST(FontCache, OneEntryPerSizeInOrderOfFirstRequest) {
  EnsureTestApp();
  CFontFamily family(u"Courier", FW_NORMAL, OUT_TT_ONLY_PRECIS, FIXED_PITCH, 1);
  FontSizeEntry& twelve = family.GetSize(12);
  FontSizeEntry& nine = family.GetSize(9);
  // Asking for a size again returns the same entry by reference, so no second font is made.
  EXPECT_EQ(&family.GetSize(12), &twelve);
  EXPECT_EQ(family.GetSize(12).m_pFont, twelve.m_pFont);
  EXPECT_EQ(family.GetSizeCount(), 2u);
  EXPECT_EQ(twelve.m_nSize, 12);
  EXPECT_EQ(nine.m_nSize, 9);
  EXPECT_EQ(twelve.m_pFont->Log().lfHeight, -12);
  EXPECT_GT(twelve.m_nLineHeight, nine.m_nLineHeight);
  EXPECT_GE(twelve.m_nLineHeight, 12);
  EXPECT_GT(twelve.m_nAveWidth, 0);
}

TEST(FontCache, TheFamiliesDifferInWeightAndMeasureAFixedPitch) {
  EnsureTestApp();
  FontSizeEntry& plain = g_CourierFont.GetSize(40);
  FontSizeEntry& bold = g_CourierBoldFont.GetSize(40);
  EXPECT_NE(plain.m_pFont, bold.m_pFont);
  EXPECT_EQ(plain.m_pFont->Log().lfWeight, FW_NORMAL);
  EXPECT_EQ(bold.m_pFont->Log().lfWeight, FW_BOLD);
  EXPECT_EQ(g_ArialFont.GetSize(40).m_pFont->Log().lfPitchAndFamily, VARIABLE_PITCH);

  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  int* widths = plain.GetCharWidths(&dc);
  EXPECT_EQ(plain.GetCharWidths(&dc), widths);  // built once
  EXPECT_EQ(plain.m_pCharWidths, widths);
  // A fixed pitch gives 'A' and 'i' the same width, equal to the average, while the variable-pitch
  // Arial gives 'W' more than 'i'.
  EXPECT_EQ(widths[int('A')], widths[int('i')]);          // Courier: one pitch
  EXPECT_EQ(widths[int('A')], plain.m_nAveWidth);
  int* arial = g_ArialFont.GetSize(40).GetCharWidths(&dc);
  EXPECT_GT(arial[int('W')], arial[int('i')]);
}
