/*
 * Checks that the restriction map's cutters, non-cutters and fragment-list reports are written
 * into an edit view. The report clock is pinned so the text is stable, and carriage returns are
 * dropped before comparing, since the view shows lines.
 */
#include <gtest/gtest.h>

#include "seqdata/RestrictionMap.h"
#include "platform/EditView.h"
#include "support/TestApp.h"

namespace {

// The edit view holds lines; the report's CR LF pairs show as line breaks.
std::u16string AsShown(std::u16string text) {
  std::erase(text, u'\r');
  return text;
}

TEST(RestrictionReports, GoIntoTheEditView) {
  EnsureTestApp();
  // A fixed clock makes the cutters report produce the same text each time it is built, so the
  // view can be compared with a second call to CuttersReport.
  g_pfnReportClock = [] { return std::time_t(0); };
  CREDatabase db;
  CREnzyme eco(u"EcoRI", "GAATTC");
  eco.m_nTopCut = 1;
  eco.m_nBottomCut = 5;
  db.m_Enzymes = {eco, CREnzyme(u"NotI", "GCGGCCGC")};
  CRestrictionMap map;
  // The sequence has one EcoRI site and no NotI site, so NotI can only appear in the non-cutters
  // report.
  map.Search(db, CNucSequence("AAAAGAATTCAAAAAAAAAAAAAAAAAAAA"), u"s", 0, 30, u"", 0);
  CEditView view;
  ASSERT_TRUE(view.Create(nullptr, nullptr));
  map.WriteCuttersReport(&view, u"s");
  EXPECT_EQ(view.GetWindowText(), AsShown(map.CuttersReport(u"s")));
  map.WriteNonCuttersReport(&view, u"s");
  EXPECT_NE(view.GetWindowText().find(u"\n\nNotI\n"), std::u16string::npos);
  map.WriteFragmentList(&view, u"s");
  EXPECT_NE(view.GetWindowText().find(u"     7   <end> - EcoRI\n"), std::u16string::npos);
}

}  // namespace
