/*
 * Makes new sequence documents from existing ones. Each helper creates a typed document from a
 * template, fills its sequence, opens a frame and marks it modified. DropSeqExtension strips a
 * known extension from a source name, so new titles read as that name plus a description.
 */
#include "seqwin/SeqNewDocs.h"

#include <algorithm>
#include <cctype>

#include "appcore/UiText.h"
#include "platform/App.h"
#include "platform/core/Text.h"
#include "resources/ResourceIds.h"
#include "seqdata/Sequence.h"
#include "seqwin/SeqDoc.h"
#include "shell/OpenPath.h"

namespace {
// A new empty document of the template; the failure box when none.
template <class Doc>
Doc* NewDocument(CDocTemplate* tmpl) {
  // A template that yields no document, or one of another type, gets the failure box, and a
  // wrong-type document is deleted.
  CDocument* doc = tmpl ? tmpl->CreateNewDocument() : nullptr;
  Doc* typed = DynamicDowncast<Doc>(doc);
  if (!typed) {
    delete doc;
    AfxMessageBox(IDP_FAILED_TO_CREATE_DOC);
  }
  return typed;
}
}  // namespace

std::u16string DropSeqExtension(const std::u16string& name, const char* const* extensions) {
  const size_t slash = name.find_last_of(u"/\\");
  const size_t start = slash == std::u16string::npos ? 0 : slash + 1;
  const size_t dot = name.find_last_of(u'.');
  // A dot before the last separator belongs to a folder name, so the whole name is kept.
  if (dot == std::u16string::npos || dot < start) return name;
  std::string ext;
  // Characters outside ASCII become 0x7f, so they match no listed extension. With "seq" listed,
  // "B.SEQ" gives "B", and "B." gives "B" because the extension is empty.
  for (char16_t c : name.substr(dot + 1)) ext += c < 128 ? char(std::tolower(int(c))) : '\x7f';
  bool drop = ext.empty();
  // The extension list ends at a null pointer.
  for (const char* const* e = extensions; !drop && *e; ++e) drop = ext == *e;
  return drop ? name.substr(0, dot) : name;
}

CNucSeqDoc* OpenSelectionInNewDocument(const CNucSequenceBase& seq, int64_t from, int64_t to) {
  if (to < 0) to = seq.GetLength();
  auto* doc = NewDocument<CNucSeqDoc>(g_pNucSeqTemplate);
  if (!doc) return nullptr;
  doc->m_Sequence.AssignSelection(seq, from, to);
  if (!CreateFrameForNewDocument(g_pNucSeqTemplate, doc, FALSE)) return nullptr;
  // Marked after the frame: a new document starts unmodified.
  doc->SetModifiedFlag(TRUE);
  return doc;
}

int64_t OpenTranslationInNewDocument(const CNucSequenceBase& seq, int geneticCode, int64_t from, int64_t to,
                                     const char16_t* sourceName) {
  const int64_t length = seq.GetLength();
  from = std::clamp<int64_t>(from, 0, length);
  to = to < 0 ? length : std::min(to, length);
  // n counts bases in either direction, so a reversed stretch is measured too. Fewer than three
  // make no codon and no window.
  const int64_t n = to > from ? to - from : from - to;
  if (n < 3) return n;
  auto* doc = NewDocument<CProtSeqDoc>(g_pProtSeqTemplate);
  // Returning 0 instead of n tells the caller that no document was made.
  if (!doc) return 0;
  doc->SetFromTranslation(seq, geneticCode, from, to, sourceName);
  if (CreateFrameForNewDocument(g_pProtSeqTemplate, doc, FALSE)) doc->SetModifiedFlag(TRUE);
  return n;
}

void CProtSeqDoc::SetFromTranslation(const CNucSequenceBase& seq, int geneticCode, int64_t from, int64_t to,
                                     const char16_t* sourceName) {
  m_Sequence.SetTranslation(seq, geneticCode, from, to);
  if (sourceName) {
    // from + 1 makes the start one-based and to is the last base, so [0, 90) reads 1-90.
    const std::u16string name = FormatText(u"%s translation %Id-%Id",
                                           {DropSeqExtension(sourceName, g_NucSeqExtensions), from + 1, to});
    m_Info.m_strName = name;
    SetTitle(name);
  }
  SetModifiedFlag(TRUE);
}

CNucSeqDoc* CProtSeqDoc::OpenReverseTranslation(int geneticCode) {
  auto* doc = NewDocument<CNucSeqDoc>(g_pNucSeqTemplate);
  if (!doc) return nullptr;
  doc->m_Sequence.SetReverseTranslation(m_Sequence, geneticCode);
  if (!CreateFrameForNewDocument(g_pNucSeqTemplate, doc, FALSE)) return nullptr;
  doc->SetModifiedFlag(TRUE);
  const std::u16string name = FormatText(u"%s reverse translation", {DropSeqExtension(GetTitle(), g_NucSeqExtensions)});
  doc->m_Info.m_strName = name;
  doc->SetTitle(name);
  return doc;
}

void CProtSeqDoc::OnReverseTranslation() { OpenReverseTranslation(m_nGeneticCode); }

void CNucSeqDoc::SetSequence(const CNucSequenceBase& seq, const std::u16string& name) {
  // Copies only the base-class part, then removes gaps; the array RemoveGaps writes is discarded.
  static_cast<CNucSequenceBase&>(m_Sequence) = seq;
  int64_t unused[2] = {0, 0};
  m_Sequence.RemoveGaps(unused);
  m_Info.m_strName = name;
  SetModifiedFlag(TRUE);
  UpdateAllViews(nullptr);
}
