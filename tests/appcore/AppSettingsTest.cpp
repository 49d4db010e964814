/*
 * Checks how the settings loaders read each value. The current section comes first; the older
 * section is used only while its key is open as a first run; otherwise the default applies. It
 * also checks how the savers write values back and in what order. The fixture resets the store,
 * the old-section key and the listed globals, and the table-driven tests call SetUp again for each
 * case. FirstRun opens the old section to act as a first run, and closing it acts as a later run.
 * Each loader is checked through the globals it fills, and each saver through the names and values
 * it leaves in the store.
 */
#include <gtest/gtest.h>

#include <climits>
#include <optional>

#include "platform/core/Text.h"
#include "appcore/AppSettings.h"

namespace {

// Each test starts from an empty store that is never written to disk, with
// the old section closed and the globals at their start-up values.
class AppSettings : public testing::Test {
 protected:
  void SetUp() override {
    Store().Open("/nonexistent-tessarin-test/Tessarin.conf");
    CDalvicAppSettings::m_keyOldSettings.Close();
    // The right edge of 1024 equals the default passed to GetSettingInt in IntegerReadRule, so the
    // direct read and LoadGeneralSettings expect the same result when no stored value is used.
    g_rcMainWindow = {0, 0, 1024, 768};
    for (int i = 0; i < kDisplayColorCount; ++i) g_DisplayColors[i] = g_DefaultDisplayColors[i];
    g_ProjectSettings = CProjectSettings();
    g_ClustalSettings = CClustalSettings();
  }
  void TearDown() override { CDalvicAppSettings::m_keyOldSettings.Close(); }

  static CSettingsStore& Store() { return AfxGetSettingsStore(); }
  // Asserts that the old section opens, so it is called only after something was written to that
  // section; IntegerReadRule skips it when no old section was written.
  static void FirstRun() { ASSERT_TRUE(CDalvicAppSettings::m_keyOldSettings.Open(Store(), kOldSettingsSection)); }
  static void PutNew(std::u16string_view name, int v) { Store().WriteProfileInt(kSettingsSection, name, v); }
  static void PutOld(std::u16string_view name, int v) { Store().WriteProfileInt(kOldSettingsSection, name, v); }
  // Writes a raw typed value, so tests can store entries a normal write cannot, such as a DWORD of
  // two bytes or text with no terminator.
  static void PutOldRaw(std::u16string_view name, uint32_t type, const void* data, size_t size) {
    Store().WriteProfileValue(kOldSettingsSection, name, type, data, size);
  }
};

}  // namespace

TEST_F(AppSettings, IntegerReadRule) {
  enum Old { kNoOldSection, kOldDword, kOldText, kOldShortDword, kOldAbsent };
  // Rows read as: a current value always wins, INT_MIN counts as no value, an old value counts
  // only when it is a four-byte DWORD and only on a first run, and zero is kept as a real value.
  struct Case {
    const char* what;
    std::optional<int> current;  // "Settings2" value, or absent
    bool currentIsText;
    Old old;
    bool firstRun;
    int expected;
  } cases[] = {
      {"current value wins", 5, false, kOldDword, true, 5},
      {"current value, not first run", 5, false, kOldDword, false, 5},
      {"absent, first run: old value", std::nullopt, false, kOldDword, true, 900},
      {"absent, not first run: default", std::nullopt, false, kOldDword, false, 1024},
      {"smallest int reads as absent, first run", INT_MIN, false, kOldDword, true, 900},
      {"smallest int reads as absent, later run", INT_MIN, false, kOldDword, false, 1024},
      {"current of wrong type falls back", 0, true, kOldDword, true, 900},
      {"old value stored as text is ignored", std::nullopt, false, kOldText, true, 1024},
      {"old DWORD of 2 bytes is ignored", std::nullopt, false, kOldShortDword, true, 1024},
      {"old section without the value", std::nullopt, false, kOldAbsent, true, 1024},
      {"no old section at all", std::nullopt, false, kNoOldSection, true, 1024},
      {"zero is a value", 0, false, kOldDword, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Resets store, old key and globals for each case; the fixture's own SetUp ran only once,
    // before the loop.
    SetUp();
    if (c.current) {
      // Stores the text "7" under the current name, so the integer reader treats it as absent and
      // falls back to the old 900 on this first run.
      if (c.currentIsText)
        Store().WriteProfileString(kSettingsSection, u"WndRight", u"7");
      else
        PutNew(u"WndRight", *c.current);
    }
    const char16_t text[] = u"900";
    const uint8_t shortDword[] = {0x84, 0x03};
    switch (c.old) {
      case kNoOldSection: break;
      case kOldDword: PutOld(u"WndRight", 900); break;
      case kOldText: PutOldRaw(u"WndRight", REG_SZ, text, sizeof text); break;
      case kOldShortDword: PutOldRaw(u"WndRight", REG_DWORD, shortDword, 2); break;
      case kOldAbsent: PutOld(u"Other", 1); break;
    }
    // With no old section written, FirstRun is skipped, so those rows behave as a later run and
    // get the default.
    if (c.firstRun && c.old != kNoOldSection) FirstRun();
    // Through the routine and through the loader that uses it.
    EXPECT_EQ(CDalvicAppSettings::GetSettingInt(u"WndRight", 1024), c.expected);
    CDalvicAppSettings::LoadGeneralSettings();
    EXPECT_EQ(g_rcMainWindow.right, c.expected);
  }
}

TEST_F(AppSettings, StringReadRule) {
  const char16_t oldText[] = u"/old/dir";
  const char16_t expandText[] = u"$HOME/dir";
  // Two characters with no null after them; oddCount adds a stray fifth byte, yet both read as
  // "ab" through GetSettingString.
  const uint8_t noTerminator[] = {'a', 0, 'b', 0};
  const uint8_t oddCount[] = {'a', 0, 'b', 0, 0};
  const uint32_t number = 7;
  // Empty current text counts as absent, and old REG_EXPAND_SZ text comes back unexpanded; an old
  // number, a size of 0 or malformed text gives the default, and the strict AddFolder reading
  // gives empty text for every malformed or missing value.
  struct Case {
    const char* what;
    const char16_t* current;
    uint32_t oldType;
    const void* oldData;
    size_t oldSize;
    bool firstRun;
    const char16_t* def;
    std::u16string expected;
    std::u16string expectedStrict;  // the strict reading of "AddFolder"
  } cases[] = {
      {"current text wins", u"/new", REG_SZ, oldText, sizeof oldText, true, u"d", u"/new", u"/new"},
      {"empty current text reads as absent", u"", REG_SZ, oldText, sizeof oldText, true, u"d", u"/old/dir", u"/old/dir"},
      {"empty text, later run: default", u"", REG_SZ, oldText, sizeof oldText, false, u"d", u"d", u""},
      {"expandable old text counts", nullptr, REG_EXPAND_SZ, expandText, sizeof expandText, true, u"d", u"$HOME/dir", u"$HOME/dir"},
      {"old number is no text", nullptr, REG_DWORD, &number, 4, true, u"d", u"d", u""},
      {"old text of size 0", nullptr, REG_SZ, oldText, 0, true, u"d", u"d", u""},
      {"old text without terminator", nullptr, REG_SZ, noTerminator, sizeof noTerminator, true, nullptr, u"ab", u""},
      {"old text of odd size", nullptr, REG_SZ, oddCount, sizeof oddCount, true, nullptr, u"ab", u""},
      {"no default given", nullptr, REG_SZ, oldText, sizeof oldText, false, nullptr, u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    if (c.current) {
      // Both names get identical current and old data, so the lax GetSettingString and the strict
      // project loader are compared on the same input.
      Store().WriteProfileString(kSettingsSection, u"Name", c.current);
      Store().WriteProfileString(kSettingsSection, u"AddFolder", c.current);
    }
    PutOldRaw(u"Name", c.oldType, c.oldData, c.oldSize);
    PutOldRaw(u"AddFolder", c.oldType, c.oldData, c.oldSize);
    if (c.firstRun) FirstRun();
    // Preset so the check proves the routine always overwrites the result, down to an empty string
    // when there is neither a value nor a default.
    std::u16string result = u"garbage";
    CDalvicAppSettings::GetSettingString(u"Name", c.def, result);
    EXPECT_EQ(result, c.expected);
    CDalvicAppSettings::LoadProjectSettings();
    EXPECT_EQ(g_ProjectSettings.strAddFolder, c.expectedStrict);
  }
}

TEST_F(AppSettings, GeneralSettingsRoundTripInOrderAndFlagsAsZeroOrOne) {
  // Stores 5, which has bits 0 and 2 set; two of the three shortcut flags come out true and the
  // programs-menu flag false.
  PutNew(u"Shortcuts", 5);
  PutNew(u"Maximized", 7);
  // Any non-zero value loads as true and is saved back as 1, as Maximized 7 and CGTraceView -3
  // show below.
  PutNew(u"CGTraceView", -3);
  Store().WriteProfileString(kSettingsSection, u"Project Dir", u"/home/ann/runs");
  CDalvicAppSettings::LoadGeneralSettings();
  EXPECT_TRUE(g_bStartMenuShortcut);
  EXPECT_FALSE(g_bProgramsMenuShortcut);
  EXPECT_TRUE(g_bDesktopShortcut);
  EXPECT_TRUE(g_bMaximized);
  EXPECT_TRUE(g_bOpenTracesInSeqEditor);
  EXPECT_TRUE(g_bOpenTracesInTraceView);
  EXPECT_EQ(g_nOpenFilter, 1);
  EXPECT_EQ(g_szProjectDir, u"/home/ann/runs");
  EXPECT_FALSE(g_bOpenLocked);

  // Clearing the section first makes GetValueNames list exactly the names the saver writes, in the
  // order it writes them.
  Store().DeleteSection(kSettingsSection);
  CDalvicAppSettings::SaveGeneralSettings();
  EXPECT_EQ(Store().GetValueNames(kSettingsSection),
            (std::vector<std::u16string>{u"Shortcuts", u"Maximized", u"WndLeft", u"WndTop", u"WndRight", u"WndBottom",
                                         u"CGSeqEdit", u"CGTraceView", u"OpenFilter", u"Project Dir", u"Open locked"}));
  EXPECT_EQ(Store().GetProfileInt(kSettingsSection, u"Shortcuts", -1), 5);
  EXPECT_EQ(Store().GetProfileInt(kSettingsSection, u"Maximized", -1), 1);
  EXPECT_EQ(Store().GetProfileInt(kSettingsSection, u"CGTraceView", -1), 1);
  // WndBottom comes from the 768 placed in g_rcMainWindow by SetUp.
  EXPECT_EQ(Store().GetProfileInt(kSettingsSection, u"WndBottom", -1), 768);
}

TEST_F(AppSettings, ColoursLoadPerIndexAndSaveAsPlainValues) {
  // Colour i is stored as 0x010101 times i, so index 6 reads 0x060606 and index 12 reads 0x0C0C0C;
  // index 7 is left out to test a missing entry.
  for (int i = 0; i < kDisplayColorCount; ++i)
    if (i != 7) PutNew(FormatText(u"Color%d", {int64_t(i)}), 0x010101 * i);
  CDalvicAppSettings::LoadColorSettings();
  EXPECT_EQ(g_DisplayColors[6], 0x060606u);
  EXPECT_EQ(g_DisplayColors[7], 0x0000FFu);  // missing: frame 3 keeps its red
  g_DisplayColors[2] = 0x0000FF;
  // Colours are saved as plain integers, so the 0x0000FF put into index 2 reads back as 255
  // through GetProfileInt.
  CDalvicAppSettings::SaveColorSettings();
  EXPECT_EQ(Store().GetProfileInt(kSettingsSection, u"Color2", -1), 0x0000FF);
  EXPECT_EQ(Store().GetProfileInt(kSettingsSection, u"Color12", -1), 0x0C0C0C);
}

TEST_F(AppSettings, ProjectSettingsClampAndContigNamingFallsBackToTheOldFlag) {
  // Out-of-range values are brought into range on load: Trim5 -5 becomes 0, TrimWindow 0 becomes
  // 1, MinMutationQ 200 becomes 92 and AssemGapOpen 0 becomes -10, while ConsensusXlat -1 is kept.
  PutNew(u"Trim5", -5);
  PutNew(u"TrimWindow", 0);
  PutNew(u"MinMutationQ", 200);
  PutNew(u"AssemGapOpen", 0);
  PutNew(u"ConsensusXlat", -1);
  // Only the old flag is stored, so ContigNaming is derived from it: a flag of 1 gives naming 2;
  // TrimQuality, not stored at all, loads as 15.
  PutNew(u"NameContigs", 1);
  CDalvicAppSettings::LoadProjectSettings();
  EXPECT_EQ(g_ProjectSettings.nTrim5, 0);
  EXPECT_EQ(g_ProjectSettings.nTrimWindow, 1);
  EXPECT_EQ(g_ProjectSettings.nMinMutationQ, 92);
  EXPECT_EQ(g_ProjectSettings.nAssemGapOpen, -10);
  EXPECT_EQ(g_ProjectSettings.nConsensusXlat, -1);
  EXPECT_EQ(g_ProjectSettings.nTrimQuality, 15);
  EXPECT_EQ(g_ProjectSettings.nContigNaming, 2);

  CDalvicAppSettings::SaveProjectSettings();
  EXPECT_EQ(Store().GetProfileInt(kSettingsSection, u"ContigNaming", -9), 2);
  EXPECT_EQ(Store().GetProfileInt(kSettingsSection, u"NameContigs", -9), 1);  // untouched
  uint32_t type;
  std::vector<uint8_t> data;
  // ConsensusXlat -1 is stored as four bytes with every bit set, the two's-complement form of -1.
  ASSERT_TRUE(Store().QueryValue(kSettingsSection, u"ConsensusXlat", &type, &data));
  EXPECT_EQ(data, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));

  // A ContigNaming of 7 is out of range and gives 0; -1 falls back to the old flag, where 1 gives
  // 2; a valid value wins over the flag; with neither stored the result is 0.
  struct Case { std::optional<int> naming, old; int expected; } cases[] = {
      {7, std::nullopt, 0}, {-1, 1, 2}, {1, 1, 1}, {std::nullopt, 0, 0}, {std::nullopt, std::nullopt, 0}};
  for (const Case& c : cases) {
    SetUp();
    if (c.naming) PutNew(u"ContigNaming", *c.naming);
    if (c.old) PutNew(u"NameContigs", *c.old);
    CDalvicAppSettings::LoadProjectSettings();
    EXPECT_EQ(g_ProjectSettings.nContigNaming, c.expected);
  }
}

TEST_F(AppSettings, OnlyTheMapOffsetNeverComesFromTheOldSection) {
  // Every value here is old except MapOptY and RE Column2, and the old section is open as a first
  // run, yet the map X offset still loads as 0.
  PutOld(u"MapOptX", 33);
  PutOld(u"RE Column0", 80);
  PutOld(u"RE Column2", 45);
  Store().WriteProfileString(kOldSettingsSection, u"RE Group", u"NEB");
  PutOld(u"MinOrfLength", 120);
  PutNew(u"MapOptY", -12);
  PutNew(u"RE Column2", 60);
  FirstRun();
  CDalvicAppSettings::LoadMapOptionsOffset();
  CDalvicAppSettings::LoadEnzymeSettings();
  CDalvicAppSettings::LoadOrfSettings();
  EXPECT_EQ(g_MapOptionsOffset[0], 0);
  EXPECT_EQ(g_MapOptionsOffset[1], -12);
  // The enzyme group and column widths of the older version carry over.
  EXPECT_EQ(g_REColumnWidths[0], 80);
  // Column 1 is in neither section and reads 0; column 2 takes the current 60 over the old 45.
  EXPECT_EQ(g_REColumnWidths[1], 0);
  EXPECT_EQ(g_REColumnWidths[2], 60);
  EXPECT_EQ(g_strREGroup, u"NEB");
  EXPECT_EQ(g_MinOrfLength, 120);  // the ORF values do fall back
  EXPECT_EQ(g_GCPlotWindow, 120);
  // Not a first run: nothing from the old section.
  CDalvicAppSettings::m_keyOldSettings.Close();
  CDalvicAppSettings::LoadEnzymeSettings();
  EXPECT_EQ(g_REColumnWidths[0], 0);
  EXPECT_EQ(g_strREGroup, u"");
}

TEST_F(AppSettings, ClustalGapsAreThousandthsAndDisplayMethodsTwoBits) {
  // Gap values are stored in thousandths: 6660 loads as 6.66, and the unstored protein extension
  // of 0.2 saves as 200.
  PutNew(u"dna_gap_ext", 6660);
  // A value of 2 has only the second bit set, which turns on the text output and leaves the editor
  // off.
  PutNew(u"display_methods", 2);
  CDalvicAppSettings::LoadClustalSettings();
  EXPECT_FLOAT_EQ(g_ClustalSettings.dnaGapExt, 6.66f);
  EXPECT_FLOAT_EQ(g_ClustalSettings.protGapExt, 0.2f);
  EXPECT_FALSE(g_ClustalSettings.bOpenEditor);
  EXPECT_TRUE(g_ClustalSettings.bOpenText);
  CDalvicAppSettings::SaveClustalSettings();
  EXPECT_EQ(Store().GetProfileInt(kSettingsSection, u"dna_gap_ext", 0), 6660);
  EXPECT_EQ(Store().GetProfileInt(kSettingsSection, u"prot_gap_ext", 0), 200);
  EXPECT_EQ(Store().GetProfileInt(kSettingsSection, u"display_methods", 0), 2);
  EXPECT_EQ(Store().GetValueNames(kSettingsSection).front(), u"dna_gap_ext");  // kept where it was
  // Names already present keep their places, dna_gap_ext then display_methods, so dna_ktuple, the
  // first name the saver adds, lands third.
  EXPECT_EQ(Store().GetValueNames(kSettingsSection)[2], u"dna_ktuple");
}

TEST_F(AppSettings, ChromatogramSettingsFirstRunStoredAndKeptInRange) {
  // With nothing stored, loading with an argument of 900 gives a window height of 225 and the
  // defaults checked below.
  CDalvicAppSettings::LoadTraceViewSettings(900);
  EXPECT_EQ(g_nTraceWinY, 225);
  EXPECT_EQ(g_nTraceXZoom, -1);
  EXPECT_TRUE(g_bAutoYZoom);
  EXPECT_TRUE(g_bContinuousEdit);
  EXPECT_EQ(g_nCopyPenWidth, 3);
  // Stored values: kept as they are inside the range, brought into it outside.
  struct Case {
    const char16_t* key;
    int stored;
    const int* variable;
    int loaded;
  } cases[] = {
      {u"XZoom", 0, &g_nTraceXZoom, 0},         {u"XZoom", 10240, &g_nTraceXZoom, 10240},
      {u"XZoom", 99999, &g_nTraceXZoom, 10240}, {u"XZoom", -7, &g_nTraceXZoom, -1},
      {u"YZoom", 32, &g_nTraceYZoom, 32},       {u"YZoom", 31, &g_nTraceYZoom, -1},
      {u"YZoom", 9000, &g_nTraceYZoom, 8868},   {u"CopyXScale", 0, &g_nCopyXScale, 0},
      {u"CopyXScale", 5000, &g_nCopyXScale, 1000}, {u"CopyYScale", 0, &g_nCopyYScale, 1},
      {u"CopyPenWidth", 0, &g_nCopyPenWidth, 1}, {u"CopyPenWidth", 400, &g_nCopyPenWidth, 20},
      {u"PrintXZoom", -3, &g_nPrintXZoom, 1},   {u"PrintYZoom", 2000, &g_nPrintYZoom, 1000},
      {u"TraceWinY", 333, &g_nTraceWinY, 333},
  };
  for (const Case& c : cases) {
    PutNew(c.key, c.stored);
    CDalvicAppSettings::LoadTraceViewSettings(900);
    EXPECT_EQ(*c.variable, c.loaded) << std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key))
                                     << " " << c.stored;
  }
  // Flags are written as 0/1, in the table's order.
  PutNew(u"AutoYZoom", 5);
  CDalvicAppSettings::LoadTraceViewSettings(900);
  EXPECT_TRUE(g_bAutoYZoom);
  Store().DeleteSection(kSettingsSection);
  CDalvicAppSettings::SaveTraceViewSettings();
  auto names = Store().GetValueNames(kSettingsSection);
  ASSERT_EQ(names.size(), 20u);
  EXPECT_EQ(names.front(), u"TraceWinY");
  EXPECT_EQ(names[1], u"XZoom");
  EXPECT_EQ(names.back(), u"PrintYZoom");
  // The flag stored as 5 is saved back as 1.
  EXPECT_EQ(Store().GetProfileInt(kSettingsSection, u"AutoYZoom", -1), 1);
}

TEST_F(AppSettings, ChromatogramZoomFallsBackToTheOldSection) {
  // Only the old section holds XZoom, so on this first run it supplies 4096.
  PutOld(u"XZoom", 4096);
  FirstRun();
  CDalvicAppSettings::LoadTraceXZoom();
  EXPECT_EQ(g_nTraceXZoom, 4096);
}
