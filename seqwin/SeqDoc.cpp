/*
 * Implements the sequence documents: a common base handles case conversion, the genetic code, undo
 * recording and saving, a nucleotide layer adds trims, strand type, reverse complement and
 * analysis hooks, and the concrete nucleotide and protein documents load from a CInputFile and
 * build their own file bytes. Save calls DoSave, which passes a format mask to
 * SaveSequenceDocument; that asks the subclass's BuildSequenceFile for the bytes, and a false
 * answer (a format this document cannot write) leads to the Save As dialog. Edits add an undo
 * record through AddUndo, which also sets the modified mark, and then tell the views through
 * UpdateAllViews or a range hint. Multiple export gathers the open documents of one kind and
 * writes them as one FASTA file.
 */
#include "seqwin/SeqDoc.h"
#include "seqwin/SeqEdits.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "appcore/ActivityMask.h"
#include "appcore/AppSettings.h"
#include "appcore/FileExceptions.h"
#include "appcore/LogDocument.h"
#include "appcore/SafeSave.h"
#include "platform/App.h"
#include "platform/core/Text.h"
#include "resources/ResourceIds.h"
#include "seqdata/FileFormats.h"
#include "seqdata/GeneticCode.h"
#include "seqdata/InputFile.h"
#include "seqdata/OrfSearch.h"
#include "seqdata/Residues.h"
#include "seqdata/SequenceUndo.h"
#include "seqdata/TextFile.h"
#include "seqdata/VectorSeqs.h"
#include "seqwin/SeqClipboard.h"
#include "seqwin/SeqDialogs.h"
#include "seqwin/SeqText.h"
#include "seqwin/SeqUndo.h"
#include "seqwin/SeqWindows.h"
#include "shell/CommonDialogs.h"
#include "shell/FileTypeSettings.h"
#include "shell/OpenPath.h"


// Extensions dropped from a path when it names a document; the nullptr ends each list for
// NameWithoutSeqExtension. Save As uses this nucleotide list for every kind of document.
const char* const g_NucSeqExtensions[] = {"abi", "ab1", "scf", "ztr",   "sff", "emb",   "embl", "sp",
                                          "gb",  "gp",  "fa",  "fasta", "fq",  "fastq", "rsf",  "gcg",
                                          "seq", "dna", "rna", "nuc",   "nt",  "aa",    "txt",  nullptr};
// The protein extensions, ended by nullptr like the nucleotide list.
const char* const g_ProtSeqExtensions[] = {"embl", "gb",  "gp",   "fa", "faa", "fasta", "seq",
                                           "aa",   "prt", "prot", "pp", "txt", nullptr};

// Lets views redraw only the changed span; flags say what kind of change it was, and reverse
// complement sends all-zero positions with kUpdateReversed.
void SendRangeHint(CDocument* doc, int32_t flags, int64_t pos, int64_t oldLen, int64_t newLen) {
  CUpdateRange hint(flags);
  hint.m_nPos = pos;
  hint.m_nOldLen = oldLen;
  hint.m_nNewLen = newLen;
  doc->UpdateAllViews(nullptr, 0, &hint);
}

namespace {
// The file name of path less its extension when that is empty or one of
// the given ones (case ignored).
std::u16string NameWithoutSeqExtension(const std::string& path, const char* const* extensions) {
  // Only '/' separates directories here.
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return Utf8ToUtf16(name);
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  // "read." has an empty extension and becomes "read"; "/d/x.AB1" lowers to "ab1", matches the
  // nucleotide list and gives "x"; "x.tar" matches nothing and stays whole.
  bool drop = ext.empty();
  for (const char* const* e = extensions; !drop && *e; ++e) drop = ext == *e;
  if (drop) name.erase(dot);
  return Utf8ToUtf16(name);
}

}  // namespace

// ---------------------------------------------------------------- CSeqDoc

IMPLEMENT_DYNAMIC(CSeqDoc, CUndoableDoc)

BEGIN_MESSAGE_MAP(CSeqDoc, CUndoableDoc)
  ON_COMMAND(ID_FILE_INFORMATION, OnFileInformation)
  ON_COMMAND(ID_EDIT_GENETIC_CODE, OnEditGeneticCode)
  ON_COMMAND(ID_EDIT_TO_UPPER, OnEditToUpper)
  ON_COMMAND(ID_EDIT_TO_LOWER, OnEditToLower)
  ON_COMMAND(ID_CLUSTALW, OnClustalW)
  ON_UPDATE_COMMAND_UI(ID_CLUSTALW, OnUpdateClustalW)
END_MESSAGE_MAP()

void (*g_pfnClustalCommand)(bool nucleotide) = nullptr;

// The hook is set outside this file; while it is null the command does nothing and the update
// handler below disables it. It gets true for any nucleotide document.
void CSeqDoc::OnClustalW() {
  if (g_pfnClustalCommand) g_pfnClustalCommand(IsKindOf(RUNTIME_CLASS(CNucSeqDocBase)) != FALSE);
}

void CSeqDoc::OnUpdateClustalW(CCmdUI* ui) { ui->Enable(g_pfnClustalCommand != nullptr); }

// New documents start from the global default code, clamped like any other.
CSeqDoc::CSeqDoc() { SetGeneticCode(g_nGeneticCode); }

CSeqDoc::~CSeqDoc() = default;

void CSeqDoc::SetGeneticCode(int code) {
  // Keeps the code a valid index: with 25 codes loaded, 30 becomes 24 and -1 becomes 0; std::max
  // keeps the upper bound at 0 when no codes are loaded, so clamp's bounds stay ordered.
  m_nGeneticCode = std::clamp(code, 0, std::max(0, g_GeneticCodes.m_nCount - 1));
}

// The base document has no trims, so the trimmed range is the whole sequence; the nucleotide
// documents override this.
std::pair<int64_t, int64_t> CSeqDoc::GetTrimmedRange() const { return {0, GetSequence().GetLength()}; }

// Every undoable edit passes here, so recording an edit always also marks the document modified.
void CSeqDoc::AddUndo(CUndo* record) {
  m_undo.Add(record);
  SetModifiedFlag(TRUE);
}

void CSeqDoc::NameFromFile(const std::string& path, const char* const* extensions) {
  // A name read from the file wins; the path supplies one only when the name is empty. The title
  // follows the name either way.
  if (m_Info.m_strName.empty()) m_Info.m_strName = NameWithoutSeqExtension(path, extensions);
  SetTitle(m_Info.m_strName);
}

void CSeqDoc::ConvertCase(bool toUpper) {
  CSequence& seq = GetSequence();
  std::string_view r = seq.GetResidueView();
  // True when every residue is already in the wanted case, including residues that have no case.
  bool done =
      std::all_of(r.begin(), r.end(), [toUpper](char c) { return c == (toUpper ? UpperCase(c) : LowerCase(c)); });
  // An empty or unchanged sequence records no undo and stays unmodified.
  if (r.empty() || done) return;
  // The record's mark says what applying it does: undoing To Upper lowers.
  auto* record = new CCaseUndo(seq, toUpper);
  // The record is filled and added before the buffer is rewritten below, so what it saves is the
  // case as it was before conversion.
  record->SaveMixedCase();
  AddUndo(record);
  char* p = seq.GetResidueBuffer();
  for (int64_t i = 0, n = seq.GetLength(); i < n; ++i) p[i] = toUpper ? UpperCase(p[i]) : LowerCase(p[i]);
  UpdateAllViews(nullptr);
}

void CSeqDoc::OnEditToUpper() { ConvertCase(true); }
void CSeqDoc::OnEditToLower() { ConvertCase(false); }

void CSeqDoc::OnFileInformation() { RunSeqInfoDialog(*this); }

// Cancel leaves the code as it was; OK passes the choice through SetGeneticCode's clamp before
// redrawing.
void CSeqDoc::OnEditGeneticCode() {
  int code = m_nGeneticCode;
  if (!RunGeneticCodeDialog(code)) return;
  SetGeneticCode(code);
  UpdateAllViews(nullptr);
}

// False, with no file touched, when BuildSequenceFile cannot produce this document's format.
bool CSeqDoc::WriteSequenceFile(const std::string& path) const {
  CActivityScope act(ActivityBitMask(kActWriteSeqFile));
  std::string bytes;
  if (!BuildSequenceFile(bytes)) return false;
  SaveFileSafely(path, bytes.data(), bytes.size());
  return true;
}

// With a path, tries a direct save first; when the format cannot be built here or no temporary
// file can be prepared, it falls through to Save As. mask picks the offered formats (DoSave passes
// 16 for nucleotide, 32 for protein documents) and replace says whether the chosen file becomes
// the document's path.
BOOL CSeqDoc::SaveSequenceDocument(const std::string& path, BOOL replace, int mask) {
  if (!path.empty()) {
    // The target's checks and the temporary file beside it; false (logged)
    // when there is none: the user then picks another place.
    TempSaveFile rec;
    rec.pending = true;
    rec.target = path;
    // Exceptions from the preparation are logged and turned into false, so a failing check leads
    // to Save As instead of an error to the caller.
    auto prepare = [&rec] {
      try {
        return PrepareTempSaveFile(rec) != FALSE;
      } catch (const CException& e) {
        LogException(e);
        return false;
      }
    };
    std::string bytes;
    // The bytes are built before any temporary file exists, so a format that cannot be built never
    // leaves one behind.
    if (BuildSequenceFile(bytes)) {
      CActivityScope act(ActivityBitMask(kActWriteSeqFile));
      if (prepare()) {
        // A failing write removes the temporary file, leaves the target as
        // it was and throws; the document stays modified. A target that
        // cannot be replaced leaves the document saved under the temporary
        // file's name.
        CSaveFile out(rec.target, rec.temp);
        out.Write(bytes.data(), bytes.size());
        CommitDocumentSave(out, *this);
        MarkSaved();
        return TRUE;
      }
    } else if (m_nFileType == kFileScf || m_nFileType == kFileAbif) {
      // The chromatogram formats are written by their documents themselves,
      // through the same safe save.
      if (prepare()) {
        ::unlink(rec.temp.c_str());
        if (WriteSequenceFile(path)) {
          MarkSaved();
          return TRUE;
        }
      }
    }
  }

  // Save As: the formats of this kind of document, in table order.
  std::vector<FileFilter> filters;
  // keys[i] is the file type of filters[i]; the dialog hands back the type of the filter chosen.
  std::vector<int> keys;
  // The format table ends with an entry of type 0; at most 20 filters are offered, only save
  // formats whose type shares a bit with mask.
  for (const CFileFormat* f = g_FileFormats; f->m_nType != 0 && filters.size() < 20; ++f) {
    if (!f->m_bSaveFormat || !(f->m_nType & mask)) continue;
    filters.push_back(
        {FormatText(u"%s File (*%s)", {std::u16string_view(f->m_szName), std::u16string_view(f->m_szExt)}),
         u"*" + std::u16string(f->m_szExt)});
    keys.push_back(f->m_nType);
  }
  // One extension list for every kind of sequence: a protein read from
  // x.ab1 is offered as x too.
  std::u16string initialName =
      m_strPathName.empty() ? std::u16string() : NameWithoutSeqExtension(m_strPathName, g_NucSeqExtensions);
  std::string chosen;
  int type = 0;
  {
    CActivityScope act(ActivityBitMask(kActFileDialog));
    // The dialog starts beside the document's file; a document without one
    // proposes its sequence's name where File/Open would look.
    std::string proposed = Utf16ToUtf8(initialName);
    if (!m_strPathName.empty()) {
      // The directory keeps its trailing slash: "/d/x.ab1" proposes "/d/x".
      size_t slash = m_strPathName.find_last_of('/');
      if (slash != std::string::npos) proposed = m_strPathName.substr(0, slash + 1) + proposed;
    } else if (m_Info.m_strName != kNewSequenceName) {
      proposed = Utf16ToUtf8(m_Info.m_strName);
      // A '/' inside a sequence name would be read as a directory, so each becomes '_'.
      for (char& c : proposed)
        if (c == '/') c = '_';
    }
    CSaveDialog dlg(filters, keys, m_nFileType, proposed);
    // Cancel returns before anything in the document has changed.
    if (dlg.DoModal() != IDOK) return FALSE;
    chosen = dlg.GetPathName();
    type = dlg.GetChosenFileType();
  }
  // Kept so that both a false return and an exception below can put the document back as it was.
  const int32_t oldType = m_nFileType;
  const std::u16string oldName = m_Info.m_strName;
  m_nFileType = type;
  // The name follows the new file when it is still the new-sequence name, or, on a replacing save
  // with names ignored, when it equals the name the old path gave; x.ab1 saved as y.fa is then
  // named "y".
  if (m_Info.m_strName == kNewSequenceName || (replace && g_bIgnoreSeqNames && m_Info.m_strName == initialName))
    m_Info.m_strName = NameWithoutSeqExtension(chosen, g_NucSeqExtensions);
  try {
    if (!WriteSequenceFile(chosen)) {
      m_nFileType = oldType;
      m_Info.m_strName = oldName;
      return FALSE;
    }
  } catch (...) {
    m_nFileType = oldType;
    m_Info.m_strName = oldName;
    throw;
  }
  // Only a replacing save binds the document to the new file; the saved mark is set in both cases.
  if (replace) SetPathName(chosen, TRUE);
  MarkSaved();
  return TRUE;
}

// --------------------------------------------------------- CNucSeqDocBase

IMPLEMENT_DYNAMIC(CNucSeqDocBase, CSeqDoc)

BEGIN_MESSAGE_MAP(CNucSeqDocBase, CSeqDoc)
  ON_COMMAND_RANGE(ID_DEGENERACY_PLOT, ID_DEGENERACY_PLOT, OnAnalysisCommand)
  ON_COMMAND_RANGE(ID_FORMAT_PDF, ID_FORMAT_PDF, OnAnalysisCommand)
  ON_COMMAND_RANGE(ID_RESTRICTION_MAP, ID_RESTRICTION_MAP, OnAnalysisCommand)
  ON_UPDATE_COMMAND_UI(ID_DEGENERACY_PLOT, OnUpdateAnalysisCommand)
  ON_UPDATE_COMMAND_UI(ID_FORMAT_PDF, OnUpdateAnalysisCommand)
  ON_UPDATE_COMMAND_UI(ID_RESTRICTION_MAP, OnUpdateAnalysisCommand)
  ON_COMMAND(ID_STRAND_LINEAR, OnStrandLinear)
  ON_COMMAND(ID_STRAND_CIRCULAR, OnStrandCircular)
  ON_UPDATE_COMMAND_UI(ID_STRAND_LINEAR, OnUpdateStrandLinear)
  ON_UPDATE_COMMAND_UI(ID_STRAND_CIRCULAR, OnUpdateStrandCircular)
  ON_COMMAND(ID_CLEAR_LEFT_TRIM, OnClearLeftTrim)
  ON_COMMAND(ID_CLEAR_RIGHT_TRIM, OnClearRightTrim)
  ON_UPDATE_COMMAND_UI(ID_CLEAR_LEFT_TRIM, OnUpdateClearLeftTrim)
  ON_UPDATE_COMMAND_UI(ID_CLEAR_RIGHT_TRIM, OnUpdateClearRightTrim)
  ON_COMMAND(ID_TRIM_VECTOR, OnTrimVector)
  ON_UPDATE_COMMAND_UI(ID_TRIM_VECTOR, OnUpdateTrimVector)
  ON_COMMAND(ID_TRIM_LOW_QUALITY, OnTrimLowQuality)
  ON_UPDATE_COMMAND_UI(ID_TRIM_LOW_QUALITY, OnUpdateTrimLowQuality)
  ON_COMMAND(ID_DELETE_TRIMMED, OnDeleteTrimmed)
  ON_UPDATE_COMMAND_UI(ID_DELETE_TRIMMED, OnUpdateDeleteTrimmed)
  ON_COMMAND(ID_REVERSE_COMPLEMENT, OnReverseComplement)
  ON_UPDATE_COMMAND_UI(ID_REVERSE_COMPLEMENT, OnUpdateReverseComplement)
  ON_COMMAND(ID_FASTA_MULTI_EXPORT, OnFastaMultiExport)
  ON_COMMAND(ID_ORF_MAP, OnOrfMap)
  ON_UPDATE_COMMAND_UI(ID_ORF_MAP, OnUpdateOrfMap)
END_MESSAGE_MAP()

void CNucSeqDocBase::ShowOrfMap(int64_t from, int64_t to) {
  // The hook returns the genetic code the map ended with; a different one is adopted for the
  // document and the views are redrawn.
  if (!g_pfnShowOrfMap) return;
  const int code = g_pfnShowOrfMap(GetNucSequence(), from, to, GetTitle(), m_nGeneticCode, 0);
  if (code == m_nGeneticCode) return;
  SetGeneticCode(code);
  UpdateAllViews(nullptr);
}

void CNucSeqDocBase::ShowRestrictionMap(int64_t from, int64_t to) {
  if (g_SeqAnalysisCommands.restrictionMap) g_SeqAnalysisCommands.restrictionMap(this, from, to);
}

void CNucSeqDocBase::OnOrfMap() {
  auto [from, to] = GetTrimmedRange();
  ShowOrfMap(from, to);
}

void CNucSeqDocBase::OnUpdateOrfMap(CCmdUI* ui) { ui->Enable(g_pfnShowOrfMap != nullptr); }

std::pair<int64_t, int64_t> CNucSeqDocBase::GetTrims() const { return {Nuc().GetLeftTrim(), Nuc().GetRightTrim()}; }

// A negative trim means none. With length 100: left -1 and right -1 give 0..100; left 30 and right
// 20 give 30..30, an empty range; right 150 is cut to 100.
std::pair<int64_t, int64_t> CNucSeqDocBase::GetTrimmedRange() const {
  const CNucSequenceBase& s = Nuc();
  int64_t len = s.GetLength();
  int64_t from = std::clamp<int64_t>(s.GetLeftTrim(), 0, len);
  int64_t to = s.GetRightTrim() < 0 ? len : std::max(from, std::min(s.GetRightTrim(), len));
  return {from, to};
}

void CNucSeqDocBase::RecordTrims() {
  // When trims are not undoable they change without a record, and so without the modified mark
  // AddUndo would set.
  if (!IsTrimUndoable()) return;
  CNucSequenceBase& s = GetNucSequence();
  AddUndo(new CTrimUndo(s, s.GetLeftTrim(), s.GetRightTrim()));
}

// p is kept in -1..length, -1 clearing the trim. A left trim past a set right trim pushes the
// right one along: right 40 with p 50 makes right 50. The left vector id is reset because this
// trim no longer comes from a vector.
void CNucSeqDocBase::SetLeftTrim(int64_t p) {
  CNucSequenceBase& s = GetNucSequence();
  p = std::clamp<int64_t>(p, -1, s.GetLength());
  RecordTrims();
  int64_t right = s.GetRightTrim();
  if (p > 0 && right > 0 && right < p) right = p;
  s.SetTrims(p, right);
  s.m_nVector5Id = -1;
  UpdateAllViews(nullptr);
}

// A right trim before the left one pulls the left one back: left 50 with p 40 makes left 40;
// clearing with -1 leaves left alone. The 3' vector id is reset.
void CNucSeqDocBase::SetRightTrim(int64_t p) {
  CNucSequenceBase& s = GetNucSequence();
  p = std::clamp<int64_t>(p, -1, s.GetLength());
  RecordTrims();
  int64_t left = s.GetLeftTrim();
  if (left > 0 && p >= 0 && p < left) left = p;
  s.SetTrims(left, p);
  s.m_nVector3Id = -1;
  UpdateAllViews(nullptr);
}

// Trims applied while opening, without undo records. Vectors are searched on the forward strand,
// so a reversed sequence is flipped before the search and back after it.
void CNucSeqDocBase::ApplyOpenTrims() {
  CNucSequenceBase& s = GetNucSequence();
  if (g_bCutoffVector) {
    if (m_bReversed) ReverseComplement();
    s.TrimVectors(false);
    if (m_bReversed) ReverseComplement();
  }
  if (g_bFileTrimLowQ && s.HasQuality()) {
    const int window = g_ProjectSettings.nTrimWindow, threshold = g_ProjectSettings.nTrimQuality;
    // Only an end without a trim (negative) gets a quality trim, so trims read from the file are
    // kept.
    int64_t left = s.GetLeftTrim(), right = s.GetRightTrim();
    if (left < 0) {
      left = s.FindQualityTrim5(window, threshold);
      s.m_nVector5Id = -1;
    }
    if (right < 0) {
      // The 3' search starts at the left trim, or at 0 when there is none.
      right = s.FindQualityTrim3(std::max<int64_t>(left, 0), window, threshold);
      s.m_nVector3Id = -1;
    }
    s.SetTrims(std::clamp<int64_t>(left, -1, s.GetLength()), std::clamp<int64_t>(right, -1, s.GetLength()));
  }
}

void CNucSeqDocBase::OnCloseDocument() {
  // A read opened from a project row goes back to its project first; the
  // project windows tell the row through their own close hook.
  CSeqDoc::OnCloseDocument();
}

// The undo record keeps the strand type as it was before the change; both strand commands work
// this way.
void CNucSeqDocBase::OnStrandLinear() {
  CNucSequenceBase& s = GetNucSequence();
  AddUndo(new CStrandTypeUndo(s, s.m_bCircular));
  s.m_bCircular = false;
}

void CNucSeqDocBase::OnStrandCircular() {
  CNucSequenceBase& s = GetNucSequence();
  AddUndo(new CStrandTypeUndo(s, s.m_bCircular));
  s.m_bCircular = true;
}

void CNucSeqDocBase::OnUpdateStrandLinear(CCmdUI* ui) { ui->SetCheck(!Nuc().m_bCircular); }
void CNucSeqDocBase::OnUpdateStrandCircular(CCmdUI* ui) { ui->SetCheck(Nuc().m_bCircular); }

void CNucSeqDocBase::OnClearLeftTrim() { SetLeftTrim(-1); }
void CNucSeqDocBase::OnClearRightTrim() { SetRightTrim(-1); }

// Enabled only while a left trim lies within 0..length; the right-trim handler below checks its
// end the same way.
void CNucSeqDocBase::OnUpdateClearLeftTrim(CCmdUI* ui) {
  ui->Enable(Nuc().GetLeftTrim() >= 0 && Nuc().GetLeftTrim() <= Nuc().GetLength());
}

void CNucSeqDocBase::OnUpdateClearRightTrim(CCmdUI* ui) {
  ui->Enable(Nuc().GetRightTrim() >= 0 && Nuc().GetRightTrim() <= Nuc().GetLength());
}

// The old trims are recorded before the search; a reversed sequence is searched on its forward
// strand, as when opening.
void CNucSeqDocBase::OnTrimVector() {
  RecordTrims();
  if (m_bReversed) ReverseComplement();
  GetNucSequence().TrimVectors(true);
  if (m_bReversed) ReverseComplement();
  UpdateAllViews(nullptr);
}

// Enabled only when the first vector in the list has bases.
void CNucSeqDocBase::OnUpdateTrimVector(CCmdUI* ui) {
  ui->Enable(!g_VectorSeqs.IsEmpty() && !g_VectorSeqs.GetAt(0).m_bases.IsEmpty());
}

void CNucSeqDocBase::OnTrimLowQuality() {
  RecordTrims();
  CNucSequenceBase& s = GetNucSequence();
  if (s.HasQuality()) {
    const int window = g_ProjectSettings.nTrimWindow, threshold = g_ProjectSettings.nTrimQuality;
    // Both ends are searched afresh and replace any trims already set; the right end's search
    // starts at the new left trim.
    int64_t left = s.FindQualityTrim5(window, threshold);
    int64_t right = s.FindQualityTrim3(std::max<int64_t>(left, 0), window, threshold);
    s.SetTrims(std::clamp<int64_t>(left, -1, s.GetLength()), std::clamp<int64_t>(right, -1, s.GetLength()));
    s.m_nVector5Id = s.m_nVector3Id = -1;
  }
  UpdateAllViews(nullptr);
}

void CNucSeqDocBase::OnUpdateTrimLowQuality(CCmdUI* ui) { ui->Enable(Nuc().HasQuality()); }

// Locked documents are left unchanged. The right end goes first so that its positions are still
// valid: length 100, left 10, right 90 deletes 90..100 and then 0..10, leaving 80 residues.
void CNucSeqDocBase::OnDeleteTrimmed() {
  if (CheckLocked()) return;
  const int64_t left = Nuc().GetLeftTrim(), right = Nuc().GetRightTrim(), len = Nuc().GetLength();
  if (right >= 0 && right < len) DeleteResidues(right, len - right);
  if (left >= 0 && left <= len) DeleteResidues(0, left);
}

void CNucSeqDocBase::OnUpdateDeleteTrimmed(CCmdUI* ui) {
  const int64_t left = Nuc().GetLeftTrim(), right = Nuc().GetRightTrim(), len = Nuc().GetLength();
  ui->Enable((left >= 0 && left <= len) || (right >= 0 && right <= len));
}

void CNucSeqDocBase::OnReverseComplement() {
  // The record is added before the flip; the hint marks the whole view as reversed.
  AddUndo(new CNucRevCompUndo(this));
  ReverseComplement();
  SendRangeHint(this, kUpdateReversed, 0, 0, 0);
}

void CNucSeqDocBase::OnUpdateReverseComplement(CCmdUI* ui) { ui->SetCheck(m_bReversed); }

void CNucSeqDocBase::OnFastaMultiExport() {
  std::vector<CSeqDoc*> docs;
  std::string path;
  if (RunMultiExportDialog(true, docs, path)) WriteSeqDocsAsFasta(docs, path);
}

std::u16string CNucSeqDocBase::GetSummaryLine() const {
  const CNucSequenceBase& s = Nuc();
  int64_t a = 0, c = 0, g = 0, t = 0;
  // Counting ignores case; U counts with T, and any other letter is left out of the four counts.
  for (char r : s.GetResidueView()) {
    switch (UpperCase(r)) {
      case 'A': ++a; break;
      case 'C': ++c; break;
      case 'G': ++g; break;
      case 'T':
      case 'U': ++t; break;
      default: break;
    }
  }
  // The fourth letter is U when the molecule type is 2 and T otherwise; G+C is shown as a whole
  // number.
  return FormatText(
      u"%Id bases (%Id A, %Id C, %Id G, %Id %c). G+C = %Id%%",
      {s.GetLength(), a, c, g, t, char16_t(s.m_nMoleculeType == 2 ? u'U' : u'T'), int64_t(s.GetGCPercent())});
}

// Reverse complement is its own inverse, so undo and redo run the same flip; the hint spans
// everything with the largest 32-bit length.
void CNucRevCompUndo::Apply(CUpdateRange* hint) {
  m_pDoc->ReverseComplement();
  if (hint) {
    hint->m_nFlags |= kUpdateReversed;
    hint->m_nPos = 0;
    hint->m_nOldLen = hint->m_nNewLen = 2147483647;
  }
}

// ------------------------------------------------------------- CNucSeqDoc

IMPLEMENT_DYNCREATE(CNucSeqDoc, CNucSeqDocBase)

void CNucSeqDoc::LoadFromInputFile(CInputFile& file) {
  // An input file with no FASTA records returns at once, leaving the document empty and unnamed
  // and skipping molecule detection.
  m_nFileType = file.m_nFileType;
  switch (m_nFileType) {
    case kFileFastaNuc: {
      if (file.m_RecordOffsets.empty()) return;
      CActivityScope act(ActivityBitMask(kActReadFastaRecord));
      std::u16string name;
      m_Sequence.ReadFirstFastaRecord(file, &name);
      if (!g_bIgnoreSeqNames) m_Info.m_strName = name;
      ApplyOpenTrims();
      break;
    }
    case kFileFastq: {
      if (file.m_RecordOffsets.empty()) return;
      CTextBuffer text = ReadTextFile(file);
      CActivityScope act(ActivityBitMask(kActReadFastaRecord));
      CTextLinePtr cursor(text.Get() + file.m_RecordOffsets[0]);
      std::u16string name;
      cursor.GetRecordName(name);
      if (!g_bIgnoreSeqNames) m_Info.m_strName = name;
      cursor.NextLine();
      // A record whose qualities do not match its bases is refused rather
      // than opened empty, where a save would lose the file's bases.
      if (!m_Sequence.ReadFastqBody(cursor)) file.ThrowInvalid();
      ApplyOpenTrims();
      break;
    }
    case kFileTitledText:
      ReadSequenceEntry(file, m_Sequence, m_Info);
      if (g_bIgnoreSeqNames) m_Info.m_strName.clear();
      // Save goes through Save As for these: writing FASTA over the file
      // would drop its title and annotation lines.
      m_nFileType = 0;
      break;
    case kFileLineNuc:
      ReadSequenceEntry(file, m_Sequence, m_Info);
      // A bare line of residues is saved back as FASTA, with a header line.
      m_nFileType = kFileFastaNuc;
      break;
    default: ReadSequenceEntry(file, m_Sequence, m_Info); break;
  }
  // The molecule type is detected from the residues only when the reader left it at 0.
  if (m_Sequence.m_nMoleculeType == 0) m_Sequence.DetectMoleculeType();
  // Runs after the readers so a name from the file takes precedence over the path.
  NameFromFile(file.GetFilePath(), g_NucSeqExtensions);
}

// False for any other type, which sends the document's save to Save As.
bool BuildNucSequenceText(int32_t fileType, const CNucSequenceBase& seq, const std::u16string& name,
                          std::string& bytes) {
  const int64_t n = seq.GetLength();
  switch (fileType) {
    case kFileFastaNuc: bytes = FastaHeaderLine(name) + FastaBodyText(seq, 0, n, true); return true;
    case kFileLineNuc: bytes.assign(seq.GetResidueView()); return true;
    case kFileFastq: bytes = FastqRecordText(seq, name, 0, n); return true;
    default: return false;
  }
}

bool CNucSeqDoc::BuildSequenceFile(std::string& bytes) const {
  return BuildNucSequenceText(m_nFileType, m_Sequence, m_Info.m_strName, bytes);
}

void CNucSeqDoc::ReplaceWithResidue(int64_t pos, int64_t count, char residue) {
  ReplaceWithResidueIn(this, m_Sequence, pos, count, residue);
}

void CNucSeqDoc::DeleteResidues(int64_t pos, int64_t count) { DeleteResiduesIn(this, m_Sequence, pos, count); }

template <class T>
int64_t PasteNucInto(CSeqDoc* doc, T& seq, int64_t pos, int64_t count) {
  const bool wasEmpty = seq.IsEmpty();
  return PasteResiduesIn(doc, seq, pos, count, PasteNucFromClipboard, [&] {
    if (wasEmpty) seq.DetectMoleculeType();
  });
}

// Explicit instantiations for both nucleotide sequence classes.
template int64_t PasteNucInto(CSeqDoc*, CNucSequence&, int64_t, int64_t);
template int64_t PasteNucInto(CSeqDoc*, CTraceSequence&, int64_t, int64_t);

int64_t CNucSeqDoc::PasteResidues(int64_t pos, int64_t count) { return PasteNucInto(this, m_Sequence, pos, count); }

// The flag tracks orientation so vector trimming can search the forward strand.
void CNucSeqDoc::ReverseComplement() {
  m_Sequence.ReverseComplement();
  m_bReversed = !m_bReversed;
}

BOOL CNucSeqDoc::DoSave(const std::string& path, BOOL replace) { return SaveSequenceDocument(path, replace, 16); }

// ------------------------------------------------------------ CProtSeqDoc

IMPLEMENT_DYNCREATE(CProtSeqDoc, CSeqDoc)

BEGIN_MESSAGE_MAP(CProtSeqDoc, CSeqDoc)
  ON_COMMAND_RANGE(ID_HYDROPHILICITY_PLOT, ID_ANTIGENICITY_PLOT, OnAnalysisCommand)
  ON_UPDATE_COMMAND_UI_RANGE(ID_HYDROPHILICITY_PLOT, ID_ANTIGENICITY_PLOT, OnUpdateAnalysisCommand)
  ON_COMMAND(ID_FASTA_MULTI_EXPORT, OnFastaMultiExport)
  ON_COMMAND(ID_REVERSE_TRANSLATION, OnReverseTranslation)
END_MESSAGE_MAP()

void CProtSeqDoc::LoadFromInputFile(CInputFile& file) {
  // A FASTA file with several records opens its further records as new protein documents.
  m_nFileType = file.m_nFileType;
  if (m_nFileType == kFileFastaProt) {
    const std::vector<int64_t>& records = file.m_RecordOffsets;
    if (records.empty()) return;
    // A single record is read directly and named here, then returns.
    if (records.size() == 1) {
      CActivityScope act(ActivityBitMask(kActReadFastaRecord));
      std::u16string name;
      m_Sequence.ReadFirstFastaRecord(file, &name);
      if (!g_bIgnoreSeqNames) m_Info.m_strName = name;
      NameFromFile(file.GetFilePath(), g_ProtSeqExtensions);
      return;
    }
    CTextBuffer text = ReadTextFile(file);
    CActivityScope act(ActivityBitMask(kActReadFastaRecord));
    CTextLinePtr cursor(text.Get() + records[0]);
    std::u16string name;
    cursor.GetRecordName(name);
    if (!(records.size() == 1 && g_bIgnoreSeqNames)) m_Info.m_strName = name;
    cursor.NextLine();
    m_Sequence.ReadFastaBody(cursor);
    // Past kMaxProteinWindows records only the first is opened and a message is logged; otherwise
    // each further record gets a new document from the protein template.
    if (records.size() > kMaxProteinWindows) {
      std::string path = file.GetFilePath();
      size_t slash = path.find_last_of('/');
      std::u16string fileName = Utf8ToUtf16(slash == std::string::npos ? path : path.substr(slash + 1));
      CLogDocument::AddMessage(
          g_pLogDoc,
          u"The file \"%s\" contains %Id sequences which would make your workspace very crowded. "
          u"To work with more than 100 sequences, add the file to a sequencing project instead.\r\n",
          {std::u16string_view(fileName), int64_t(records.size())});
    } else if (g_pProtSeqTemplate) {
      for (size_t i = 1; i < records.size(); ++i) {
        // A record whose document could not be opened is skipped.
        auto* doc = dynamic_cast<CProtSeqDoc*>(g_pProtSeqTemplate->OpenDocumentFile(nullptr, TRUE));
        if (!doc) continue;
        CTextLinePtr rec(text.Get() + records[i]);
        // The extra documents take their header names even when sequence names are ignored.
        rec.GetRecordName(doc->m_Info.m_strName);
        rec.NextLine();
        doc->m_Sequence.ReadFastaBody(rec);
        doc->SetTitle(doc->m_Info.m_strName);
        doc->UpdateAllViews(nullptr);
      }
    }
  } else {
    ReadSequenceEntry(file, m_Sequence, m_Info);
    // GenPept is a type BuildSequenceFile below does not build, so Save of these goes through Save
    // As.
    if (m_nFileType == kFileLineProt) m_nFileType = kFileGenPept;
  }
  NameFromFile(file.GetFilePath(), g_ProtSeqExtensions);
}

bool CProtSeqDoc::BuildSequenceFile(std::string& bytes) const {
  const int64_t n = m_Sequence.GetLength();
  switch (m_nFileType) {
    case kFileFastaProt: bytes = FastaHeaderLine(m_Info.m_strName) + FastaBodyText(m_Sequence, 0, n, true); return true;
    case kFileLineProt: bytes.assign(m_Sequence.GetResidueView()); return true;
    default: return false;
  }
}

void CProtSeqDoc::ReplaceWithResidue(int64_t pos, int64_t count, char residue) {
  ReplaceWithResidueIn(this, m_Sequence, pos, count, residue);
}

void CProtSeqDoc::DeleteResidues(int64_t pos, int64_t count) { DeleteResiduesIn(this, m_Sequence, pos, count); }

int64_t CProtSeqDoc::PasteResidues(int64_t pos, int64_t count) {
  return PasteResiduesIn(this, m_Sequence, pos, count, PasteProtFromClipboard, [] {});
}

std::u16string CProtSeqDoc::GetSummaryLine() const {
  int64_t weight = m_Sequence.GetMolecularWeight();
  // Above 999999 Da the weight is shown in whole kDa: 1234567 becomes "1234 kDa".
  bool kilo = weight > 999999;
  return FormatText(
      u"%Id amino acids\t\tMolecular weight: %ld %s",
      {m_Sequence.GetLength(), kilo ? weight / 1000 : weight, std::u16string_view(kilo ? u"kDa" : u"Da")});
}

BOOL CProtSeqDoc::DoSave(const std::string& path, BOOL replace) { return SaveSequenceDocument(path, replace, 32); }

void CProtSeqDoc::OnFastaMultiExport() {
  std::vector<CSeqDoc*> docs;
  std::string path;
  if (RunMultiExportDialog(false, docs, path)) WriteSeqDocsAsFasta(docs, path);
}

// ------------------------------------------------------ multiple export

std::vector<CSeqDoc*> ListOpenSeqDocs(bool nucleotide) {
  // Walks each template's documents in order, picking nucleotide documents (any CNucSeqDocBase) or
  // protein ones.
  std::vector<CSeqDoc*> docs;
  CWinApp* app = AfxGetApp();
  if (!app) return docs;
  for (const auto& tmpl : app->GetTemplates())
    for (CDocument* doc : tmpl->GetDocuments()) {
      bool match =
          nucleotide ? doc->IsKindOf(RUNTIME_CLASS(CNucSeqDocBase)) : doc->IsKindOf(RUNTIME_CLASS(CProtSeqDoc));
      if (match) docs.push_back(static_cast<CSeqDoc*>(doc));
    }
  return docs;
}

std::string BuildFastaOfDocs(const std::vector<CSeqDoc*>& docs) {
  // Null entries, the ones the export dialog left unselected, are skipped; each document adds its
  // header line and body.
  std::string out;
  for (CSeqDoc* doc : docs) {
    if (!doc) continue;
    const CSequence& s = doc->GetSequence();
    out += FastaHeaderLine(doc->m_Info.m_strName);
    out += FastaBodyText(s, 0, s.GetLength(), true);
  }
  return out;
}

void WriteSeqDocsAsFasta(const std::vector<CSeqDoc*>& docs, const std::string& path) {
  // The whole file is built in memory and written with one safe save.
  CActivityScope act(ActivityBitMask(kActWriteSeqFile));
  std::string bytes = BuildFastaOfDocs(docs);
  SaveFileSafely(path, bytes.data(), bytes.size());
}

void CNucSeqDocBase::OnAnalysisCommand(UINT id) {
  // Forwards the menu id to the analysis hook; while the hook is null the update handler disables
  // the command.
  if (g_SeqAnalysisCommands.analysis) g_SeqAnalysisCommands.analysis(this, id);
}

void CNucSeqDocBase::OnUpdateAnalysisCommand(CCmdUI* ui) { ui->Enable(g_SeqAnalysisCommands.analysis != nullptr); }

void CProtSeqDoc::OnAnalysisCommand(UINT id) {
  if (g_SeqAnalysisCommands.analysis) g_SeqAnalysisCommands.analysis(this, id);
}

void CProtSeqDoc::OnUpdateAnalysisCommand(CCmdUI* ui) { ui->Enable(g_SeqAnalysisCommands.analysis != nullptr); }
