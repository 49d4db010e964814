// The option dialogs of the formatted sequence and the plots. Each keeps its
// choices in the program-wide settings of SeqFormat.h and SeqPlots.h.
#pragma once

#include <cstdint>

#include "platform/Dialog.h"
#include "platform/Wnd.h"

class CSequence;
class CGraphicsDoc;

enum : UINT {
  IDD_NUC_FORMAT = 189,
  IDD_PROT_FORMAT = 1553,
  IDD_NUC_FORMAT_PDF = 191,
  IDD_DEGENERACY = 181,
  IDD_HYDROPHILICITY = 1552,
};

// "Format Sequence" for nucleotides: range, block size, line length,
// translation and numbering.
class CNucFormatDlg : public CDialog {
 public:
  explicit CNucFormatDlg(bool hasSelection, CWnd* parent = nullptr, UINT templateId = IDD_NUC_FORMAT);
  BOOL OnInitDialog() override;
  void OnOK() override;

  bool m_bHasSelection;
  bool m_bSelection = false;  // chosen on OK
  int64_t m_nBlockSize = 3;

 protected:
  bool BuildTemplate(QDialog* dialog) override;
  // Block size and the lists kept in the settings; the PDF dialog shares it.
  void TakeBlockAndLists();
};

class CProtFormatDlg : public CDialog {
 public:
  explicit CProtFormatDlg(bool hasSelection, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;

  bool m_bHasSelection;
  bool m_bSelection = false;
  int64_t m_nBlockSize = 10;

 protected:
  bool BuildTemplate(QDialog* dialog) override;
};

// "Format Sequence" for the PDF export: block size, translation, numbering,
// paper and margins. Margins that leave no room for a line are refused.
class CNucFormatPdfDlg : public CNucFormatDlg {
 public:
  explicit CNucFormatPdfDlg(int64_t sequenceLength, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  int64_t m_nSequenceLength;

 protected:
  bool BuildTemplate(QDialog* dialog) override;
};

// The window of a plot: the degeneracy window (1 .. 31 bases) or a protein
// plot's window in amino acids.
class CPlotWindowDlg : public CDialog {
 public:
  // protein: the hydrophilicity dialog with the caption given.
  CPlotWindowDlg(int* setting, bool protein, const char16_t* caption, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;

  int* m_pSetting;
  bool m_bProtein;
  const char16_t* m_pszCaption;

 protected:
  bool BuildTemplate(QDialog* dialog) override;
};

// The commands as the sequence windows run them. Each asks its dialog and
// returns what it made (null on Cancel or when there is nothing to do).
// Degeneracy Plot: the no-degenerate-codes message when there is none.
CGraphicsDoc* RunDegeneracyPlot(const CSequence& seq, const std::u16string& title, CWnd* parent);
// Hydrophilicity (antigenic false) or Antigenicity Plot.
CGraphicsDoc* RunProteinPlot(const CSequence& seq, bool antigenic, const std::u16string& title, CWnd* parent);
// Format Sequence PDF: the dialog, the save dialog, the file, then the viewer.
// Returns whether a file was written.
bool RunFormatSequencePdf(const CSequence& seq, int geneticCode, const std::u16string& name, CWnd* parent);
