// The ClustalW command: the parameter dialog and the command that runs it.
#pragma once

#include <string>
#include <vector>

#include "maps/ClustalRunner.h"
#include "platform/Dialog.h"

class CSequence;

// An open sequence the user may pick: its window title, its name and its residues.
struct ClustalCandidate {
  std::u16string title;
  std::u16string name;
  const CSequence* sequence;
};

// Dialog 182: the sequences to align and the parameters of the run's kind.
class CClustalDlg : public CDialog {
  DECLARE_DYNAMIC(CClustalDlg)
 public:
  CClustalDlg(bool nucleotide, std::vector<ClustalCandidate> candidates);

  BOOL OnInitDialog() override;
  void OnOK() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnSelChangeSequences();

  // After OK: the chosen sequences, in the list's order.
  std::vector<ClustalInput> m_selected;

 private:
  bool m_bNucleotide;
  std::vector<ClustalCandidate> m_candidates;
  int m_nKtuple = 0, m_nTopdiags = 0, m_nWindow = 0, m_nPairgap = 0;

  DECLARE_MESSAGE_MAP()
};

// Analysis/ClustalW Multiple Alignment... (32886) of a sequence window: finds
// the program (string 157 when there is none), asks for the sequences and
// parameters, and starts the run in its modeless dialog.
void RunClustalCommand(bool nucleotide, std::vector<ClustalCandidate> candidates);

// A gap penalty typed into the dialog: a number with a decimal point
// whatever the locale; text that is no number gives 0.
double ParseClustalPenalty(const std::u16string& text);
