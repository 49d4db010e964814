// Program-wide settings: the read rule every loader follows, and the loaders
// and savers of the application's own values, the display colours, and the
// values kept for the project, map, enzyme and ClustalW code.
//
// Settings live in plain globals from their loader at start-up to their saver
// at exit; dialogs change the globals, never the store. Every value lives in
// the section "Settings2"; on a first run a value missing there is taken from
// the older section "Settings" when that section is open.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/SettingsStore.h"

inline constexpr std::u16string_view kSettingsSection = u"Settings2";
inline constexpr std::u16string_view kOldSettingsSection = u"Settings";

// The settings routines of the application object. The application class
// derives from this, so they are reached as CDalvicApp::GetSettingInt and so on.
class CDalvicAppSettings {
 public:
  // "Settings2"\name; when absent (or holding the smallest int, which marks
  // absence) the old section's REG_DWORD of 4 bytes, when that section is
  // open; else the default.
  static int GetSettingInt(std::u16string_view name, int nDefault);
  // "Settings2"\name as text; when empty, the old section's REG_SZ or
  // REG_EXPAND_SZ (a terminating NUL dropped); when still empty, the default
  // (when one is given). An empty stored text therefore reads as absent.
  static void GetSettingString(std::u16string_view name, const char16_t* pDefault, std::u16string& result);

  // The older section, open only during a first run's loaders. The key is
  // never destroyed: the application object closes it from its destructor,
  // which runs after every other static of the program is gone.
  static CRegKey& m_keyOldSettings;

  static void LoadGeneralSettings();
  static void SaveGeneralSettings();
  static void LoadColorSettings();
  static void SaveColorSettings();
  static void LoadOrfSettings();
  static void SaveOrfSettings();
  static void LoadMapOptionsOffset();
  static void SaveMapOptionsOffset();
  // The settings half of loading and saving the enzyme database.
  static void LoadEnzymeSettings();
  static void SaveEnzymeSettings();
  static void LoadProjectSettings();
  static void SaveProjectSettings();
  static void LoadClustalSettings();
  static void SaveClustalSettings();
  // The chromatogram settings. A first run's frame height is a quarter of the
  // work area's height, which the caller measures.
  static void LoadTraceViewSettings(int workAreaHeight);
  static void SaveTraceViewSettings();
  // "XZoom" and "AutoYZoom", shared by the chromatogram and contig windows.
  static void LoadTraceXZoom();
  static void SaveTraceXZoom();
  static void LoadAutoYZoom();
  static void SaveAutoYZoom();
  static void LoadSeqViewSettings();
  static void SaveSeqViewSettings();
};

// --- Application values ---
extern bool g_bStartMenuShortcut;
extern bool g_bProgramsMenuShortcut;
extern bool g_bDesktopShortcut;
extern bool g_bMaximized;
// The main window's rectangle in screen pixels (right and bottom exclusive).
struct SettingsRect {
  int left, top, right, bottom;
};
extern SettingsRect g_rcMainWindow;
extern bool g_bOpenTracesInSeqEditor;
extern bool g_bOpenTracesInTraceView;
extern int g_nOpenFilter;
extern bool g_bMetricUnits;
extern std::u16string g_szProjectDir;
extern bool g_bOpenLocked;

// --- Display colours (0x00BBGGRR) ---
enum DisplayColorIndex {
  kColorG = 0, kColorA = 1, kColorT = 2, kColorC = 3, kColorN = 4,
  kColorFrame1 = 5, kColorFrame2 = 6, kColorFrame3 = 7,
  kColorAnnotationPoint = 8, kColorAnnotationRange = 9,
  kColorAlignMatch = 10, kColorAlignSimilar = 11, kColorAlignMismatch = 12,
  kDisplayColorCount = 13
};
extern uint32_t g_DisplayColors[kDisplayColorCount];
extern const uint32_t g_DefaultDisplayColors[kDisplayColorCount];

// --- ORF map and plot windows ---
extern int g_MinOrfLength;
extern int g_GCPlotWindow;
// Position of the Map Options dialog relative to the main window.
extern int g_MapOptionsOffset[2];

// --- Restriction enzymes: the current group's name as stored, and the widths
// of the enzyme lists' three columns (0 for column 0: not sized yet). The
// database checks the group name against its groups when it loads.
extern std::u16string g_strREGroup;
extern int g_REColumnWidths[3];

// --- Project defaults and contig window options ---
struct CProjectSettings {
  int nAddFilter = 2;
  std::u16string strAddFolder;
  bool bTrimVector = true;
  bool bTrimFixed = false;
  bool bTrimByQuality = true;
  int nTrim5 = 70;
  int nTrim3 = 500;
  int nTrimWindow = 10;
  int nTrimQuality = 15;
  bool bScaledTraces = true;
  int nMinOverlap = 40;
  int nAssemMatch = 18;
  int nAssemMismatchScore = -99;
  int nAssemGapOpen = -50;
  int nAssemGapExtension = -100;
  int nConsensusXlat = 0;
  bool bConsensusQuality = true;
  bool bUseIupac = false;
  int nMinDeltaQ = 20;
  bool bShowMutations = false;
  bool bShowDblPeaks = false;
  bool bShowAllBases = false;
  uint8_t nMinMutationQ = 40;
  uint8_t nMinNeighborQ = 45;
  int nMinPeakRatio = 35;
  uint32_t clrMutation = 0x00F0F0;
  uint32_t clrDblPeak = 0xFFC0C0;
  int nContigNaming = 0;
};
extern CProjectSettings g_ProjectSettings;

// The range each project default is kept in; the loader and the Options pages
// both pass values through these, so neither stores what the other refuses.
int ClampMinOverlap(int value);
int ClampAssemMatch(int value);
int ClampAssemMismatchScore(int value);
int ClampAssemGapOpen(int value);
int ClampAssemGapExtension(int value);
int ClampTrim5(int value);
int ClampTrim3(int value);
int ClampTrimWindow(int value);
int ClampTrimQuality(int value);
int ClampMinDeltaQ(int value);

// --- ClustalW parameters ---
struct CClustalSettings {
  int dnaKtuple = 2, dnaTopdiags = 4, dnaWindow = 4, dnaPairgap = 5;
  int protKtuple = 1, protTopdiags = 5, protWindow = 5, protPairgap = 3;
  int dnaMatrix = 0, protMatrix = 2;
  float dnaGapOpen = 15.0f, dnaGapExt = 6.66f, protGapOpen = 10.0f, protGapExt = 0.2f;
  bool bQuicktree = false;
  bool bOpenEditor = true;
  bool bOpenText = true;
};
extern CClustalSettings g_ClustalSettings;

// --- Chromatogram windows ---
// Height in pixels of a new chromatogram frame.
extern int g_nTraceWinY;
// X zoom of new views: 1..10240 in 1/2048 pixel per sample, 0 fit to the
// window, -1 the default (2048).
extern int g_nTraceXZoom;
// Y zoom of new views: 32..8868 (32 = full scale), -1 not set.
extern int g_nTraceYZoom;
extern int g_nTraceRows;
extern bool g_bAutoYZoom;
extern bool g_bContinuousEdit;
// Copy Chromatogram: scaling in percent (X 0 means 100), pen width, numbering.
extern int g_nCopyXScale;
extern int g_nCopyYScale;
extern int g_nCopyPenWidth;
extern bool g_bCopyNumbering;
extern bool g_bPrintFitToPage;
extern bool g_bPrintWndZoom;
extern bool g_bPrintBigMargin;
extern bool g_bPrintUseCutoffs;
extern bool g_bPrintBold;
extern int g_nPrintXZoom;
extern int g_nPrintYZoom;

// --- Sequence and chromatogram window defaults edited on the Options pages ---
extern bool g_bShowComplement;
extern bool g_bShowQuality;
extern int g_nSeqBlockSize;    // residues per block; 0x7FFFFFFE: no blocks
extern int g_nSeqTranslate;    // 0 none, 1 the chosen frame, 2 three frames

extern int g_nGeneticCode;     // genetic code of new sequence documents
extern bool g_bShowOrig;
extern bool g_bEnableDrag;
extern bool g_bTraceTranslate;
