// The contig window's menu in the main window's menu bar, shown while a
// contig window is active, and the hook for Analysis/Contig Map.
#pragma once

class QMenu;
class CContig;
class CSeqProject;

// Builds the menu once (hidden); null without a main window.
QMenu* MakeContigMenu();
// Shows or hides it. While it is shown the main menu titles File, Edit,
// Options and Help give up their mnemonics: Alt+F, Alt+E, Alt+O and Alt+H
// are keys of the contig window then.
void ShowContigMenu(bool show);

// Analysis/Contig Map: set by the map windows; the command is off without it.
extern void (*g_pfnShowContigMap)(CSeqProject* project, CContig* contig);
