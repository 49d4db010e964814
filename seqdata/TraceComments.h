// The comment block of SCF files (and the text fields of other trace
// formats): lines of key=value, ended by LF. Readers of the fields the
// program understands and writers of the lines it writes itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "seqdata/TraceSequence.h"

class CFile;
class CRunDate;

// The value of the first line whose key (case ignored) is followed directly
// by '='; blanks and further '=' skipped. Null when there is none.
const char* FindCommentValue(const char* text, const char* key);
// RUND (start, and stop after a '-'), with the month correction of converted files.
void ReadRunDateComment(const char* text, CRunDate& start, CRunDate& stop);
// CLRG left,length as (left, right); both -1 when absent.
SamplePair ReadClearRangeComment(const char* text);
// COMM (with "\n" as line breaks) followed by CM00, CM01 ...
void ReadCommComments(const char* text, std::u16string& out);
// BCSW, else TPSW, else VER2.
std::u16string GetScfSoftwareVersion(const char* text);
// Writes every line whose key the program does not write itself; returns the bytes written.
int64_t CopyCommentsExceptEdit(const char* text, CFile& file);

int64_t WriteNameComment(CFile& file, std::u16string_view name);
int64_t WriteEditComment(CFile& file);
int64_t WriteClearRangeComment(CFile& file, int64_t left, int64_t right, int64_t length);
int64_t WriteRevCComment(CFile& file, bool reversed);
int64_t WriteCommComment(CFile& file, std::u16string_view text);

// Dialog control ids the trace information texts go to.
enum TraceInfoControl {
  kTraceInfoSoftware = 101,
  kTraceInfoInstrument = 110,
  kTraceInfoDyeSet = 111,
  kTraceInfoOther = 1004,
};

// The texts the information dialog of an SCF document takes from its comment
// block: software version, instrument, dye set and every line the dialog does
// not show elsewhere (each ended by CR LF). Empty where nothing is found.
struct CTraceInfoTexts {
  std::u16string m_software, m_machine, m_dyeSet, m_other;
};
CTraceInfoTexts GetTraceInfoFromComments(const char* text);
template <class Dialog>
void FillTraceInfoFromComments(const char* text, Dialog& dialog) {
  CTraceInfoTexts t = GetTraceInfoFromComments(text);
  if (!t.m_software.empty()) dialog.SetDlgItemText(kTraceInfoSoftware, t.m_software);
  if (!t.m_machine.empty()) dialog.SetDlgItemText(kTraceInfoInstrument, t.m_machine);
  if (!t.m_dyeSet.empty()) dialog.SetDlgItemText(kTraceInfoDyeSet, t.m_dyeSet);
  dialog.SetDlgItemText(kTraceInfoOther, t.m_other);
}
