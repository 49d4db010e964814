// The contig window's two exports into other windows: the consensus into
// the sequence editor and the alignment as text.
#include <algorithm>

#include "assembly/SeqProject.h"
#include "platform/EditView.h"
#include "platform/core/Text.h"
#include "seqdata/Sequence.h"
#include "seqwin/SeqDoc.h"
#include "shell/EditDoc.h"
#include "shell/FontCache.h"
#include "shell/OpenPath.h"

CDocument* CSeqProject::ExportToEditor(CContig& contig) {
  if (!g_pNucSeqTemplate) return nullptr;
  auto* doc = dynamic_cast<CNucSeqDoc*>(g_pNucSeqTemplate->OpenDocumentFile(nullptr, TRUE));
  if (!doc) return nullptr;
  std::u16string name;
  contig.GetName(name, m_nContigNaming);
  doc->SetSequence(contig.m_consensus, name);
  doc->SetTitle(name);
  return doc;
}

CDocument* CSeqProject::ShowAlignmentText(const CContig& contig, uint32_t basesPerLine, bool consensusNumbers,
                                          bool fragmentNumbers) {
  if (!g_pTextTemplate) return nullptr;
  // Lines wider than the whole alignment add nothing; the cap keeps a wild
  // width from asking for gigabytes.
  const int64_t widest = contig.m_consensus.GetLength() + 4096;
  const int width = int(std::min<int64_t>(basesPerLine, widest));
  const std::string text = contig.ExportAlignmentText(width, consensusNumbers, fragmentNumbers);
  auto* doc = dynamic_cast<CEditDoc*>(g_pTextTemplate->OpenDocumentFile(nullptr));
  if (!doc) return nullptr;
  if (CEditView* view = doc->GetEditView()) {
    view->SetFont(g_CourierFont.GetSize(12).m_pFont);
    view->SetText(Utf8ToUtf16(text));
  }
  doc->SetTitle(u"Alignment " + GetTitle());
  return doc;
}
