// The chromatogram window defaults that the Options pages edit, until those
// windows' own settings code loads and saves them.
#include "appcore/AppSettings.h"

bool g_bShowOrig = false;
bool g_bEnableDrag = true;
bool g_bTraceTranslate = false;
