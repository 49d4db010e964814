// Documents of one sequence: the shared base (header, genetic code, file
// type, numbering origin and the commands every kind has), the nucleotide
// branch with trims, strand and reverse complement, and the protein document.
// Every residue edit records its undo step and tells the views which stretch
// changed.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "seqdata/SeqInfo.h"
#include "seqdata/Sequence.h"
#include "shell/DalvicDoc.h"

class CSeqFindDlg;
class CProjectItem;
class CDialog;
class CNucSeqDoc;

// Where a trimmed stretch or a default name needs one.
inline constexpr int64_t kNoTrim = -1;
// The sequence name of a document made by File/New; Save As replaces it by
// the chosen file's name.
inline constexpr char16_t kNewSequenceName[] = u"Untitled";

class CSeqDoc : public CUndoableDoc {
  DECLARE_DYNAMIC(CSeqDoc)
 public:
  CSeqDoc();
  ~CSeqDoc() override;

  BOOL CanLock() override { return TRUE; }

  // Writes the document in its file type into bytes; false when the type
  // has no writer.
  virtual bool BuildSequenceFile(std::string& bytes) const = 0;
  // Writes the document in its file type to path (through a temporary file
  // beside it); false, with nothing written, when the type has no writer.
  // Throws CFileException when the file cannot be written.
  // Kinds whose formats are not text override it.
  virtual bool WriteSequenceFile(const std::string& path) const;
  virtual CSequence& GetSequence() = 0;
  const CSequence& GetSequence() const { return const_cast<CSeqDoc*>(this)->GetSequence(); }
  virtual void ReplaceWithResidue(int64_t pos, int64_t count, char residue) = 0;
  virtual void DeleteResidues(int64_t pos, int64_t count) = 0;
  virtual std::pair<int64_t, int64_t> FindPattern(CSeqFindDlg* dlg, int64_t from) { return {-1, -1}; }
  // Inserts the clipboard's residues in place of count residues at pos;
  // returns their number.
  virtual int64_t PasteResidues(int64_t pos, int64_t count) = 0;
  virtual std::pair<int64_t, int64_t> GetTrims() const { return {kNoTrim, kNoTrim}; }
  virtual void SetLeftTrim(int64_t pos) {}
  virtual void SetRightTrim(int64_t pos) {}
  // The kind-specific first line of the Information dialog.
  virtual std::u16string GetSummaryLine() const = 0;
  // Fills the Information dialog's controls: the kinds write their summary
  // line (1058), then the shared fields follow.
  virtual void FillSeqInfoDlg(CWnd* dialog);
  virtual std::pair<int64_t, int64_t> GetTrimmedRange() const;

  // Residues of a whole document to upper or lower case, with undo.
  void ConvertCase(bool toUpper);
  // The genetic code index, clamped to the loaded codes.
  void SetGeneticCode(int code);

  // The save road of File/Save and Save As: with a path, a direct save
  // through a temporary file; without one, or when the direct save cannot
  // be made, Save As. mask selects the formats offered.
  BOOL SaveSequenceDocument(const std::string& path, BOOL replace, int mask);
  // Appends an undo record, marks the document modified.
  void AddUndo(CUndo* record);
  // Window title and sequence name from a file name, for loaders.
  void NameFromFile(const std::string& path, const char* const* extensions);

  void OnFileInformation();
  void OnEditGeneticCode();
  void OnEditToUpper();
  void OnEditToLower();
  // Analysis/ClustalW Multiple Alignment...: the runner's command, when the
  // program has one (g_pfnClustalCommand); nucleotide for nucleotide and
  // chromatogram documents.
  void OnClustalW();
  void OnUpdateClustalW(CCmdUI* ui);

  CSeqInfo m_Info;
  int64_t m_nOrigin = 0;
  int32_t m_nGeneticCode = 0;
  int32_t m_nFileType = 0;

  DECLARE_MESSAGE_MAP()
};

class CNucSeqDocBase : public CSeqDoc {
  DECLARE_DYNAMIC(CNucSeqDocBase)
 public:
  virtual bool IsTrimUndoable() const { return false; }
  virtual CNucSequenceBase& GetNucSequence() = 0;
  virtual void ReverseComplement() = 0;

  std::pair<int64_t, int64_t> GetTrims() const override;
  void SetLeftTrim(int64_t pos) override;
  void SetRightTrim(int64_t pos) override;
  std::pair<int64_t, int64_t> GetTrimmedRange() const override;
  std::u16string GetSummaryLine() const override;
  void FillSeqInfoDlg(CWnd* dialog) override;
  std::pair<int64_t, int64_t> FindPattern(CSeqFindDlg* dlg, int64_t from) override;

  // Trims set when a sequence is opened: vectors (when that setting is on)
  // and low quality ends (when the file setting is on).
  void ApplyOpenTrims();
  void OnCloseDocument() override;

  void OnStrandLinear();
  void OnStrandCircular();
  void OnUpdateStrandLinear(CCmdUI* ui);
  void OnUpdateStrandCircular(CCmdUI* ui);
  void OnClearLeftTrim();
  void OnClearRightTrim();
  void OnUpdateClearLeftTrim(CCmdUI* ui);
  void OnUpdateClearRightTrim(CCmdUI* ui);
  void OnTrimVector();
  void OnUpdateTrimVector(CCmdUI* ui);
  void OnTrimLowQuality();
  void OnUpdateTrimLowQuality(CCmdUI* ui);
  void OnDeleteTrimmed();
  void OnUpdateDeleteTrimmed(CCmdUI* ui);
  void OnReverseComplement();
  void OnUpdateReverseComplement(CCmdUI* ui);
  void OnFastaMultiExport();
  // The Analysis commands of the graphics side.
  void OnAnalysisCommand(UINT id);
  void OnUpdateAnalysisCommand(CCmdUI* ui);
  // The ORF map of [from, to) (g_pfnShowOrfMap); a genetic code chosen in
  // its dialog becomes the document's.
  void ShowOrfMap(int64_t from, int64_t to);
  // The restriction map of [from, to), numbered as the window numbers its
  // bases; nothing while the program has no restriction maps.
  void ShowRestrictionMap(int64_t from, int64_t to);
  // Analysis/Open Reading Frames... of windows without a selection: the
  // trimmed range. Disabled while the program has no ORF map.
  void OnOrfMap();
  void OnUpdateOrfMap(CCmdUI* ui);

  bool m_bReversed = false;
  CProjectItem* m_pProjectItem = nullptr;

 protected:
  const CNucSequenceBase& Nuc() const { return const_cast<CNucSeqDocBase*>(this)->GetNucSequence(); }
  // A trim change: recorded for undo only where trims are undoable.
  void RecordTrims();

  DECLARE_MESSAGE_MAP()
};

class CNucSeqDoc : public CNucSeqDocBase {
  DECLARE_DYNCREATE(CNucSeqDoc)
 public:
  void LoadFromInputFile(CInputFile& file) override;
  bool BuildSequenceFile(std::string& bytes) const override;
  CSequence& GetSequence() override { return m_Sequence; }
  CNucSequenceBase& GetNucSequence() override { return m_Sequence; }
  void ReplaceWithResidue(int64_t pos, int64_t count, char residue) override;
  void DeleteResidues(int64_t pos, int64_t count) override;
  int64_t PasteResidues(int64_t pos, int64_t count) override;
  void ReverseComplement() override;
  BOOL DoSave(const std::string& path, BOOL replace = TRUE) override;
  // The document takes a copy of seq without its gaps (trims moved along)
  // and the name; marked modified, views told.
  void SetSequence(const CNucSequenceBase& seq, const std::u16string& name);

  CNucSequence m_Sequence;
};

class CProtSeqDoc : public CSeqDoc {
  DECLARE_DYNCREATE(CProtSeqDoc)
 public:
  void LoadFromInputFile(CInputFile& file) override;
  bool BuildSequenceFile(std::string& bytes) const override;
  CSequence& GetSequence() override { return m_Sequence; }
  void ReplaceWithResidue(int64_t pos, int64_t count, char residue) override;
  void DeleteResidues(int64_t pos, int64_t count) override;
  int64_t PasteResidues(int64_t pos, int64_t count) override;
  std::u16string GetSummaryLine() const override;
  void FillSeqInfoDlg(CWnd* dialog) override;
  std::pair<int64_t, int64_t> FindPattern(CSeqFindDlg* dlg, int64_t from) override;
  BOOL DoSave(const std::string& path, BOOL replace = TRUE) override;

  void OnFastaMultiExport();
  void OnAnalysisCommand(UINT id);
  void OnUpdateAnalysisCommand(CCmdUI* ui);
  // The protein becomes the translation of seq over [from, to) (the reverse
  // strand when to < from), named "<source> translation <from+1>-<to>" when
  // a source name is given.
  void SetFromTranslation(const CNucSequenceBase& seq, int geneticCode, int64_t from, int64_t to,
                          const char16_t* sourceName);
  // The reverse translation in a new nucleotide window; null when none.
  CNucSeqDoc* OpenReverseTranslation(int geneticCode);
  void OnReverseTranslation();

  CProtSequence m_Sequence;

  DECLARE_MESSAGE_MAP()
};

// Records of a multi-record protein FASTA file beyond this many open only
// the first one.
inline constexpr size_t kMaxProteinWindows = 50;

// Tells the views that newLen residues replaced oldLen at pos (CUpdateRange).
void SendRangeHint(CDocument* doc, int32_t flags, int64_t pos, int64_t oldLen, int64_t newLen);

// The nucleotide text formats (FASTA, plain, FASTQ) of a sequence; false
// for any other file type.
bool BuildNucSequenceText(int32_t fileType, const CNucSequenceBase& seq, const std::u16string& name,
                          std::string& bytes);
// The clipboard's nucleotides in place of count residues at pos of a
// document's sequence (CNucSequence or CTraceSequence), with undo and hint;
// returns their number.
template <class T>
int64_t PasteNucInto(CSeqDoc* doc, T& seq, int64_t pos, int64_t count);

// The sequence extensions a default name drops.
extern const char* const g_NucSeqExtensions[];
extern const char* const g_ProtSeqExtensions[];

// The ClustalW command, set by the program (the runner lives beside the
// sequence windows); null leaves the command disabled.
extern void (*g_pfnClustalCommand)(bool nucleotide);

// The open sequence documents of one kind, in template order.
std::vector<CSeqDoc*> ListOpenSeqDocs(bool nucleotide);
// The FASTA records of the documents (null entries skipped) as one file.
std::string BuildFastaOfDocs(const std::vector<CSeqDoc*>& docs);
// Writes them to path through a temporary file beside it.
void WriteSeqDocsAsFasta(const std::vector<CSeqDoc*>& docs, const std::string& path);
