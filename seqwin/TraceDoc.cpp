/*
 * Chromatogram documents. CTraceSeqDoc holds a chromatogram record, m_trace, whose edited sequence
 * carries each base's peak position in the traces; every base and peak edit posts an undo entry or
 * a range hint so the views follow. The kind subclasses read ABIF, SCF or ZTR files, then call
 * FinishLoad, which copies the record's name, comment and reversal into the document's own fields;
 * writing SCF or ABIF copies them back first. A peak drag stays open from BeginPeakMove to
 * CommitPeakMove, so one undo entry covers the whole move, and saving, closing and reverse
 * complement commit it first. CAssemblyTraceDoc holds a project read copied from a contig member.
 */
#include "seqwin/TraceDoc.h"

#include <algorithm>
#include <cstdio>

#include "appcore/ActivityMask.h"
#include "platform/App.h"
#include "platform/Print.h"
#include "platform/core/Text.h"
#include "resources/ResourceIds.h"
#include "seqdata/ContigMember.h"
#include "seqdata/FileFormats.h"
#include "seqdata/InputFile.h"
#include "seqdata/SequenceUndo.h"
#include "seqdata/TraceComments.h"
#include "seqdata/VectorSeqs.h"
#include "seqwin/SeqDialogs.h"
#include "seqwin/SeqUndo.h"
#include "seqwin/SeqView.h"
#include "seqwin/TraceView.h"
#include "shell/BlastQuery.h"
#include "shell/OpenPath.h"
#include "shell/UiDraw.h"

namespace {
// Keeps the text after the last '/', or the whole path when there is none: "/data/run1/a.ab1"
// gives "a.ab1".
std::u16string FileNamePart(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return Utf8ToUtf16(slash == std::string::npos ? path : path.substr(slash + 1));
}

// "A:123 C:98 G:77 T:120": each channel's letter and signal strength.
std::u16string SignalText(const CTraces& t) {
  // A channel with no base letter (zero) is shown as 'N'.
  auto letter = [&](int k) { return t.GetChannel(k).m_base ? t.GetChannel(k).m_base : 'N'; };
  // Four letters, separators and four unsigned values of at most ten digits take about 51
  // characters, well inside 96.
  char line[96];
  std::snprintf(line, sizeof line, "%c:%u %c:%u %c:%u %c:%u", letter(0), unsigned(t.m_nSignalStrength[0]), letter(1),
                unsigned(t.m_nSignalStrength[1]), letter(2), unsigned(t.m_nSignalStrength[2]), letter(3),
                unsigned(t.m_nSignalStrength[3]));
  return Utf8ToUtf16(line);
}

// The whole edited sequence, trims included, exchanged with the document's:
// Copy Original to Edited takes back its bases and the trims it copied in
// one step (a stretch replacement alone would move the trims).
class CWholeSequenceUndo : public CUndo {
 public:
  // m_saved is a value member, so constructing with (s, s) as CopyOriginalToEdited does keeps a
  // copy of the sequence as it was before the replacement.
  CWholeSequenceUndo(CTraceSequence& target, const CTraceSequence& saved) : m_target(target), m_saved(saved) {}
  void Apply(CUpdateRange* hint) override {
    const int64_t oldLength = m_target.GetLength();
    // Swapping lets the same entry serve undo and redo: each Apply exchanges the live and saved
    // sequences again.
    std::swap(m_target, m_saved);
    // The hint reports the whole sequence as replaced. For example, 700 bases restored to 650
    // gives pos 0, old length 700, new length 650.
    if (hint) {
      hint->m_nFlags |= kUpdateReplaced;
      hint->m_nPos = 0;
      hint->m_nOldLen = oldLength;
      hint->m_nNewLen = m_target.GetLength();
    }
  }

 private:
  CTraceSequence& m_target;
  CTraceSequence m_saved;
};

// Shows the document in a view of the class, making a frame from tmpl when
// it has none; the initial update runs through updateTmpl.
void ShowDocumentIn(CDalvicDoc* doc, const CRuntimeClass* viewClass, CDocTemplate* tmpl, CDocTemplate* updateTmpl) {
  // An existing view of the class is activated instead of opening a new one; a null tmpl then does
  // nothing.
  if (doc->ActivateViewOfClass(viewClass) || !tmpl) return;
  const BOOL autoDelete = doc->m_bAutoDelete;
  // Auto delete is off while the frame is made, so the document is not closed if a view comes and
  // goes during creation; the previous setting is restored afterwards either way.
  doc->m_bAutoDelete = FALSE;
  CFrameWnd* frame = tmpl->CreateNewFrame(doc, nullptr);
  doc->m_bAutoDelete = autoDelete;
  if (!frame) {
    // On failure the document keeps only the views it already had.
    AfxMessageBox(61700);
    return;
  }
  (updateTmpl ? updateTmpl : tmpl)->InitialUpdateFrame(frame, doc, TRUE);
}
}  // namespace

// ------------------------------------------------------------ CTraceSeqDoc

IMPLEMENT_DYNCREATE(CTraceSeqDoc, CNucSeqDocBase)

bool (*g_pfnTraceInfoHook)(TraceInfoItems& items, bool otherInformation) = nullptr;

BEGIN_MESSAGE_MAP(CTraceSeqDoc, CNucSeqDocBase)
  ON_COMMAND(ID_SHOW_CHROMATOGRAM, OnShowChromatogram)
  ON_UPDATE_COMMAND_UI(ID_SHOW_CHROMATOGRAM, OnUpdateShowChromatogram)
  ON_COMMAND(ID_SHOW_SEQ_EDITOR, OnShowSequenceEditor)
  ON_COMMAND(ID_BLAST_SEARCH, OnBlastSearch)
  ON_COMMAND(ID_COPY_ORIGINAL, OnCopyOriginal)
  ON_UPDATE_COMMAND_UI(ID_COPY_ORIGINAL, OnUpdateCopyOriginal)
  ON_COMMAND(ID_FILE_INFORMATION, OnTraceInformation)
  ON_COMMAND(ID_FILE_PRINT_DIRECT, OnFilePrintDirect)
END_MESSAGE_MAP()

CTraceSeqDoc::CTraceSeqDoc() = default;
CTraceSeqDoc::~CTraceSeqDoc() = default;

// Only m_trace.m_sequence is filled here: the traces stay empty and the name is taken from the
// file path.
void CTraceSeqDoc::LoadFromInputFile(CInputFile& file) {
  // A plain chromatogram document reads nucleotides as the sequence
  // documents do; only the source kinds read traces.
  m_nFileType = file.m_nFileType;
  ReadSequenceEntry(file, m_trace.m_sequence, m_Info);
  NameFromFile(file.GetFilePath(), g_NucSeqExtensions);
}

// NameFromFile can change m_Info.m_strName, so the result is written back into the record
// afterwards to keep both names equal.
void CTraceSeqDoc::FinishLoad(CInputFile& file) {
  m_bReversed = m_trace.m_bReversed;
  m_Info.m_strName = m_trace.m_name;
  m_Info.m_strComment = m_trace.m_comment;
  NameFromFile(file.GetFilePath(), g_NucSeqExtensions);
  m_trace.m_name = m_Info.m_strName;
  ApplyOpenTrims();
}

bool CTraceSeqDoc::BuildSequenceFile(std::string& bytes) const {
  return BuildNucSequenceText(m_nFileType, m_trace.m_sequence, m_Info.m_strName, bytes);
}

// SCF and ABIF files are written from the chromatogram record, traces included; every other type
// goes through the sequence document's writer.
bool CTraceSeqDoc::WriteSequenceFile(const std::string& path) const {
  if (m_nFileType == kFileScf) {
    WriteScfFile(path);
    return true;
  }
  if (m_nFileType == kFileAbif) {
    WriteAbifFile(path);
    return true;
  }
  return CSeqDoc::WriteSequenceFile(path);
}

void CTraceSeqDoc::WriteScfFile(const std::string& path) const {
  // The record carries what the document keeps in its own fields.
  CChromatogram& t = const_cast<CChromatogram&>(m_trace);
  t.m_bReversed = m_bReversed;
  t.m_name = m_Info.m_strName;
  t.m_comment = m_Info.m_strComment;
  // The writer is also given whether the document is modified and the file-name part of the
  // current path.
  t.WriteScfFile(path, IsModified() != FALSE, FileNamePart(m_strPathName));
}

// Copies the same three document fields into the record as WriteScfFile does before writing.
void CTraceSeqDoc::WriteAbifFile(const std::string& path) const {
  CChromatogram& t = const_cast<CChromatogram&>(m_trace);
  t.m_bReversed = m_bReversed;
  t.m_name = m_Info.m_strName;
  t.m_comment = m_Info.m_strComment;
  t.WriteAbifFile(path);
}

BOOL CTraceSeqDoc::DoSave(const std::string& path, BOOL replace) {
  // A move in progress belongs in the saved file and in the undo list.
  CommitPeakMove();
  return SaveSequenceDocument(path, replace, 80);
}

// The pending peak move is committed before the base close runs.
void CTraceSeqDoc::OnCloseDocument() {
  CommitPeakMove();
  CNucSeqDocBase::OnCloseDocument();
}

// A residue replaced without a trace position passes -1 as the peak.
void CTraceSeqDoc::ReplaceWithResidue(int64_t pos, int64_t count, char residue) {
  ReplaceWithBase(pos, count, residue, -1);
}

// Requests running past the end are ignored: with 10 bases, pos 8 and count 3 does nothing. The
// undo entry and the hint both describe count bases becoming one, and ClampPeaks keeps every peak
// within the trace's point count.
void CTraceSeqDoc::ReplaceWithBase(int64_t pos, int64_t count, char base, int32_t peak) {
  CTraceSequence& s = m_trace.m_sequence;
  if (pos < 0 || count < 0 || pos + count > s.GetLength()) return;
  CActivityScope act(ActivityBitMask(kActReplaceResidues));
  AddUndo(new CSeqUndo<CTraceSequence>(&s, pos, count, 1));
  s.SetBasePeak(pos, count, base, 0, peak);
  s.ClampPeaks(m_trace.m_traces.GetPointCount());
  SendRangeHint(this, kUpdateReplaced, pos, count, 1);
}

// Unlike replacement, an overlong count is cut to the end: with 10 bases, pos 7 and count 5
// deletes 3. A count of 0 still records an undo entry and sends a hint.
void CTraceSeqDoc::DeleteResidues(int64_t pos, int64_t count) {
  CTraceSequence& s = m_trace.m_sequence;
  if (pos < 0 || count < 0 || pos >= s.GetLength()) return;
  count = std::min(count, s.GetLength() - pos);
  AddUndo(new CSeqUndo<CTraceSequence>(&s, pos, count, 0));
  if (count > 0) s.ReplaceRange(pos, count, 0);
  SendRangeHint(this, kUpdateReplaced, pos, count, 0);
}

int64_t CTraceSeqDoc::PasteResidues(int64_t pos, int64_t count) {
  return PasteNucInto(this, m_trace.m_sequence, pos, count);
}

// A move is committed first because its index names a base position that the reversal moves;
// m_bReversed then follows the record.
void CTraceSeqDoc::ReverseComplement() {
  CommitPeakMove();
  m_trace.ReverseComplement();
  m_bReversed = m_trace.m_bReversed;
}

void CTraceSeqDoc::CopyOriginalToEdited() {
  // Without an original sequence the command does nothing.
  const CTraceSequence* original = GetOriginalSequence();
  if (!original) return;
  CTraceSequence& s = m_trace.m_sequence;
  const int64_t oldLength = s.GetLength();
  AddUndo(new CWholeSequenceUndo(s, s));
  const int64_t left = original->GetLeftTrim(), right = original->GetRightTrim();
  // The original's trims are read before the replacement and set after it, so trims of 20 and 480
  // on the original become the edited sequence's trims.
  s.ReplaceFromWithPeaks(0, oldLength, *original, 0, original->GetLength());
  s.SetTrims(left, right);
  SendRangeHint(this, kUpdateReplaced, 0, oldLength, original->GetLength());
}

// Clamps the sample between the neighbouring peaks. With peaks 100, 120 and 140 at index 1, a
// sample of 150 becomes 139 and a sample of 90 becomes 101. A result outside the trace is dropped,
// and no undo entry is added here.
void CTraceSeqDoc::SetPeak(int64_t index, int32_t sample) {
  CTraceSequence& s = m_trace.m_sequence;
  const int64_t n = s.GetLength();
  if (index < 0 || index >= n) return;
  std::vector<int32_t>& peaks = s.GetPeakBuffer();
  if (index > 0) sample = std::max(sample, peaks[size_t(index - 1)] + 1);
  if (index < n - 1) sample = std::min(sample, peaks[size_t(index + 1)] - 1);
  if (sample < 0 || sample >= m_trace.m_traces.GetPointCount()) return;
  peaks[size_t(index)] = sample;
  SendRangeHint(this, kUpdatePeak, index, 1, 1);
}

// Unlike SetPeak, this lets a peak cross its neighbours. With 5000 points, a peak at 4998 nudged
// by +5 stops at 4999; with no points the peak becomes 0.
void CTraceSeqDoc::NudgePeak(int64_t index, int32_t delta) {
  CTraceSequence& s = m_trace.m_sequence;
  if (index < 0 || index >= s.GetLength()) return;
  // The peak may pass its neighbours but never leaves the trace.
  int32_t& p = s.GetPeakBuffer()[size_t(index)];
  const int64_t last = std::max(m_trace.m_traces.GetPointCount() - 1, 0);
  p = int32_t(std::clamp<int64_t>(int64_t(p) + delta, 0, last));
  SendRangeHint(this, kUpdatePeak, index, 1, 1);
}

// Any earlier move is committed first, so an out-of-range index leaves no move open.
void CTraceSeqDoc::BeginPeakMove(int64_t index) {
  CommitPeakMove();
  if (index < 0 || index >= m_trace.m_sequence.GetLength()) return;
  m_nMovingPeak = index;
  m_nSavedPeak = m_trace.m_sequence.GetPeak(index);
}

// The moving index is cleared before anything else, so each move commits at most once. There is no
// undo entry when the base no longer exists or its peak is back where it started.
void CTraceSeqDoc::CommitPeakMove() {
  const int64_t index = m_nMovingPeak;
  m_nMovingPeak = -1;
  CTraceSequence& s = m_trace.m_sequence;
  if (index < 0 || index >= s.GetLength() || s.GetPeak(index) == m_nSavedPeak) return;
  AddUndo(new CPeakUndo(s, index, m_nSavedPeak));
}

// Both trims are saved in the undo entry before setting; only the left sample is passed, with -1
// on the right. UpdateAllViews without a hint redraws every view.
void CTraceSeqDoc::SetLeftTrimAtSample(int32_t sample) {
  CTraceSequence& s = m_trace.m_sequence;
  AddUndo(new CTrimUndo(s, s.GetLeftTrim(), s.GetRightTrim()));
  s.SetTrimsFromSamples({sample, -1});
  UpdateAllViews(nullptr);
}

void CTraceSeqDoc::SetRightTrimAtSample(int32_t sample) {
  CTraceSequence& s = m_trace.m_sequence;
  AddUndo(new CTrimUndo(s, s.GetLeftTrim(), s.GetRightTrim()));
  s.SetTrimsFromSamples({-1, sample});
  UpdateAllViews(nullptr);
}

// An empty sequence or a negative index gives 0, and an index past the end gives the last peak:
// with 5 bases, index 9 reads index 4.
int32_t CTraceSeqDoc::GetPeakClamped(int64_t index) const {
  const CTraceSequence& s = m_trace.m_sequence;
  const int64_t n = s.GetLength();
  if (n == 0 || index < 0) return 0;
  return s.GetPeak(std::min(index, n - 1));
}

// The assembly document overrides this with its own editor template.
CDocTemplate* CTraceSeqDoc::GetSeqEditorTemplate() const { return g_pNucSeqTemplate; }

void CTraceSeqDoc::OnShowChromatogram() {
  ShowDocumentIn(this, RUNTIME_CLASS(CTraceView), g_pTraceSeqTemplate, nullptr);
}

// With the nucleotide editor template, the frame is made from it but its initial update runs
// through g_pTraceSeqTemplate; any other editor template does both.
void CTraceSeqDoc::OnShowSequenceEditor() {
  CDocTemplate* tmpl = GetSeqEditorTemplate();
  ShowDocumentIn(this, RUNTIME_CLASS(CSeqView), tmpl, tmpl == g_pNucSeqTemplate ? g_pTraceSeqTemplate : tmpl);
}

void CTraceSeqDoc::OnCopyOriginal() { CopyOriginalToEdited(); }

// The trimmed range's end less one is passed as the last residue: a range of 20 to 480 searches 20
// through 479.
void CTraceSeqDoc::OnBlastSearch() {
  CActivityScope activity(ActivityBitMask(kActBlast));
  const auto [from, to] = GetTrimmedRange();
  BlastSearch(m_trace.m_sequence.GetResidueView(), false, from, to - 1, m_Info.m_strName);
}

// Items the record lacks stay unset: lane or primer below 0, no run start date, a first signal
// strength of 0 or a spacing of 0. The run end is shown only after a run start.
void CTraceSeqDoc::FillTraceInfoDlg(TraceInfoItems& dlg) {
  char line[160];
  const CTraceSequence& s = m_trace.m_sequence;
  const CTraces& t = m_trace.m_traces;
  dlg.SetDlgItemText(kInfoSample, m_Info.m_strName);
  dlg.SetDlgItemText(kInfoFile, Utf8ToUtf16(m_strPathName));
  if (m_trace.m_nLane >= 0) dlg.SetDlgItemText(kInfoLane, Utf8ToUtf16(std::to_string(unsigned(m_trace.m_nLane))));
  std::u16string date;
  if (m_trace.m_runStart.HasDate()) {
    m_trace.m_runStart.Format(date, u"");
    dlg.SetDlgItemText(kInfoRunStarted, date);
    if (m_trace.m_runEnd.HasDate()) {
      m_trace.m_runEnd.Format(date, u"");
      dlg.SetDlgItemText(kInfoRunEnded, date);
    }
  }
  if (t.m_nSignalStrength[0] != 0) dlg.SetDlgItemText(kInfoSignal, SignalText(t));
  if (m_trace.m_fSpacing != 0) {
    std::snprintf(line, sizeof line, "%.2f", double(m_trace.m_fSpacing));
    dlg.SetDlgItemText(kInfoSpacing, Utf8ToUtf16(line));
  }
  if (m_trace.m_nPrimer >= 0)
    dlg.SetDlgItemText(kInfoBasecallStart, Utf8ToUtf16(std::to_string(unsigned(m_trace.m_nPrimer))));
  // For example "812 bases in 9500 scans. G+C = 48%".
  std::snprintf(line, sizeof line, "%lld bases in %d scans. G+C = %d%%", static_cast<long long>(s.GetLength()),
                t.GetPointCount(), s.GetGCPercent());
  dlg.SetDlgItemText(kInfoLength, Utf8ToUtf16(line));
  dlg.SetDlgItemText(kInfoComment, m_Info.m_strComment);
  // The list entries whose matches set the trims; an id the list no longer
  // knows, or none (-1, also the id of a list entry not yet numbered), shows
  // nothing.
  auto vector = [&](int id, int32_t vectorId) {
    if (vectorId < 0) return;
    if (const CVectorSeq* e = g_VectorSeqs.FindById(vectorId)) dlg.SetDlgItemText(id, e->m_description);
  };
  vector(kInfoVector5, s.m_nVector5Id);
  vector(kInfoVector3, s.m_nVector3Id);
  // What the source itself names.
  switch (m_trace.GetSource()) {
    case ChromatogramSource::kAbif:
      SetDlgItemTextFromAbiEntry(dlg, m_trace.m_abi, kTraceInfoInstrument, m_trace.m_abiInfo.m_nMachine);
      SetDlgItemTextFromAbiEntry(dlg, m_trace.m_abi, kTraceInfoDyeSet, m_trace.m_abiInfo.m_nDyeSet);
      SetDlgItemTextFromAbiEntry(dlg, m_trace.m_abi, kTraceInfoSoftware, m_trace.m_abiInfo.m_nSoftware);
      break;
    case ChromatogramSource::kScf: FillTraceInfoFromComments(m_trace.m_scfComments.c_str(), dlg); break;
    // ZTR text entries are set after the general fields, so the run dates, lane and signal they
    // name replace the values filled above. The machine falls back to a second key when the first
    // is missing.
    case ChromatogramSource::kZtr: {
      const CZtrRead& z = m_trace.m_ztr;
      auto text = [&](int id, const char* key, const char* alt = nullptr) {
        if (const char* v = z.FindText(key, alt)) dlg.SetDlgItemText(id, Utf8ToUtf16(v));
      };
      text(kTraceInfoInstrument, "MACH", "RUN_MACHINE_TYPE");
      text(kTraceInfoSoftware, "BCSW");
      text(kTraceInfoDyeSet, "DYEP");
      text(kInfoRunStarted, "STRT");
      text(kInfoRunEnded, "STOP");
      text(kInfoLane, "LANE");
      text(kInfoSignal, "SIGN");
      break;
    }
    default: break;
  }
}

// Only the name and comment come back from the dialog, and the name is cut to 255 UTF-16 units.
// When both are unchanged the document is not marked modified.
void CTraceSeqDoc::UpdateFromTraceInfoDlg(const TraceInfoItems& dlg) {
  std::u16string name = dlg.Get(kInfoSample);
  if (name.size() > 255) name.resize(255);
  const std::u16string comment = dlg.Get(kInfoComment);
  if (name == m_Info.m_strName && comment == m_Info.m_strComment) return;
  m_Info.m_strName = name;
  m_Info.m_strComment = comment;
  SetModifiedFlag(TRUE);
}

void CTraceSeqDoc::OnTraceInformation() {
  // Documents that came from no file keep the sequence documents' dialog.
  if (m_trace.GetSource() == ChromatogramSource::kPlain) {
    OnFileInformation();
    return;
  }
  TraceInfoItems items;
  FillTraceInfoDlg(items);
  const bool other = m_trace.GetSource() == ChromatogramSource::kScf;
  // When set, g_pfnTraceInfoHook stands in for the dialog; in both paths a true result applies the
  // items.
  if (g_pfnTraceInfoHook) {
    if (g_pfnTraceInfoHook(items, other)) UpdateFromTraceInfoDlg(items);
    return;
  }
  if (RunTraceInfoDialog(items, other)) UpdateFromTraceInfoDlg(items);
}
// Copy Original is enabled only while the document has an original sequence.
void CTraceSeqDoc::OnUpdateCopyOriginal(CCmdUI* ui) { ui->Enable(HasOriginalSequence()); }

// ------------------------------------------------------------ printing

std::vector<std::u16string> CTraceSeqDoc::GetTraceHeaderTexts(int page, int pages) const {
  std::vector<std::u16string> texts;
  // Empty texts are skipped, so fields the record lacks leave no header line; a run end that
  // formats empty is dropped the same way.
  auto add = [&](std::u16string text) {
    if (!text.empty()) texts.push_back(std::move(text));
  };
  const std::u16string file = FileNamePart(m_strPathName);
  if (!file.empty()) add(u"File: " + file);
  std::u16string ended;
  m_trace.m_runEnd.Format(ended, u"Run Ended: ");
  add(ended);
  const CTraces& t = m_trace.m_traces;
  if (t.m_nSignalStrength[0] != 0) add(u"Signal " + SignalText(t));
  if (!m_Info.m_strComment.empty()) add(u"Comment: " + m_Info.m_strComment);
  if (!m_Info.m_strName.empty()) add(u"Sequence: " + m_Info.m_strName);
  char line[96];
  std::string lane;
  // Lane and spacing share one line, for example "Lane: 7   Base spacing 12.35"; it is dropped
  // when both are missing.
  if (m_trace.m_nLane >= 0) {
    std::snprintf(line, sizeof line, "Lane: %d   ", int(m_trace.m_nLane));
    lane = line;
  }
  if (m_trace.m_fSpacing != 0) {
    std::snprintf(line, sizeof line, "Base spacing %.2f", double(m_trace.m_fSpacing));
    lane += line;
  }
  add(Utf8ToUtf16(lane));
  std::snprintf(line, sizeof line, "%u bases in %u scans", unsigned(m_trace.m_sequence.GetLength()),
                unsigned(t.GetPointCount()));
  add(Utf8ToUtf16(line));
  // For example "Page 2 of 5", always the last text.
  std::snprintf(line, sizeof line, "Page %d of %d", page, pages);
  add(Utf8ToUtf16(line));
  return texts;
}

// Lays out the header texts in columns of the given width, gap and line height, and returns
// DrawStringsInColumns' result.
int CTraceSeqDoc::WriteTraceHeader(CDC* dc, int page, int pages, int lineHeight, int gap, int width, bool draw) const {
  return DrawStringsInColumns(dc, GetTraceHeaderTexts(page, pages), gap, lineHeight, width, draw);
}

void CTraceSeqDoc::OnFilePrintDirect() {
  // The sequence editor does not print; the chromatogram window does.
  auto traceView = [this]() -> CTraceView* {
    for (CView* v : GetViews())
      if (auto* t = dynamic_cast<CTraceView*>(v)) return t;
    return nullptr;
  };
  // A chromatogram view is opened when there is none, then looked up again; if opening failed,
  // nothing prints.
  if (!traceView()) OnShowChromatogram();
  if (CTraceView* view = traceView()) view->OnFilePrintDirect();
}

// ------------------------------------------------------------ the kinds

IMPLEMENT_DYNCREATE(CAbiTraceDoc, CTraceSeqDoc)

void CAbiTraceDoc::LoadFromInputFile(CInputFile& file) {
  // ABIF keeps the input's file type and, like SCF, stores the run's creation date as the
  // document's first date; ZTR sets no date.
  m_nFileType = file.m_nFileType;
  m_trace.LoadAbif(file);
  m_Info.m_Dates[0] = m_trace.GetCreationRunDate();
  FinishLoad(file);
}

IMPLEMENT_DYNCREATE(CScfTraceDoc, CTraceSeqDoc)

void CScfTraceDoc::LoadFromInputFile(CInputFile& file) {
  m_nFileType = kFileScf;
  m_trace.LoadScf(file);
  m_Info.m_Dates[0] = m_trace.GetCreationRunDate();
  FinishLoad(file);
}

IMPLEMENT_DYNCREATE(CZtrTraceDoc, CTraceSeqDoc)

void CZtrTraceDoc::LoadFromInputFile(CInputFile& file) {
  m_nFileType = kFileZtr;
  m_trace.LoadZtr(file);
  FinishLoad(file);
}

IMPLEMENT_DYNCREATE(CAssemblyTraceDoc, CTraceSeqDoc)

void CAssemblyTraceDoc::CopyFromContigMember(const CContigMember& member) {
  // The whole read: the clipped parts come back as trimmed bases.
  member.GetFullSequence(m_trace.m_sequence);
  // Name and reversal go to both the record and the document fields, and the file type is set to
  // nucleotide FASTA.
  m_trace.m_traces.CopyFrom(member.m_traces);
  m_trace.m_name = member.m_name;
  m_Info.m_strName = member.m_name;
  m_trace.m_bReversed = m_bReversed = member.m_bReversed;
  m_nFileType = kFileFastaNuc;
  SetTitle(member.m_name);
}

void (*g_pfnProjectReadClosing)(CProjectItem* item) = nullptr;

BOOL CAssemblyTraceDoc::DoSave(const std::string& path, BOOL replace) {
  // A project's read carries its traces: it saves as any chromatogram does.
  CommitPeakMove();
  return SaveSequenceDocument(path, replace, 80);
}

void CAssemblyTraceDoc::OnCloseDocument() {
  CommitPeakMove();
  // The project hears of the closing read only when both the item and the hook are set, and before
  // the base close runs.
  if (m_pProjectItem && g_pfnProjectReadClosing) g_pfnProjectReadClosing(m_pProjectItem);
  CTraceSeqDoc::OnCloseDocument();
}

// Assembly reads open in the sequence editor through the assembly template.
CDocTemplate* CAssemblyTraceDoc::GetSeqEditorTemplate() const { return g_pAssemblySeqTemplate; }
