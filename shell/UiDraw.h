// Shared drawing routines: etched and sunken looks, coloured base rows and
// short strings laid out in columns. Each restores the context's pen.
#pragma once

#include <string>
#include <vector>

#include "platform/Gdi.h"
#include "platform/Controls.h"

class CDC;

// Solid 1-pixel pens in the button-face and button-shadow colours.
extern CPen g_penButtonFace;
extern CPen g_penButtonShadow;
// Creates the two pens from the current system colours (start-up).
void CreateSystemPens();

// The list icons: 150 an empty check box, 151 a ticked one (16 x 16, transparent
// around the box). Start-up puts them into g_imlListIcons in that order.
enum : UINT { IDI_LIST_UNCHECKED = 150, IDI_LIST_CHECKED = 151 };
QImage DrawListIcon(UINT id);
extern CImageList g_imlListIcons;
void CreateListIcons();

// A w x h frame whose right and bottom edges are in the face colour and whose
// left and top edges are in the shadow colour.
void DrawSunkenFrame(CDC* dc, int x, int y, int w, int h);
// A vertical line in the shadow colour at x and in the face colour at x + 1.
void DrawEtchedVLine(CDC* dc, int x, int top, int bottom);

// Clips a printing context to the rectangle (0, 0)-(right, bottom) moved by
// (dx, dy) in device pixels, in rgn (set again when it exists, else made).
// On a preview context the viewport origin is also set to (dx, dy) and the
// rectangle placed through it, which gives the same pixels.
void SelectClipRectForPrint(CDC* dc, CRgn& rgn, int dx, int dy, int right, int bottom);

// Draws count bases at a fixed pitch, character i at (x + i * pitch, y), in
// the display colours of A, C, G, T and N on their inverse, one batched text
// call per colour; characters that are no base are drawn black.
void DrawBasesInColour(CDC* dc, int x, int y, const char* bases, int count, int pitch);

// Lays the strings out row by row in the fewest rows (at most four columns)
// that fit width, columns separated by gap; draws them when draw is set and
// returns the height used. When no layout fits, one string a row.
int DrawStringsInColumns(CDC* dc, const std::vector<std::u16string>& strings, int gap, int lineHeight, int width,
                         bool draw);
