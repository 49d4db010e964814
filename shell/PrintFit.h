// The program-wide "Fit to one page" choice of graphics and contig printing
// (not saved): an options tab of the print dialog and a check box of Print
// Setup set it.
#pragma once

class CWnd;
class QCheckBox;
struct CPrintInfo;

extern bool g_bPrintFitOnePage;

// Adds the "Fit to one page" tab to the job's print dialog, checked from the
// flag; the returned box sets the flag when clicked.
QCheckBox* AddFitOnePageTab(CPrintInfo* info);
// File/Print Setup of the windows that print fitted: the shared printer's
// setup with the "Fit whole document to one page" box.
int DoFitPrintSetup(CWnd* parent);
