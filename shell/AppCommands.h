// The broadcasts that make every open document redraw, and what the
// application's own commands need from the windows above the shell.
#pragma once

#include <string>

class CDocTemplate;
class CDocument;
class CFrameWnd;

// Every document of every template, in registration order, updates all its views.
void RedrawAllDocuments();
// Every document of tmpl gets the trace-scale hint (flags 0x80, nothing else).
void SendTraceScaleHint(CDocTemplate* tmpl);
// The hint to every kind of window that shows chromatograms.
void BroadcastTraceScaleHint();

// A new empty sequence document gets its name ("Untitled") and its frame's
// Lock button released here; the sequence windows install it.
extern void (*g_pfnPrepareNewSequence)(CDocument* doc, CFrameWnd* frame);

// Options/Import New Restriction Database...: the restriction windows
// install the import; the command is off without it.
extern void (*g_pfnImportRebaseFile)();

// Options/Restriction Enzymes...: the enzyme dialogs install the database
// dialog; the command is off without it.
extern void (*g_pfnRestrictionEnzymesDialog)();

// Where the program's HTML help is: installed with the data files, or beside
// the executable in the build tree. Empty when there is none.
std::string FindHelpContents();
