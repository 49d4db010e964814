/*
 * Keeps the program's settings in globals that start at their defaults, and moves them between
 * those globals and the settings store. Each loader reads through GetSettingInt or
 * GetSettingString. These try the current section first, then the old section when its key is
 * open, then the caller's default. Each saver writes only to the current section, so a value found
 * in the old section moves into the new one on the next save. Many loaders pass what they read
 * through range clamps, so a damaged store cannot give the windows values they cannot handle.
 */
#include "appcore/AppSettings.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "platform/core/Text.h"

CRegKey& CDalvicAppSettings::m_keyOldSettings = *new CRegKey;

bool g_bStartMenuShortcut = false;
bool g_bProgramsMenuShortcut = false;
bool g_bDesktopShortcut = false;
bool g_bMaximized = true;
SettingsRect g_rcMainWindow = {0, 0, 1024, 768};
bool g_bOpenTracesInSeqEditor = true;
bool g_bOpenTracesInTraceView = false;
int g_nOpenFilter = 1;
bool g_bMetricUnits = true;
std::u16string g_szProjectDir;
bool g_bOpenLocked = false;

// One entry per DisplayColorIndex, in that order; LoadColorSettings uses each entry as the
// fallback for its "Color%d" value.
const uint32_t g_DefaultDisplayColors[kDisplayColorCount] = {
    0x000000, 0x408000, 0x0000FF, 0xFF0000, 0xFF00FF,  // G A T C N
    0x000000, 0x008080, 0x0000FF,                      // translation frames 1-3
    0xA00000, 0xC0C0C0,                                // annotation point, range
    0x80FF00, 0xBFBFBF, 0xFFFFFF,                      // alignment match, similar, mismatch
};
// Starts equal to the defaults, so colours are usable before LoadColorSettings runs; the loader
// overwrites every entry.
uint32_t g_DisplayColors[kDisplayColorCount] = {
    0x000000, 0x408000, 0x0000FF, 0xFF0000, 0xFF00FF, 0x000000, 0x008080,
    0x0000FF, 0xA00000, 0xC0C0C0, 0x80FF00, 0xBFBFBF, 0xFFFFFF,
};

int g_MinOrfLength = 90;
int g_GCPlotWindow = 120;
int g_MapOptionsOffset[2] = {0, 0};
std::u16string g_strREGroup;
int g_REColumnWidths[3] = {0, 0, 0};
CProjectSettings g_ProjectSettings;
CClustalSettings g_ClustalSettings;

namespace {

CSettingsStore& Store() { return AfxGetSettingsStore(); }

// The old section's text value: REG_SZ or REG_EXPAND_SZ, cut at its first NUL.
// With strict set, an odd byte count or a missing terminator counts as absent.
bool ReadOldText(std::u16string_view name, bool strict, std::u16string& text) {
  uint32_t type = 0;
  std::vector<uint8_t> data;
  if (!CDalvicAppSettings::m_keyOldSettings.QueryValue(name, &type, &data)) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  // With strict set, a non-empty value must have an even byte count and end in a UTF-16 NUL; an
  // empty value passes and reads as empty text.
  if (strict && !data.empty() &&
      (data.size() % 2 != 0 || data[data.size() - 2] != 0 || data[data.size() - 1] != 0))
    return false;
  // The text is cleared only once the value is accepted, so a refused value leaves the caller's
  // text unchanged.
  text.clear();
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    // The bytes are little-endian UTF-16: 0x41 0x00 gives u'A'. A trailing odd byte is never read,
    // because the loop needs a full pair.
    char16_t c = char16_t(data[i] | data[i + 1] << 8);
    if (c == 0) break;
    text += c;
  }
  return true;
}

// Any non-zero stored number reads as true; the default is passed down as 1 or 0.
bool ReadFlag(std::u16string_view name, bool bDefault) {
  return CDalvicAppSettings::GetSettingInt(name, bDefault ? 1 : 0) != 0;
}
void WriteInt(std::u16string_view name, int value) { Store().WriteProfileInt(kSettingsSection, name, value); }
void WriteFlag(std::u16string_view name, bool value) { WriteInt(name, value ? 1 : 0); }

// Fills the %d of a name pattern; for example, "Color%d" with 3 gives "Color3".
std::u16string IndexedName(std::u16string_view format, int index) {
  return FormatText(format, {int64_t(index)});
}

// Asks for the measurement category of the user's locale. If that locale cannot be created, the
// units count as metric.
bool LocaleIsMetric() {
  locale_t loc = ::newlocale(LC_MEASUREMENT_MASK, "", locale_t(0));
  if (!loc) return true;
  const char* m = ::nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, loc);
  // Only a first byte of 2 selects US customary units; a null answer or any other value keeps
  // metric.
  bool metric = !(m && m[0] == 2);  // 1 metric, 2 US customary
  ::freelocale(loc);
  return metric;
}

}  // namespace

int CDalvicAppSettings::GetSettingInt(std::u16string_view name, int nDefault) {
  // INT_MIN is the "absent" default, so a value actually stored as INT_MIN also falls through to
  // the old section or nDefault.
  int value = Store().GetProfileInt(kSettingsSection, name, INT_MIN);
  if (value != INT_MIN) return value;
  if (!m_keyOldSettings.IsOpen()) return nDefault;
  uint32_t type = 0;
  std::vector<uint8_t> data;
  // A REG_DWORD is four little-endian bytes: 78 56 34 12 gives 0x12345678. Any other type or size
  // falls back to nDefault.
  if (m_keyOldSettings.QueryValue(name, &type, &data) && type == REG_DWORD && data.size() == 4)
    return int(uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24);
  return nDefault;
}

void CDalvicAppSettings::GetSettingString(std::u16string_view name, const char16_t* pDefault,
                                          std::u16string& result) {
  result = Store().GetProfileString(kSettingsSection, name, u"");
  // This read is not strict: an odd length or a missing terminator is still read, stopping at the
  // first NUL or at the last full pair.
  if (result.empty() && m_keyOldSettings.IsOpen()) ReadOldText(name, false, result);
  if (result.empty() && pDefault) result = pDefault;
}

void CDalvicAppSettings::LoadGeneralSettings() {
  // Three shortcut flags are packed into one number: 1 Start menu, 2 Programs menu, 4 desktop. For
  // example, 5 sets the first and the last.
  int shortcuts = GetSettingInt(u"Shortcuts", 0);
  g_bStartMenuShortcut = (shortcuts & 1) != 0;
  g_bProgramsMenuShortcut = (shortcuts & 2) != 0;
  g_bDesktopShortcut = (shortcuts & 4) != 0;
  g_bMaximized = ReadFlag(u"Maximized", true);
  g_rcMainWindow.left = GetSettingInt(u"WndLeft", 0);
  g_rcMainWindow.top = GetSettingInt(u"WndTop", 0);
  g_rcMainWindow.right = GetSettingInt(u"WndRight", 1024);
  g_rcMainWindow.bottom = GetSettingInt(u"WndBottom", 768);
  g_bOpenTracesInSeqEditor = ReadFlag(u"CGSeqEdit", true);
  g_bOpenTracesInTraceView = ReadFlag(u"CGTraceView", false);
  g_nOpenFilter = GetSettingInt(u"OpenFilter", 1);
  // Units follow the locale on every start rather than a stored value; SaveGeneralSettings writes
  // no units setting.
  g_bMetricUnits = LocaleIsMetric();
  GetSettingString(u"Project Dir", u"", g_szProjectDir);
  g_bOpenLocked = ReadFlag(u"Open locked", false);
}

void CDalvicAppSettings::SaveGeneralSettings() {
  // Packs the flags into the same bit layout that LoadGeneralSettings unpacks.
  WriteInt(u"Shortcuts", (g_bStartMenuShortcut ? 1 : 0) + 2 * (g_bProgramsMenuShortcut ? 1 : 0) +
                             4 * (g_bDesktopShortcut ? 1 : 0));
  WriteFlag(u"Maximized", g_bMaximized);
  WriteInt(u"WndLeft", g_rcMainWindow.left);
  WriteInt(u"WndTop", g_rcMainWindow.top);
  WriteInt(u"WndRight", g_rcMainWindow.right);
  WriteInt(u"WndBottom", g_rcMainWindow.bottom);
  WriteFlag(u"CGSeqEdit", g_bOpenTracesInSeqEditor);
  WriteFlag(u"CGTraceView", g_bOpenTracesInTraceView);
  WriteInt(u"OpenFilter", g_nOpenFilter);
  Store().WriteProfileString(kSettingsSection, u"Project Dir", g_szProjectDir);
  WriteFlag(u"Open locked", g_bOpenLocked);
}

void CDalvicAppSettings::LoadColorSettings() {
  for (int i = 0; i < kDisplayColorCount; ++i)
    g_DisplayColors[i] = uint32_t(GetSettingInt(IndexedName(u"Color%d", i), int(g_DefaultDisplayColors[i])));
}

void CDalvicAppSettings::SaveColorSettings() {
  for (int i = 0; i < kDisplayColorCount; ++i) WriteInt(IndexedName(u"Color%d", i), int(g_DisplayColors[i]));
}

void CDalvicAppSettings::LoadOrfSettings() {
  g_MinOrfLength = GetSettingInt(u"MinOrfLength", 90);
  g_GCPlotWindow = GetSettingInt(u"GCPlotWindow", 120);
}

void CDalvicAppSettings::SaveOrfSettings() {
  WriteInt(u"MinOrfLength", g_MinOrfLength);
  WriteInt(u"GCPlotWindow", g_GCPlotWindow);
}

// The dialog position is the one pair of values never taken from the old section.
void CDalvicAppSettings::LoadMapOptionsOffset() {
  g_MapOptionsOffset[0] = Store().GetProfileInt(kSettingsSection, u"MapOptX", 0);
  g_MapOptionsOffset[1] = Store().GetProfileInt(kSettingsSection, u"MapOptY", 0);
}

void CDalvicAppSettings::SaveMapOptionsOffset() {
  WriteInt(u"MapOptX", g_MapOptionsOffset[0]);
  WriteInt(u"MapOptY", g_MapOptionsOffset[1]);
}

void CDalvicAppSettings::LoadEnzymeSettings() {
  GetSettingString(u"RE Group", u"", g_strREGroup);
  // Reads three widths, "RE Column0" to "RE Column2", each defaulting to 0.
  for (int i = 0; i < 3; ++i) g_REColumnWidths[i] = GetSettingInt(IndexedName(u"RE Column%d", i), 0);
}

void CDalvicAppSettings::SaveEnzymeSettings() {
  Store().WriteProfileString(kSettingsSection, u"RE Group", g_strREGroup);
  for (int i = 0; i < 3; ++i) WriteInt(IndexedName(u"RE Column%d", i), g_REColumnWidths[i]);
}

// The overlap has only a lower bound: 5 becomes 10, and anything above 10 passes unchanged.
int ClampMinOverlap(int value) { return std::max(value, 10); }
int ClampAssemMatch(int value) { return std::clamp(value, 1, 50); }
// The penalties are kept negative within fixed bounds; for example, -5 becomes -10 and -300
// becomes -200.
int ClampAssemMismatchScore(int value) { return std::clamp(value, -200, -10); }
int ClampAssemGapOpen(int value) { return std::clamp(value, -100, -10); }
int ClampAssemGapExtension(int value) { return std::clamp(value, -200, -5); }
int ClampTrim5(int value) { return std::max(value, 0); }
int ClampTrim3(int value) { return std::max(value, 10); }
int ClampTrimWindow(int value) { return std::clamp(value, 1, 100); }
int ClampTrimQuality(int value) { return std::clamp(value, 2, 60); }
int ClampMinDeltaQ(int value) { return std::clamp(value, 1, 93); }

void CDalvicAppSettings::LoadProjectSettings() {
  CProjectSettings& p = g_ProjectSettings;
  p.nAddFilter = GetSettingInt(u"AddFilter", 2);
  p.strAddFolder = Store().GetProfileString(kSettingsSection, u"AddFolder", u"");
  // AddFolder is read like GetSettingString but with the strict old-section check, and its only
  // default is empty text.
  if (p.strAddFolder.empty() && m_keyOldSettings.IsOpen()) ReadOldText(u"AddFolder", true, p.strAddFolder);
  p.bTrimVector = ReadFlag(u"TrimVector", true);
  p.bTrimFixed = ReadFlag(u"TrimFixed", false);
  p.bTrimByQuality = ReadFlag(u"TrimByQuality", true);
  p.nTrim5 = ClampTrim5(GetSettingInt(u"Trim5", 70));
  p.nTrim3 = ClampTrim3(GetSettingInt(u"Trim3", 500));
  p.nTrimWindow = ClampTrimWindow(GetSettingInt(u"TrimWindow", 10));
  p.nTrimQuality = ClampTrimQuality(GetSettingInt(u"TrimQuality", 15));
  p.bScaledTraces = ReadFlag(u"ScaledTraces", true);
  p.nMinOverlap = ClampMinOverlap(GetSettingInt(u"MinOverlap", 40));
  p.nAssemMatch = ClampAssemMatch(GetSettingInt(u"AssemMatch", 18));
  p.nAssemMismatchScore = ClampAssemMismatchScore(GetSettingInt(u"AssemMismatchScore", -99));
  p.nAssemGapOpen = ClampAssemGapOpen(GetSettingInt(u"AssemGapOpen", -50));
  p.nAssemGapExtension = ClampAssemGapExtension(GetSettingInt(u"AssemGapExtension", -100));
  // The consensus translation is kept in -1..3; out-of-range values go to the nearer end, so 7
  // gives 3.
  p.nConsensusXlat = std::clamp(GetSettingInt(u"ConsensusXlat", 0), -1, 3);
  p.bConsensusQuality = ReadFlag(u"ConsensusQuality", true);
  p.bUseIupac = ReadFlag(u"UseIupac", false);
  p.nMinDeltaQ = ClampMinDeltaQ(GetSettingInt(u"MinDeltaQ", 20));
  p.bShowMutations = ReadFlag(u"ShowMutations", false);
  p.bShowDblPeaks = ReadFlag(u"ShowDblPeaks", false);
  p.bShowAllBases = ReadFlag(u"ShowAllBases", false);
  // Clamping to 10..92 before narrowing means the cast to uint8_t cannot wrap.
  p.nMinMutationQ = uint8_t(std::clamp(GetSettingInt(u"MinMutationQ", 40), 10, 92));
  p.nMinNeighborQ = uint8_t(std::clamp(GetSettingInt(u"MinNeighborQ", 45), 10, 92));
  p.nMinPeakRatio = std::clamp(GetSettingInt(u"MinPeakRatio", 35), 10, 100);
  // The two highlight colours are taken as stored, with no clamp.
  p.clrMutation = uint32_t(GetSettingInt(u"MutationColor", 0x00F0F0));
  p.clrDblPeak = uint32_t(GetSettingInt(u"DblPeakColor", 0xFFC0C0));
  // The naming mode is taken when it is 0, 1 or 2 (compared unsigned); an
  // older program kept only a yes/no "NameContigs", meaning "by file name".
  const int kAbsent = INT_MIN;
  // Worked cases: ContigNaming 1 gives 1. A stored -1 compares as 4294967295 and is refused. If
  // ContigNaming is absent and NameContigs is 1, the result is 2; if both are absent, it is 0.
  int naming = GetSettingInt(u"ContigNaming", kAbsent);
  if (naming != kAbsent && unsigned(naming) <= 2) {
    p.nContigNaming = naming;
  } else {
    int old = GetSettingInt(u"NameContigs", kAbsent);
    p.nContigNaming = (old != kAbsent && old != 0) ? 2 : 0;
  }
}

void CDalvicAppSettings::SaveProjectSettings() {
  const CProjectSettings& p = g_ProjectSettings;
  WriteInt(u"AddFilter", p.nAddFilter);
  Store().WriteProfileString(kSettingsSection, u"AddFolder", p.strAddFolder);
  WriteFlag(u"TrimVector", p.bTrimVector);
  WriteFlag(u"TrimFixed", p.bTrimFixed);
  WriteFlag(u"TrimByQuality", p.bTrimByQuality);
  WriteInt(u"Trim5", p.nTrim5);
  WriteInt(u"Trim3", p.nTrim3);
  WriteInt(u"TrimWindow", p.nTrimWindow);
  WriteInt(u"TrimQuality", p.nTrimQuality);
  WriteFlag(u"ScaledTraces", p.bScaledTraces);
  WriteInt(u"MinOverlap", p.nMinOverlap);
  WriteInt(u"AssemMatch", p.nAssemMatch);
  WriteInt(u"AssemMismatchScore", p.nAssemMismatchScore);
  WriteInt(u"AssemGapOpen", p.nAssemGapOpen);
  WriteInt(u"AssemGapExtension", p.nAssemGapExtension);
  WriteInt(u"ConsensusXlat", p.nConsensusXlat);
  WriteFlag(u"ConsensusQuality", p.bConsensusQuality);
  // Only ContigNaming is saved, never NameContigs, so after one save the newer value alone
  // decides.
  WriteInt(u"ContigNaming", p.nContigNaming);
  WriteFlag(u"UseIupac", p.bUseIupac);
  WriteInt(u"MinDeltaQ", p.nMinDeltaQ);
  WriteFlag(u"ShowMutations", p.bShowMutations);
  WriteFlag(u"ShowDblPeaks", p.bShowDblPeaks);
  WriteFlag(u"ShowAllBases", p.bShowAllBases);
  WriteInt(u"MinMutationQ", p.nMinMutationQ);
  WriteInt(u"MinNeighborQ", p.nMinNeighborQ);
  WriteInt(u"MinPeakRatio", p.nMinPeakRatio);
  WriteInt(u"MutationColor", int(p.clrMutation));
  WriteInt(u"DblPeakColor", int(p.clrDblPeak));
}

void CDalvicAppSettings::LoadClustalSettings() {
  CClustalSettings& c = g_ClustalSettings;
  c.dnaKtuple = GetSettingInt(u"dna_ktuple", 2);
  c.dnaTopdiags = GetSettingInt(u"dna_topdiags", 4);
  c.dnaWindow = GetSettingInt(u"dna_window", 4);
  c.dnaPairgap = GetSettingInt(u"dna_pairgap", 5);
  c.protKtuple = GetSettingInt(u"prot_ktuple", 1);
  c.protTopdiags = GetSettingInt(u"prot_topdiags", 5);
  c.protWindow = GetSettingInt(u"prot_window", 5);
  c.protPairgap = GetSettingInt(u"prot_pairgap", 3);
  c.dnaMatrix = GetSettingInt(u"dna_matrix", 0);
  c.protMatrix = GetSettingInt(u"prot_matrix", 2);
  // Gap penalties are stored as integer thousandths: 6660 reads as 6.66 and 200 as 0.2.
  c.dnaGapOpen = float(GetSettingInt(u"dna_gap_open", 15000)) / 1000.0f;
  c.dnaGapExt = float(GetSettingInt(u"dna_gap_ext", 6660)) / 1000.0f;
  c.protGapOpen = float(GetSettingInt(u"prot_gap_open", 10000)) / 1000.0f;
  c.protGapExt = float(GetSettingInt(u"prot_gap_ext", 200)) / 1000.0f;
  c.bQuicktree = GetSettingInt(u"quicktree", 0) != 0;
  // Bit 0 of display_methods sets bOpenEditor; any value of 2 or more sets bOpenText. So 3 sets
  // both, and 1 sets only the editor.
  int display = GetSettingInt(u"display_methods", 3);
  c.bOpenEditor = (display & 1) != 0;
  c.bOpenText = (display >> 1) != 0;
}

void CDalvicAppSettings::SaveClustalSettings() {
  const CClustalSettings& c = g_ClustalSettings;
  // The value is rounded rather than truncated: 6.66f is slightly below 6.66, so truncation would
  // store 6659 instead of 6660.
  auto thousandths = [](float v) { return int(std::lround(double(v) * 1000.0)); };
  WriteInt(u"dna_ktuple", c.dnaKtuple);
  WriteInt(u"dna_topdiags", c.dnaTopdiags);
  WriteInt(u"dna_window", c.dnaWindow);
  WriteInt(u"dna_pairgap", c.dnaPairgap);
  WriteInt(u"prot_ktuple", c.protKtuple);
  WriteInt(u"prot_topdiags", c.protTopdiags);
  WriteInt(u"prot_window", c.protWindow);
  WriteInt(u"prot_pairgap", c.protPairgap);
  WriteInt(u"dna_matrix", c.dnaMatrix);
  WriteInt(u"prot_matrix", c.protMatrix);
  WriteInt(u"dna_gap_open", thousandths(c.dnaGapOpen));
  WriteInt(u"dna_gap_ext", thousandths(c.dnaGapExt));
  WriteInt(u"prot_gap_open", thousandths(c.protGapOpen));
  WriteInt(u"prot_gap_ext", thousandths(c.protGapExt));
  WriteInt(u"quicktree", c.bQuicktree ? 1 : 0);
  // Writes 1 for the editor, 2 for text and 3 for both, in the form the loader decodes.
  WriteInt(u"display_methods", (c.bOpenEditor ? 1 : 0) + 2 * (c.bOpenText ? 1 : 0));
}

// The chromatogram values hold these defaults until LoadTraceViewSettings replaces them.
int g_nTraceWinY = 200;
int g_nTraceXZoom = -1;
int g_nTraceYZoom = -1;
int g_nTraceRows = 1;
bool g_bAutoYZoom = true;
bool g_bContinuousEdit = true;
bool g_bShowOrig = false;
bool g_bEnableDrag = true;
bool g_bTraceTranslate = false;
int g_nCopyXScale = 100;
int g_nCopyYScale = 100;
int g_nCopyPenWidth = 3;
bool g_bCopyNumbering = true;
bool g_bPrintFitToPage = true;
bool g_bPrintWndZoom = false;
bool g_bPrintBigMargin = false;
bool g_bPrintUseCutoffs = false;
bool g_bPrintBold = false;
int g_nPrintXZoom = 100;
int g_nPrintYZoom = 100;

namespace {
// Stored values are kept within what the windows and dialogs can produce, so
// an edited or damaged settings file cannot give a zoom of billions or a pen
// as wide as the screen.
int ReadClamped(std::u16string_view name, int nDefault, int low, int high) {
  return std::clamp(CDalvicAppSettings::GetSettingInt(name, nDefault), low, high);
}
}  // namespace

void CDalvicAppSettings::LoadTraceXZoom() {
  int v = GetSettingInt(u"XZoom", -1);
  // Any negative stored value becomes -1, the default. 0 is kept and means fit to the window, and
  // 20000 becomes 10240.
  g_nTraceXZoom = v < 0 ? -1 : std::min(v, 10240);
}
void CDalvicAppSettings::SaveTraceXZoom() { WriteInt(u"XZoom", g_nTraceXZoom); }
void CDalvicAppSettings::LoadAutoYZoom() { g_bAutoYZoom = ReadFlag(u"AutoYZoom", true); }
void CDalvicAppSettings::SaveAutoYZoom() { WriteFlag(u"AutoYZoom", g_bAutoYZoom); }

void CDalvicAppSettings::LoadTraceViewSettings(int workAreaHeight) {
  // A first run's height is a quarter of the work area: 1000 pixels gives 250.
  g_nTraceWinY = GetSettingInt(u"TraceWinY", workAreaHeight >> 2);
  LoadTraceXZoom();
  int y = GetSettingInt(u"YZoom", -1);
  // Anything below 32 means not set: 20 gives -1, and 9000 gives 8868.
  g_nTraceYZoom = y < 32 ? -1 : std::min(y, 8868);
  g_nTraceRows = GetSettingInt(u"TraceRows", 1);
  LoadAutoYZoom();
  g_bContinuousEdit = ReadFlag(u"ContinuousEdit", true);
  g_bShowOrig = ReadFlag(u"ShowOrig", false);
  g_bEnableDrag = ReadFlag(u"EnableDrag", true);
  g_bTraceTranslate = ReadFlag(u"TraceTranslate", false);
  // Unlike the Y scale, the X scale may be 0.
  g_nCopyXScale = ReadClamped(u"CopyXScale", 100, 0, 1000);
  g_nCopyYScale = ReadClamped(u"CopyYScale", 100, 1, 1000);
  g_nCopyPenWidth = ReadClamped(u"CopyPenWidth", 3, 1, 20);
  g_bCopyNumbering = ReadFlag(u"CopyNumbering", true);
  g_bPrintFitToPage = ReadFlag(u"PrintFitToPage", true);
  g_bPrintWndZoom = ReadFlag(u"PrintWndZoom", false);
  g_bPrintBigMargin = ReadFlag(u"PrintBigMargin", false);
  g_bPrintUseCutoffs = ReadFlag(u"PrintUseCutoffs", false);
  g_bPrintBold = ReadFlag(u"PrintBold", false);
  g_nPrintXZoom = ReadClamped(u"PrintXZoom", 100, 1, 1000);
  g_nPrintYZoom = ReadClamped(u"PrintYZoom", 100, 1, 1000);
}

void CDalvicAppSettings::SaveTraceViewSettings() {
  WriteInt(u"TraceWinY", g_nTraceWinY);
  SaveTraceXZoom();
  WriteInt(u"YZoom", g_nTraceYZoom);
  WriteInt(u"TraceRows", g_nTraceRows);
  SaveAutoYZoom();
  WriteFlag(u"ContinuousEdit", g_bContinuousEdit);
  WriteFlag(u"ShowOrig", g_bShowOrig);
  WriteFlag(u"EnableDrag", g_bEnableDrag);
  WriteFlag(u"TraceTranslate", g_bTraceTranslate);
  WriteInt(u"CopyXScale", g_nCopyXScale);
  WriteInt(u"CopyYScale", g_nCopyYScale);
  WriteInt(u"CopyPenWidth", g_nCopyPenWidth);
  WriteFlag(u"CopyNumbering", g_bCopyNumbering);
  WriteFlag(u"PrintFitToPage", g_bPrintFitToPage);
  WriteFlag(u"PrintWndZoom", g_bPrintWndZoom);
  WriteFlag(u"PrintBigMargin", g_bPrintBigMargin);
  WriteFlag(u"PrintUseCutoffs", g_bPrintUseCutoffs);
  WriteFlag(u"PrintBold", g_bPrintBold);
  WriteInt(u"PrintXZoom", g_nPrintXZoom);
  WriteInt(u"PrintYZoom", g_nPrintYZoom);
}

bool g_bShowComplement = false;
bool g_bShowQuality = false;
int g_nSeqBlockSize = 3;
int g_nSeqTranslate = 0;
int g_nGeneticCode = 0;

void CDalvicAppSettings::LoadSeqViewSettings() {
  g_bShowComplement = GetSettingInt(u"ShowComplement", 0) != 0;
  g_bShowQuality = GetSettingInt(u"Show Quality", 0) != 0;
  // A block must hold a residue: the row and cell arithmetic divides by it.
  g_nSeqBlockSize = std::max(1, GetSettingInt(u"BlockSize", 3));
  g_nSeqTranslate = GetSettingInt(u"Translate", 0);
  g_nGeneticCode = GetSettingInt(u"GeneticCode", 0);
}

void CDalvicAppSettings::SaveSeqViewSettings() {
  WriteFlag(u"ShowComplement", g_bShowComplement);
  WriteFlag(u"Show Quality", g_bShowQuality);
  WriteInt(u"BlockSize", g_nSeqBlockSize);
  WriteInt(u"Translate", g_nSeqTranslate);
  WriteInt(u"GeneticCode", g_nGeneticCode);
}
