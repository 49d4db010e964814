// The contig window's items in the main window's File, Edit, Analysis and
// Options menus, shown while a contig window is active, and the hook for
// Analysis/Contig Map.
#pragma once

#include "shell/WindowMenuKeys.h"

class CContig;
class CSeqProject;

// Builds the sections once (hidden); none without a main window.
const WindowMenuSections& MakeContigMenus();
// Shows or hides them. While it is shown the main menu titles File, Edit,
// Options and Help give up their mnemonics: Alt+F, Alt+E, Alt+O and Alt+H
// are keys of the contig window then.
void ShowContigMenu(bool show);

// Analysis/Contig Map: set by the map windows; the command is off without it.
extern void (*g_pfnShowContigMap)(CSeqProject* project, CContig* contig);
