// Multiple alignments by the outside ClustalW program: finding the program,
// its argument vector, one run in a private temporary folder, and the
// modeless dialog that shows a run and opens its result.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appcore/AppSettings.h"
#include "platform/Dialog.h"

class CSequence;
class CAlignEditDoc;
class QProcess;
class QTemporaryDir;

// The ClustalW program's full path, empty until found; kept while the program runs.
extern std::string g_ClustalPath;

// Fills g_ClustalPath when it is empty: "clustalw2", then "clustalw" from
// PATH, then beside the executable ("clustalw2", "../clustalw2/clustalw2",
// "clustalw", "../clustalw/clustalw").
void FindClustalProgram();

// The matrix name passed on the command line; an index outside the kind's
// list means the kind's default (IUB, GONNET).
const char* ClustalMatrixName(bool nucleotide, int index);
// A penalty as ClustalW reads it: two decimals with a point, whatever the locale.
std::string FormatClustalNumber(double value);
// The options of a run on folder/in.fasta, one argument each.
std::vector<std::string> ClustalArguments(bool nucleotide, const CClustalSettings& settings, const std::string& folder);

// One sequence to align (its residues copied, so the run does not depend on
// its window staying open) and the name its alignment row gets back.
struct ClustalInput {
  std::u16string name;
  std::string residues;
};
ClustalInput MakeClustalInput(const std::u16string& name, const CSequence& sequence);

// One run of ClustalW: writes the sequences under unique ids (S1, S2 ...)
// to in.fasta in a private folder, runs the program there with its output
// and errors in out.txt, and reports the end. The folder, and a child still
// running, go with the object.
class CClustalRun {
 public:
  enum Outcome { kRunning, kAligned, kFailed, kNotStarted, kCancelled };

  CClustalRun(bool nucleotide, std::vector<ClustalInput> inputs, std::function<void(CClustalRun&)> done);
  ~CClustalRun();
  CClustalRun(const CClustalRun&) = delete;
  CClustalRun& operator=(const CClustalRun&) = delete;

  // False when the folder or the input file cannot be made (the program is
  // not started). Otherwise the program starts; done is called once when it
  // has ended, could not start or was cancelled.
  bool Start(const std::string& program, const CClustalSettings& settings);
  void Cancel();

  Outcome GetOutcome() const { return m_outcome; }
  bool IsNucleotide() const { return m_bNucleotide; }
  std::string GetFolder() const;
  std::string GetAlnPath() const;
  std::string GetOutputPath() const;
  // The name a row imported from the result gets: the sequence's name with
  // blanks as '_', found by the row's id; the id itself when unknown.
  std::u16string NameForId(const std::u16string& id) const;
  // Imports the result into doc's rows and gives them their names back
  // before the views first measure them.
  bool ImportInto(CAlignEditDoc& doc) const;
  // ClustalW's alignment text with the names in place of the ids, the name
  // column widened to the longest name so the columns stay aligned.
  std::string NamedAlnText(const std::string& alnText) const;

 private:
  void Finish(Outcome outcome);

  bool m_bNucleotide;
  std::vector<ClustalInput> m_inputs;
  std::function<void(CClustalRun&)> m_done;
  std::unique_ptr<QTemporaryDir> m_dir;
  std::unique_ptr<QProcess> m_process;
  Outcome m_outcome = kRunning;
};

// The modeless dialog of a run ("Running ClustalW..." and Cancel). It owns
// the run and deletes itself when the run has ended and its result is open.
class CClustalRunDlg : public CDialog {
  DECLARE_DYNAMIC(CClustalRunDlg)
 public:
  CClustalRunDlg(bool nucleotide, std::vector<ClustalInput> inputs);
  ~CClustalRunDlg() override;

  BOOL OnInitDialog() override;
  void OnCancel() override;
  void PostNcDestroy() override;

  // Every run dialog alive, so the program's exit can end their children.
  static void CancelAll();

  CClustalRun* GetRun() { return m_run.get(); }
  // Tests: called with the documents a finished run opened (either may be null).
  static std::function<void(CAlignEditDoc* alignment, CDocument* text)> s_pfnOpened;

 private:
  void OnClustalStart();
  void OnRunEnded(CClustalRun& run);
  void Close();

  bool m_bNucleotide;
  std::unique_ptr<CClustalRun> m_run;
};
