// Drawing of chromatogram traces (the CTraces members are declared with the
// class) and the chromatogram view's cursor bar.
#pragma once

#include "appcore/AppSettings.h"  // g_nCopyPenWidth, the pen of copied chromatograms

class CDC;

// A dark grey bar one sample wide (at least one pixel) from top to top + height.
void DrawCursorBar(CDC* dc, int sample, int top, int height, int xScale);
