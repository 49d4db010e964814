// One read of an automated sequencer as the chromatogram documents hold it:
// the edited calls, the four traces and the run's metadata, loaded from an
// ABIF, SCF or ZTR file, and written back as SCF 3.10 or as a new ABIF file.
// The documents of the chromatogram windows own one and add the window side.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "appcore/RunDate.h"
#include "seqdata/AbiFile.h"
#include "seqdata/TraceSequence.h"
#include "seqdata/Traces.h"
#include "seqdata/Ztr.h"

class CFile;
class CInputFile;

// Where the read came from; each source adds its own lines to a saved SCF
// file and its own texts to the information dialog.
enum class ChromatogramSource { kPlain, kAbif, kScf, kZtr };

// The STRT, STOP and RUND lines of a saved SCF file.
std::string FormatRunDateComments(const CRunDate& start, const CRunDate& end);

class CChromatogram {
 public:
  // Each load replaces what an earlier one left; reader errors are thrown as
  // the readers' file exceptions. The name is the one the file gives (empty
  // when it gives none or names are ignored): the document supplies the
  // file title.
  void LoadAbif(CInputFile& file);
  void LoadScf(CInputFile& file);
  void LoadZtr(CInputFile& file);

  // Reverse complement of calls and traces (and the instrument's calls).
  void ReverseComplement();

  ChromatogramSource GetSource() const { return m_source; }
  int GetScfCodeSet() const;
  // Instrument, dye set and base-caller software as the source names them
  // (empty when it does not).
  std::string GetMachineName() const;
  std::string GetDyeSet() const;
  std::string GetSoftwareVersion() const;
  const CTraceSequence* GetOriginalSequence() const {
    return m_source == ChromatogramSource::kAbif ? &m_original : nullptr;
  }
  bool HasOriginalSequence() const { return m_source == ChromatogramSource::kAbif && !m_original.IsEmpty(); }
  // The run record the document's creation date comes from: the end when it
  // has a year, else the start.
  const CRunDate& GetCreationRunDate() const { return m_runEnd.HasDate() ? m_runEnd : m_runStart; }

  // SCF 3.10 through a temporary file; modified adds today's EDIT line.
  // dataFileName names the source file in the DATN line of ABIF and ZTR reads.
  void WriteScfFile(const std::string& path, bool modified, const std::u16string& dataFileName) const;
  // The comment lines: the source's own, then the common ones. Returns the bytes written.
  int64_t WriteScfComments(CFile& file, bool modified, const std::u16string& dataFileName) const;
  int64_t WriteCommentLine(CFile& file) const;
  // A new ABIF file of the read (never a copy of a source file).
  void WriteAbifFile(const std::string& path) const;

  CTraceSequence m_sequence;
  CTraces m_traces;
  std::u16string m_name;
  std::u16string m_comment;
  bool m_bReversed = false;
  int32_t m_nLane = -1;
  int32_t m_nPrimer = -1;
  float m_fSpacing = 0;
  CRunDate m_runStart;
  CRunDate m_runEnd;

  // ABIF: the instrument's own calls (PBAS 2), the file image and its info entries.
  CTraceSequence m_original;
  mutable CAbiRead m_abi;
  CAbiInfoEntries m_abiInfo;
  // SCF: the header's code set and the comment block as read.
  int32_t m_nCodeSet = 2;
  std::string m_scfComments;
  // ZTR: the chunks, kept for the TEXT fields.
  CZtrRead m_ztr;

 private:
  std::string ScfSourceLines(const std::u16string& dataFileName) const;
  std::string ScfCommentValue(const char* key) const;

  ChromatogramSource m_source = ChromatogramSource::kPlain;
};
