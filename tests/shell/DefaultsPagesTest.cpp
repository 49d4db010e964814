// The "Default Settings" sheet driven offscreen: what each page shows, what
// OK stores, and that a value the loader would refuse is never stored.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "appcore/AppSettings.h"
#include "platform/Dialog.h"
#include "platform/core/Text.h"
#include "seqdata/FileFormats.h"
#include "seqdata/GeneticCode.h"
#include "shell/DefaultsPages.h"
#include "shell/FileTypeSettings.h"
#include "support/TestApp.h"

namespace {

// Page indexes handed to RunSheet, which uses the same index for both SetActivePage and GetPage.
enum { kEditing = 0, kFiles = 1, kAssembly = 2 };

// Runs the sheet; act gets the sheet after the page was shown and answers
// whether to press OK (else Cancel).
INT_PTR RunSheet(int page, const std::function<bool(CPropertyPage*)>& act) {
  EnsureTestApp();
  // The hook runs once the sheet is up, in place of a user. It captures page and act by reference,
  // which is sound because RunDefaultSettings returns before RunSheet does.
  CPropertySheet::SetModalHook([&](CPropertySheet* sheet) {
    sheet->SetActivePage(page);
    if (act(sheet->GetPage(page)))
      sheet->PressOK();
    else
      sheet->PressCancel();
  });
  INT_PTR result = RunDefaultSettings();
  // Clearing the hook keeps any later sheet from calling a lambda whose captures are gone.
  CPropertySheet::SetModalHook(nullptr);
  return result;
}

// The tests assert the row is not negative before indexing g_FileFormats with it.
int Row(FileType type) { return FindFileFormat(type); }

// Answers every message box with IDOK and keeps its text in UTF-8, so a test can count the
// warnings a page raised. The destructor removes the hook again, so create one per scope.
struct MessageBoxes {
  MessageBoxes() {
    AfxSetMessageBoxHook([this](const std::u16string& text, UINT) {
      texts.push_back(Utf16ToUtf8(text));
      return IDOK;
    });
  }
  ~MessageBoxes() { AfxSetMessageBoxHook(nullptr); }
  std::vector<std::string> texts;
};

}  // namespace

// The two flags map to one of three radios: seq alone shows 1078, trace alone 1079, both 1080,
// neither none. Clicking a radio replaces both flags, e.g. seq only with 1080 clicked ends with
// both true.
TEST(DefaultsPages, StartInFlagsToRadiosAndBack) {
  struct Case {
    bool seq, trace;
    int shown;    // the radio checked when the page opens, 0 for none
    int clicked;  // the radio the user picks, 0 for none
    bool seqAfter, traceAfter;
  } cases[] = {
      {true, false, 1078, 0, true, false},   {false, true, 1079, 0, false, true},
      {true, true, 1080, 0, true, true},     {false, false, 0, 0, false, false},
      {false, false, 0, 1079, false, true},  {true, false, 1078, 1080, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seq << c.trace << " click " << c.clicked);
    g_bOpenTracesInSeqEditor = c.seq;
    g_bOpenTracesInTraceView = c.trace;
    // Starts at -1 so that a callback that never ran is told apart from 0, meaning no radio
    // checked.
    int shown = -1;
    RunSheet(kEditing, [&](CPropertyPage* p) {
      shown = p->GetCheckedRadioButton(1078, 1080);
      if (c.clicked) p->CheckRadioButton(1078, 1080, c.clicked);
      return true;
    });
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(g_bOpenTracesInSeqEditor, c.seqAfter);
    EXPECT_EQ(g_bOpenTracesInTraceView, c.traceAfter);
  }
  // Puts back the flags the cases changed, so later tests start from seq editor on and trace view
  // off.
  g_bOpenTracesInSeqEditor = true;
  g_bOpenTracesInTraceView = false;
}

TEST(DefaultsPages, EditingPageStoresItsFlagsAndKeepsTheCodeWithoutASelection) {
  // The genetic code combo is filled from g_GeneticCodes, so at least one code must be loaded.
  LoadGeneticCodes();
  ASSERT_GT(g_GeneticCodes.m_nCount, 0);
  g_bOpenLocked = true;
  g_nSeqTranslate = 2;
  g_nGeneticCode = 0;
  g_bEnableDrag = true;
  // With g_nSeqTranslate 2 the page shows 1088, and picking 1087 stores 1: the three radios stand
  // for 0 to 2 in order.
  RunSheet(kEditing, [](CPropertyPage* p) {
    EXPECT_EQ(p->GetCheckedRadioButton(1086, 1088), 1088);
    EXPECT_EQ(p->IsDlgButtonChecked(1191), UINT(BST_CHECKED));
    p->CheckRadioButton(1086, 1088, 1087);
    p->CheckDlgButton(1191, BST_UNCHECKED);
    p->CheckDlgButton(1060, BST_UNCHECKED);
    p->CheckDlgButton(1077, BST_CHECKED);
    // With no code selected, OK must leave g_nGeneticCode at 0 rather than store the -1 selection.
    static_cast<CComboBox*>(p->GetDlgItem(1015))->SetCurSel(-1);
    return true;
  });
  EXPECT_EQ(g_nSeqTranslate, 1);
  EXPECT_FALSE(g_bOpenLocked);
  EXPECT_FALSE(g_bEnableDrag);
  EXPECT_TRUE(g_bShowComplement);
  EXPECT_EQ(g_nGeneticCode, 0);
  // Cancel stores nothing.
  RunSheet(kEditing, [](CPropertyPage* p) {
    p->CheckRadioButton(1086, 1088, 1086);
    return false;
  });
  // The 1086 pick was cancelled, so the value is still the 1 stored by the earlier OK.
  EXPECT_EQ(g_nSeqTranslate, 1);
  // Resets what OK stored so other tests start from known values.
  g_bShowComplement = false;
  g_bEnableDrag = true;
  g_nSeqTranslate = 0;
}

// Typed text gains a leading dot when it lacks one, is cut to six characters after the dot
// ("abcdefg" becomes ".abcdef"), and keeps its case. Spaces, empty text, a double dot or a
// non-ASCII letter leave ".fasta" and raise exactly one message.
TEST(DefaultsPages, ExtensionEntries) {
  struct Case {
    const char16_t* typed;
    const char16_t* stored;
    bool message;
  } cases[] = {
      {u"fa", u".fa", false},           {u".fasta", u".fasta", false}, {u"abcdefg", u".abcdef", false},
      {u"a b", u".fasta", true},        {u"", u".fasta", true},        {u"..x", u".fasta", true},
      {u"f\u00e4", u".fasta", true},    {u".FA2", u".FA2", false},
  };
  const int fasta = Row(kFileFastaNuc), fastaProt = Row(kFileFastaProt);
  ASSERT_GE(fasta, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.typed));
    // Reset on each case because OK writes the extension back into the table.
    SetFormatExtension(fasta, u".fasta");
    // Made per case, so its count covers only this one sheet run.
    MessageBoxes boxes;
    RunSheet(kFiles, [&](CPropertyPage* p) {
      std::u16string shown;
      p->GetDlgItemText(1046, shown);
      EXPECT_EQ(shown, u".fasta");
      p->SetDlgItemText(1046, c.typed);
      return true;
    });
    EXPECT_EQ(std::u16string(g_FileFormats[fasta].m_szExt), c.stored);
    // The rows that share the box share the extension.
    EXPECT_EQ(std::u16string(g_FileFormats[fastaProt].m_szExt), c.stored);
    EXPECT_EQ(boxes.texts.size(), c.message ? 1u : 0u);
  }
  SetFormatExtension(fasta, u".fasta");
}

TEST(DefaultsPages, AssociationsAreWrittenAndTheDesktopToldOnce) {
  const int fastq = Row(kFileFastq), abi = Row(kFileAbif);
  ASSERT_GE(fastq, 0);
  ASSERT_GE(abi, 0);
  std::vector<std::pair<std::u16string, bool>> written;
  int refreshes = 0;
  // Stands in for the real writer and reports kChanged only for the two rows being switched off.
  // The desktop refresh is therefore expected once for the whole OK, not once per row.
  g_pfnWriteAssociation = [&](const CFileFormat& f, bool on) {
    written.emplace_back(f.m_szExt, on);
    // Only the rows the user changed alter anything.
    if (&f == &g_FileFormats[fastq] || &f == &g_FileFormats[abi]) return AssociationResult::kChanged;
    return AssociationResult::kUnchanged;
  };
  // Saved so the real refresh can be put back at the end.
  auto oldRefresh = g_pfnAssociationsChanged;
  g_pfnAssociationsChanged = [&] { ++refreshes; };
  g_FileFormats[fastq].m_bAssociate = true;
  g_FileFormats[abi].m_bAssociate = true;
  RunSheet(kFiles, [](CPropertyPage* p) {
    // Box 1175 opens checked because the rows were set to associate. Unchecking 1175 and 1050
    // clears both rows, and checking 1141 sets g_bIgnoreSeqNames.
    EXPECT_EQ(p->IsDlgButtonChecked(1175), UINT(BST_CHECKED));
    p->CheckDlgButton(1175, BST_UNCHECKED);
    p->CheckDlgButton(1050, BST_UNCHECKED);
    p->CheckDlgButton(1141, BST_CHECKED);
    return true;
  });
  EXPECT_FALSE(g_FileFormats[fastq].m_bAssociate);
  EXPECT_FALSE(g_FileFormats[abi].m_bAssociate);
  EXPECT_TRUE(g_bIgnoreSeqNames);
  EXPECT_EQ(refreshes, 1);
  EXPECT_NE(std::find(written.begin(), written.end(), std::make_pair(std::u16string(u".fastq"), false)), written.end());
  // A failed write keeps the user's choice and tells nobody.
  g_pfnWriteAssociation = [](const CFileFormat&, bool) { return AssociationResult::kFailed; };
  refreshes = 0;
  RunSheet(kFiles, [](CPropertyPage* p) {
    p->CheckDlgButton(1175, BST_CHECKED);
    return true;
  });
  EXPECT_TRUE(g_FileFormats[fastq].m_bAssociate);
  EXPECT_EQ(refreshes, 0);
  // Restores the hooks and the flag for the tests after this one.
  g_pfnWriteAssociation = nullptr;
  g_pfnAssociationsChanged = oldRefresh;
  g_bIgnoreSeqNames = false;
}

// Each pair is the typed text and the number OK must leave in the member. Out-of-range text ends
// at a bound or at a fixed number, e.g. 500 in box 1172 stores 100 and 3000000000 in box 1030
// stores INT_MAX.
TEST(DefaultsPages, IntegerBoxesNeverStoreWhatTheLoaderRefuses) {
  struct Field {
    int id;
    int CProjectSettings::*member;
    std::vector<std::pair<const char16_t*, int>> cases;
  } fields[] = {
      {1168, &CProjectSettings::nTrimQuality, {{u"", 2}, {u"x", 2}, {u"-3", 40}, {u"55", 40}, {u"0", 2}, {u"30", 30}}},
      {1172, &CProjectSettings::nTrimWindow, {{u"", 1}, {u"x", 1}, {u"-3", 1}, {u"55", 55}, {u"0", 1}, {u"500", 100}}},
      {1030, &CProjectSettings::nMinOverlap, {{u"", 10}, {u"-3", 10}, {u"55", 55}, {u"0", 10}, {u"3000000000", INT_MAX}}},
      {1180, &CProjectSettings::nMinDeltaQ, {{u"", 1}, {u"x", 1}, {u"-3", 1}, {u"55", 55}, {u"0", 1}, {u"200", 93}}},
      {1031, &CProjectSettings::nAssemMatch, {{u"", 1}, {u"-3", 1}, {u"55", 50}, {u"20", 20}}},
      {1032, &CProjectSettings::nAssemMismatchScore, {{u"", -10}, {u"-3", -10}, {u"-55", -55}, {u"-999", -200}}},
      {1189, &CProjectSettings::nAssemGapOpen, {{u"x", -10}, {u"-55", -55}, {u"-300", -100}}},
      {1188, &CProjectSettings::nAssemGapExtension, {{u"0", -5}, {u"-55", -55}, {u"-300", -200}}},
      {1094, &CProjectSettings::nTrim5, {{u"-3", 0}, {u"55", 55}}},
      {1095, &CProjectSettings::nTrim3, {{u"", 10}, {u"-3", 10}, {u"555", 555}}},
  };
  for (const Field& f : fields) {
    for (auto [typed, stored] : f.cases) {
      SCOPED_TRACE(testing::Message() << "box " << f.id << " \"" << Utf16ToUtf8(typed) << "\"");
      // Fresh settings for every case, so one case's stored value cannot pass as the next case's.
      g_ProjectSettings = CProjectSettings();
      // typed is a structured binding, which a C++17 lambda cannot capture by name, hence the
      // init-capture.
      RunSheet(kAssembly, [&, typed = typed](CPropertyPage* p) {
        // The id names the box itself, not its label.
        EXPECT_TRUE(p->GetDlgItem(f.id) && p->GetDlgItem(f.id)->GetWidget()->inherits("QLineEdit"));
        p->SetDlgItemText(f.id, typed);
        return true;
      });
      EXPECT_EQ(g_ProjectSettings.*f.member, stored);
    }
  }
  // The radios of the naming mode.
  g_ProjectSettings = CProjectSettings();
  // A naming mode of 2 shows as 1171, and picking 1170 stores 1.
  g_ProjectSettings.nContigNaming = 2;
  RunSheet(kAssembly, [](CPropertyPage* p) {
    EXPECT_EQ(p->GetCheckedRadioButton(1169, 1171), 1171);
    p->CheckRadioButton(1169, 1171, 1170);
    return true;
  });
  EXPECT_EQ(g_ProjectSettings.nContigNaming, 1);
  g_ProjectSettings = CProjectSettings();
}

// Only the files page is shown. OK must leave the assembly and editing values untouched, even 55
// for trim quality, which the assembly page itself would store as 40.
TEST(DefaultsPages, APageNeverShownKeepsItsSettings) {
  CProjectSettings odd;
  odd.bUseIupac = true;
  odd.nTrimQuality = 55;  // a value the page itself would never store
  odd.nMinOverlap = 77;
  g_ProjectSettings = odd;
  g_nSeqTranslate = 2;
  RunSheet(kFiles, [](CPropertyPage*) { return true; });
  EXPECT_TRUE(g_ProjectSettings.bUseIupac);
  EXPECT_EQ(g_ProjectSettings.nTrimQuality, 55);
  EXPECT_EQ(g_ProjectSettings.nMinOverlap, 77);
  EXPECT_EQ(g_nSeqTranslate, 2);
  g_ProjectSettings = CProjectSettings();
  g_nSeqTranslate = 0;
}
