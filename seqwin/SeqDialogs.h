// The dialogs of the sequence windows: Sequence Information, Set Genetic
// Code and FASTA Multiple Export, and the filler of genetic-code lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Dialog.h"

class CSeqDoc;
class CRunDate;
class QWidget;
class QPushButton;

// Template helpers: a control given its id, a push button with its text.
QWidget* SeqDlgControl(QWidget* w, UINT id);
QPushButton* SeqDlgButton(const char* text, UINT id);
// The row of OK (the default button) and Cancel at the right.
class QHBoxLayout;
QHBoxLayout* SeqDlgOkCancelRow();

// "Mar 5, 2019, 10:11:12" ("Mar 5, 2019" without a time); empty without a
// year or with a month outside Jan..Dec.
std::u16string FormatSeqInfoDate(const CRunDate& date);

// The values the Information dialog shows and takes back.
struct SeqInfoFields {
  std::u16string name, file, length, created, updated, description, comment;
};
SeqInfoFields GetSeqInfoFields(const CSeqDoc& doc);
// OK with changes: a new name (and window title when the document has no
// path), the comment, and the modified mark without an undo record.
void ApplySeqInfoFields(CSeqDoc& doc, const std::u16string& name, const std::u16string& comment);

// The Sequence Information dialog (template 159).
class CSeqInfoDlg : public CDialog {
 public:
  explicit CSeqInfoDlg(CSeqDoc* doc);
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnEditChange(UINT id);

  CSeqDoc* m_pDoc;
  bool m_bChanged = false;

 protected:
  DECLARE_MESSAGE_MAP()
};

// Set Genetic Code (template 156): the list of loaded codes.
class CGeneticCodeDlg : public CDialog {
 public:
  explicit CGeneticCodeDlg(int code);
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnDblClkList();

  int m_nCode;

 protected:
  DECLARE_MESSAGE_MAP()
};

// FASTA Multiple Export (template 1555): the open documents of one kind, in
// template order; afterwards m_docs holds null for each one not selected.
class CMultiExportDialog : public CDialog {
 public:
  explicit CMultiExportDialog(BOOL nucleotide);
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnSelectionOrNameChange();
  void OnBrowse();

  BOOL m_bNucleotide;
  std::vector<CSeqDoc*> m_docs;
  std::u16string m_strPath;

 protected:
  DECLARE_MESSAGE_MAP()
};

// The chromatogram File Information dialog (template 138; 142 with the SCF
// comment lines as Other Information) over its items (struct
// TraceInfoItems of seqwin/TraceDoc.h). OK takes the sample name and the
// comment back into the items.
struct TraceInfoItems;
class CTraceInfoDlg : public CDialog {
 public:
  CTraceInfoDlg(TraceInfoItems& items, bool otherInformation);
  BOOL OnInitDialog() override;
  void OnOK() override;

  TraceInfoItems& m_items;
};

// Runs the Information dialog on the document.
void RunSeqInfoDialog(CSeqDoc& doc);
// Runs Set Genetic Code; true with the chosen code on OK.
bool RunGeneticCodeDialog(int& code);
// Runs FASTA Multiple Export; true with the documents and the output path on OK.
bool RunMultiExportDialog(bool nucleotide, std::vector<CSeqDoc*>& docs, std::string& path);

// Runs the chromatogram File Information dialog; true on OK, with the
// sample and comment taken back into the items.
bool RunTraceInfoDialog(TraceInfoItems& items, bool otherInformation);

// Fills a list or combo box control with the names of the loaded genetic
// codes, in index order.
void FillGeneticCodeList(CWnd* dialog, int controlId);
