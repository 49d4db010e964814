// The Analysis commands of the sequence windows that draw on the graphics
// side: Format Sequence (a text window), Format Sequence PDF and the plots.
#include <string>

#include "maps/GraphicsView.h"
#include "maps/SeqAnalysisDlgs.h"
#include "maps/SeqFormat.h"
#include "seqdata/REDatabase.h"
#include "platform/App.h"
#include "platform/EditView.h"
#include "platform/core/Text.h"
#include "resources/ResourceIds.h"
#include "seqwin/SeqDoc.h"
#include "seqwin/SeqNewDocs.h"
#include "seqwin/SeqWindows.h"
#include "shell/EditDoc.h"
#include "shell/FontCache.h"
#include "shell/OpenPath.h"

namespace {

// Opens a new text-template document and puts the formatted text into its edit view in 12-point
// Courier, so the block columns line up; nothing happens without the template or when the document
// is not a CEditDoc.
void ShowFormattedText(const std::string& text, const std::u16string& name) {
  if (!g_pTextTemplate) return;
  auto* doc = dynamic_cast<CEditDoc*>(g_pTextTemplate->OpenDocumentFile(nullptr));
  if (!doc) return;
  if (CEditView* view = doc->GetEditView()) {
    view->SetFont(g_CourierFont.GetSize(12).m_pFont);
    view->SetText(Utf8ToUtf16(text));
  }
  doc->SetTitle(u"Formatted Sequence " + name);
}

// from >= 0 means the window has a selection; choosing All passes -1, which formats the whole
// sequence. Nucleotide documents get the nucleotide dialog, whose text uses the document's genetic
// code for translation rows.
void FormatSequence(CSeqDoc* doc, int64_t from, int64_t to) {
  const CSequence& seq = doc->GetSequence();
  std::string text;
  if (dynamic_cast<CNucSeqDocBase*>(doc)) {
    CNucFormatDlg dlg(from >= 0);
    if (dlg.DoModal() != IDOK) return;
    text = FormatNucText(seq, dlg.m_bSelection ? from : -1, to, dlg.m_nBlockSize, g_FormatSettings.lineLength,
                         g_FormatSettings.translate, g_FormatSettings.numbers, doc->m_nGeneticCode);
  } else {
    CProtFormatDlg dlg(from >= 0);
    if (dlg.DoModal() != IDOK) return;
    text = FormatProtText(seq, dlg.m_bSelection ? from : -1, to, dlg.m_nBlockSize, g_FormatSettings.lineLength,
                          g_FormatSettings.numbers);
  }
  // An empty range yields empty text, and no window is opened for it.
  if (!text.empty()) ShowFormattedText(text, doc->m_Info.m_strName);
}

void Analysis(CSeqDoc* doc, UINT id) {
  const CSequence& seq = doc->GetSequence();
  switch (id) {
    case ID_FORMAT_PDF: RunFormatSequencePdf(seq, doc->m_nGeneticCode, doc->m_Info.m_strName, nullptr); break;
    case ID_DEGENERACY_PLOT: RunDegeneracyPlot(seq, doc->GetTitle(), nullptr); break;
    case ID_HYDROPHILICITY_PLOT:
    case ID_ANTIGENICITY_PLOT:
      // Protein plots are titled with the nucleotide extension removed; the degeneracy plot keeps
      // the full title.
      RunProteinPlot(seq, id == ID_ANTIGENICITY_PLOT, DropSeqExtension(doc->GetTitle(), g_NucSeqExtensions), nullptr);
      break;
    case ID_RESTRICTION_MAP:
      // Windows without a selection map the trimmed range.
      if (auto* nuc = dynamic_cast<CNucSeqDocBase*>(doc)) {
        // The trimmed range is what the restriction map command maps.
        const auto [from, to] = nuc->GetTrimmedRange();
        nuc->ShowRestrictionMap(from, to);
      }
      break;
  }
}

void RestrictionMap(CNucSeqDocBase* doc, int64_t from, int64_t to) {
  if (g_pREDatabase) g_pREDatabase->ShowRestrictionMap(doc->GetNucSequence(), doc->m_Info.m_strName, from, to, 0);
}

}  // namespace

// Registers these handlers in g_SeqAnalysisCommands; until this runs, those command hooks do not
// reach the functions above.
void InstallSequenceAnalysis() {
  g_SeqAnalysisCommands.formatSequence = FormatSequence;
  g_SeqAnalysisCommands.analysis = Analysis;
  g_SeqAnalysisCommands.restrictionMap = RestrictionMap;
}
