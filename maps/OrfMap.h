// The ORF map: a nucleotide sequence's open reading frames as a graphics
// document (a number scale, one row per reading frame with a box for every
// ORF, the bases, and the G+C frame plot), the dialog that asks for range,
// strands, lengths and genetic code, and the search run under the progress
// dialog. A click on a box opens the ORF's translation, a right click offers
// Extract Sequence and Translate.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <utility>

#include "maps/GraphicsDoc.h"
#include "platform/Dialog.h"
#include "seqdata/OrfSearch.h"
#include "seqdata/Sequence.h"

// What a box of the map stands for: one ORF. Forward: start < end; reverse:
// start > end, covering [end, start); 0-based in the map's ungapped copy.
class CGraphicRange : public CGraphicSource {
 public:
  CGraphicRange(int64_t start, int64_t end);
  int64_t m_nStart;
  int64_t m_nEnd;
};

// The font measures the map is laid out with. The font cache belongs to the
// user-interface thread, so they are taken there before the search starts.
struct COrfMapMetrics {
  int avgw = 0, lh = 0;            // Courier 70: average character width, line height
  int scaleExtent = 0;             // the scale labels' room (CLinearNumbers::GetLabelExtent)
  int captionW = 0, captionH = 0;  // Arial 70: average character width, line height
};
COrfMapMetrics TakeOrfMapMetrics();

// Dialog 168 "Open Reading Frame Search".
class OrfMapDlg : public CDialog {
 public:
  // length: the sequence's length, to refuse a range that comes out empty.
  OrfMapDlg(int64_t length, int64_t origin);
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnAll();
  void OnBases();
  void OnRangeFocus();
  void OnForward();
  void OnReverse();
  void OnChangeCode();
  // The search options the dialog's fields stand for.
  COrfOptions GetOptions() const;

  bool m_bWholeSequence = true;
  bool m_bForward = true;
  bool m_bReverse = true;
  int32_t m_nMinLength = 90;
  int32_t m_nWindow = 120;
  int32_t m_nGeneticCode = 0;
  int64_t m_nFrom = 1, m_nTo = 0;

 private:
  int64_t m_nLength;
  int64_t m_nOrigin;

  DECLARE_MESSAGE_MAP()
};

class COrfDoc : public CGraphicsDoc {
  DECLARE_DYNCREATE(COrfDoc)
 public:
  COrfDoc();
  ~COrfDoc() override;

  void WriteSubtype(CGrsWriter& out) override { out.Byte(1); }
  void OnObjectClick(CGraphicSource* source) override;
  void OnObjectRightClick(CGraphicSource* source, CWnd* view, CPoint point) override;
  void OnExtractSequence();
  void OnTranslate();

  // Fills the document: copies seq without gaps, searches the options' range
  // and adds the scale, the frame rows, the bases, a box per ORF and the G+C
  // frame plot. Runs on the progress dialog's thread (no font cache there).
  // Returns false when cancelled.
  bool SearchOrfs(const CNucSequenceBase& seq, const std::u16string& name, const COrfOptions& options,
                  const COrfMapMetrics& metrics, const COrfProgress& progress = {});
  // Adds the plot of result below top, taking its lines; returns the new bottom.
  int AddGCFramePlot(COrfResult& result, int top, const COrfMapMetrics& metrics);
  // The stretch Extract Sequence opens for an ORF: up to six codons
  // upstream and the stop codon; reversed (second < first) for the reverse
  // strand.
  std::pair<int64_t, int64_t> ExtractionRange(const CGraphicRange& orf) const;

  CNucSequence m_sequence;
  std::u16string m_strName;
  int32_t m_nGeneticCode = 0;
  std::list<CGraphicRange> m_orfs;  // newest first
  CGraphicRange* m_pSelected = nullptr;

  DECLARE_MESSAGE_MAP()
};

// Runs the search under the progress dialog; false when it was stopped.
bool RunOrfSearch(COrfDoc* doc, const CNucSequenceBase& seq, const std::u16string& name, const COrfOptions& options);
// The progress dialog's job.
UINT OrfSearchThreadProc(void* job);
// The ORF map command: the dialog for [from, to) of seq, then the search and
// the map window. Returns the genetic code chosen (the one given on Cancel).
int ShowOrfMap(const CNucSequenceBase& seq, int64_t from, int64_t to, const std::u16string& name, int geneticCode,
               int64_t origin);
