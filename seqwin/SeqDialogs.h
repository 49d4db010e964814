// The dialogs of the sequence windows: Sequence Information, Set Genetic
// Code and FASTA Multiple Export, and the filler of genetic-code lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CSeqDoc;
class CRunDate;
class QComboBox;
class QListWidget;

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

// Runs the Information dialog on the document.
void RunSeqInfoDialog(CSeqDoc& doc);
// Runs Set Genetic Code; true with the chosen code on OK.
bool RunGeneticCodeDialog(int& code);
// Runs FASTA Multiple Export over the open documents of one kind: on OK docs
// holds every listed document (null for those not selected) and path the
// output file.
bool RunMultiExportDialog(bool nucleotide, std::vector<CSeqDoc*>& docs, std::string& path);

// The chromatogram File Information dialog over its items (struct
// TraceInfoItems of seqwin/TraceDoc.h); with otherInformation the SCF
// comment lines are shown too. True on OK, with sample and comment taken back.
struct TraceInfoItems;
bool RunTraceInfoDialog(TraceInfoItems& items, bool otherInformation);

// Adds the names of the loaded genetic codes, in index order.
void FillGeneticCodeList(QComboBox* box);
void FillGeneticCodeList(QListWidget* list);

// Tests answer the dialogs instead of a user: each hook gets what the
// dialog would show and returns whether OK was chosen.
struct SeqDialogHooks {
  bool (*info)(SeqInfoFields& fields) = nullptr;
  bool (*geneticCode)(int& code) = nullptr;
  bool (*multiExport)(std::vector<std::u16string>& titles, std::vector<bool>& selected, std::string& path) = nullptr;
};
extern SeqDialogHooks g_SeqDialogHooks;
