// Chromatogram documents: one read of a sequencer with its called bases,
// traces and run metadata, behind both the chromatogram window and the
// sequence editor. One kind per source (ABIF, SCF, ZTR, a project's read);
// they differ in how they load and in what they add to a saved SCF file.
// Every edit of bases, trims and peaks is undoable.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "seqdata/Chromatogram.h"
#include "seqdata/InputFile.h"
#include "seqwin/SeqDoc.h"

class CContigMember;

// The File Information dialog of a chromatogram: its controls' texts by id
// (1005 sample, 1158 file, 110 instrument, 101 analysis, 111 dye set,
// 104 lane, 105 run started, 106 run ended, 107 signal, 108 spacing,
// 112 basecall start, 113 length, 1007 comment, 1004 other information,
// 115/116 the vector or adapter entries that set the 5'/3' trims).
struct TraceInfoItems {
  std::map<int, std::u16string> items;
  void SetDlgItemText(int id, const std::u16string& text) { items[id] = text; }
  std::u16string Get(int id) const {
    auto it = items.find(id);
    return it == items.end() ? std::u16string() : it->second;
  }
};
enum TraceInfoId {
  kInfoLane = 104, kInfoRunStarted = 105, kInfoRunEnded = 106, kInfoSignal = 107, kInfoSpacing = 108,
  kInfoBasecallStart = 112, kInfoLength = 113, kInfoVector5 = 115, kInfoVector3 = 116, kInfoSample = 1005, kInfoComment = 1007, kInfoFile = 1158,
};
// Tests answer the dialog: the hook gets the filled items and returns
// whether OK was chosen (with the sample and comment items as edited).
extern bool (*g_pfnTraceInfoHook)(TraceInfoItems& items, bool otherInformation);

class CTraceSeqDoc : public CNucSeqDocBase {
  DECLARE_DYNCREATE(CTraceSeqDoc)
 public:
  CTraceSeqDoc();
  ~CTraceSeqDoc() override;

  void LoadFromInputFile(CInputFile& file) override;
  bool BuildSequenceFile(std::string& bytes) const override;
  bool WriteSequenceFile(const std::string& path) const override;
  CSequence& GetSequence() override { return m_trace.m_sequence; }
  CNucSequenceBase& GetNucSequence() override { return m_trace.m_sequence; }
  bool IsTrimUndoable() const override { return true; }
  void ReplaceWithResidue(int64_t pos, int64_t count, char residue) override;
  void DeleteResidues(int64_t pos, int64_t count) override;
  int64_t PasteResidues(int64_t pos, int64_t count) override;
  void ReverseComplement() override;
  BOOL DoSave(const std::string& path, BOOL replace = TRUE) override;
  void OnCloseDocument() override;

  // Writers of the two trace formats (SCF 3.10; ABIF new, or the ABIF
  // source rewritten with the edits).
  void WriteScfFile(const std::string& path) const;
  virtual void WriteAbifFile(const std::string& path) const;
  int GetScfCodeSet() const { return m_trace.GetScfCodeSet(); }
  const CTraceSequence* GetOriginalSequence() const { return m_trace.GetOriginalSequence(); }
  bool HasOriginalSequence() const { return m_trace.HasOriginalSequence(); }

  // Edits.
  void ReplaceWithBase(int64_t pos, int64_t count, char base, int32_t peak);
  void CopyOriginalToEdited();
  void SetPeak(int64_t index, int32_t sample);
  void NudgePeak(int64_t index, int32_t delta);
  // A peak move begins: the base's peak is kept for the undo record.
  void BeginPeakMove(int64_t index);
  // The move ends: an undo record for the base it began on, when its peak changed.
  void CommitPeakMove();
  void SetLeftTrimAtSample(int32_t sample);
  void SetRightTrimAtSample(int32_t sample);
  int32_t GetPeakClamped(int64_t index) const;

  CTraceSequence& GetTraceSequence() { return m_trace.m_sequence; }
  const CTraceSequence& GetTraceSequence() const { return m_trace.m_sequence; }
  CTraces& GetTraces() { return m_trace.m_traces; }
  const CTraces& GetTraces() const { return m_trace.m_traces; }

  void OnShowChromatogram();
  void OnShowSequenceEditor();
  // Analysis/BLAST Search... over the trimmed range.
  void OnBlastSearch();
  virtual void OnUpdateShowChromatogram(CCmdUI* ui) { ui->Enable(TRUE); }
  void OnCopyOriginal();
  // File/Information for the kinds read from files.
  void OnTraceInformation();
  // The dialog's texts: the common ones, then the kind's own.
  virtual void FillTraceInfoDlg(TraceInfoItems& dlg);
  // OK: a changed name or comment is stored (the title stays) and the document marked modified.
  void UpdateFromTraceInfoDlg(const TraceInfoItems& dlg);
  void OnUpdateCopyOriginal(CCmdUI* ui);

  // The header of a printed page: file, run end, signal, comment, name,
  // lane and spacing, length and "Page p of n", each line only when it
  // says something.
  std::vector<std::u16string> GetTraceHeaderTexts(int page, int pages) const;
  // Lays the header out in columns (drawn when draw is set) with the
  // context's font; returns its height.
  int WriteTraceHeader(CDC* dc, int page, int pages, int lineHeight, int gap, int width, bool draw) const;
  // Print Direct (the command line's print switches) of a chromatogram open
  // in the sequence editor: the chromatogram window prints it.
  void OnFilePrintDirect();

  CChromatogram m_trace;
  int32_t m_nSavedPeak = 0;
  int64_t m_nMovingPeak = -1;  // the base whose peak is being moved, or -1

 protected:
  // What every kind does after its own load: name, title, open trims.
  void FinishLoad(CInputFile& file);
  // The sequence editor template of this kind.
  virtual CDocTemplate* GetSeqEditorTemplate() const;

  DECLARE_MESSAGE_MAP()
};

class CAbiTraceDoc : public CTraceSeqDoc {
  DECLARE_DYNCREATE(CAbiTraceDoc)
 public:
  void LoadFromInputFile(CInputFile& file) override;
};

class CScfTraceDoc : public CTraceSeqDoc {
  DECLARE_DYNCREATE(CScfTraceDoc)
 public:
  void LoadFromInputFile(CInputFile& file) override;
};

class CZtrTraceDoc : public CTraceSeqDoc {
  DECLARE_DYNCREATE(CZtrTraceDoc)
 public:
  void LoadFromInputFile(CInputFile& file) override;
};

// The project windows hand a read's window edits back to the read through
// this hook: called with the document's project item before it closes.
extern void (*g_pfnProjectReadClosing)(CProjectItem* item);

// A read of a sequencing project, opened from its row or its contig. Saved
// on its own it is a FASTA file.
class CAssemblyTraceDoc : public CTraceSeqDoc {
  DECLARE_DYNCREATE(CAssemblyTraceDoc)
 public:
  // The whole read, its traces, name and orientation; the title is its name.
  void CopyFromContigMember(const CContigMember& member);
  // Never asks: the project takes the edits back.
  BOOL SaveModified() override { return TRUE; }
  BOOL DoSave(const std::string& path, BOOL replace = TRUE) override;
  // The read takes the window's edits before the window goes.
  void OnCloseDocument() override;
  void OnUpdateShowChromatogram(CCmdUI* ui) override { ui->Enable(GetTraces().GetPointCount() > 0); }

 protected:
  CDocTemplate* GetSeqEditorTemplate() const override;
};
