// The sequence and chromatogram window defaults, until those windows' own
// settings code loads and saves them.
#include "appcore/AppSettings.h"

bool g_bShowComplement = false;
bool g_bShowQuality = false;
int g_nSeqTranslate = 0;
int g_nGeneticCode = 0;
bool g_bShowOrig = false;
bool g_bEnableDrag = true;
bool g_bTraceTranslate = false;
