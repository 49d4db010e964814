// The sequence windows join the program: their templates (nucleotide and
// protein documents) enter the open path.
#pragma once

#include <cstdint>

#include "platform/core/GdiTypes.h"

// Sets the hooks of the open path and of File/New; call before the
// application starts.
void InstallSequenceWindows();
// Registers the two templates (the hook itself).
void RegisterSequenceTemplates();

class CSeqDoc;
class CNucSeqDocBase;

// The Analysis commands drawn by the graphics side (formatted text and PDF,
// the plots), set by its installer; a command without one is disabled.
struct CSeqAnalysisCommands {
  // Format Sequence with the view's selection (from < 0: none).
  void (*formatSequence)(CSeqDoc* doc, int64_t from, int64_t to) = nullptr;
  // Format Sequence PDF, the degeneracy, hydrophilicity and antigenicity
  // plots: the command id and the document.
  void (*analysis)(CSeqDoc* doc, UINT id) = nullptr;
  // The restriction map of a nucleotide document over [from, to).
  void (*restrictionMap)(CNucSeqDocBase* doc, int64_t from, int64_t to) = nullptr;
};
extern CSeqAnalysisCommands g_SeqAnalysisCommands;
