// seqdump for the sequence text formats, and the program's recogniser.
#include <string>

#include "seqdata/OrfSearch.h"
#include "platform/core/Text.h"
#include "seqdata/GeneticCode.h"
#include "seqdata/InputFile.h"
#include "seqdata/SeqInfo.h"
#include "seqdata/Sequence.h"
#include "seqdata/TextFile.h"
#include "tools/Dump.h"

namespace {

FileType Detect(CInputFile& file) { return file.DetectFileType(); }

void Sequence(DumpWriter& out, int64_t index, const std::u16string& name, const CSequence& seq) {
  out.Record(index, name);
  out.Residues(seq.GetResidueView());
  const auto* nuc = dynamic_cast<const CNucSequenceBase*>(&seq);
  out.Qualities(nuc);
  out.Peaks<int>(nullptr);
  out.Trims(nuc ? nuc->GetLeftTrim() : -1, nuc ? nuc->GetRightTrim() : -1);
  if (nuc && g_nDumpOrfMinLength >= 0) {
    // The ORF map's search with its default options and the standard code;
    // positions 1-based and inclusive, as the map labels them.
    COrfOptions options;
    options.m_nMinLength = g_nDumpOrfMinLength;
    options.m_nGeneticCode = 0;
    COrfResult result;
    SearchOrfs(*nuc, options, 0, result);
    for (const COrfHit& h : result.m_hits) {
      bool forward = h.m_nStart < h.m_nEnd;
      out.Line("orf", std::string(forward ? "+" : "-") + "\t" +
                          (forward ? std::to_string(h.m_nStart + 1) + " " + std::to_string(h.m_nEnd)
                                   : std::to_string(h.m_nStart) + " " + std::to_string(h.m_nEnd + 1)));
    }
  }
}

void DumpRecords(CInputFile& file, DumpWriter& out) {
  out.Offsets(file.m_RecordOffsets);
  bool protein = file.m_nFileType == kFileFastaProt;
  // A FASTA file of one record is read as the sequence documents read it: a
  // block of the text at a time, never the whole text beside the sequence.
  if (file.m_nFileType != kFileFastq && file.m_RecordOffsets.size() == 1 && file.m_RecordOffsets[0] == 0) {
    std::u16string name;
    CNucSequence nuc;
    CProtSequence prot;
    CSequence& seq = protein ? static_cast<CSequence&>(prot) : nuc;
    seq.ReadFirstFastaRecord(file, &name);
    Sequence(out, 0, name, seq);
    if (!protein) DumpSites(out, nuc);
    return;
  }
  CTextBuffer text = ReadTextFile(file);
  for (size_t i = 0; i < file.m_RecordOffsets.size(); ++i) {
    std::u16string name;
    CNucSequence nuc;
    CProtSequence prot;
    if (protein) {
      CTextLinePtr cursor(text.Get() + file.m_RecordOffsets[i]);
      cursor.GetRecordName(name);
      cursor.NextLine();
      prot.ReadFastaBody(cursor);
    } else if (!nuc.ReadTextRecord(text.Get(), file.m_RecordOffsets[i], file.m_nFileType, &name)) {
      file.ThrowInvalid();
    }
    Sequence(out, static_cast<int64_t>(i), name, protein ? static_cast<const CSequence&>(prot) : nuc);
    if (!protein) DumpSites(out, nuc);
  }
}

// One entry of a headed format, read as the sequence documents read it.
void DumpEntry(CInputFile& file, DumpWriter& out) {
  out.Offsets(file.m_RecordOffsets);
  FileType type = file.m_nFileType;
  bool protein = (type & 0x20) != 0;
  CNucSequence nuc;
  CProtSequence prot;
  CSequence& seq = protein ? static_cast<CSequence&>(prot) : nuc;
  std::u16string name;
  CSeqInfo info;
  ReadSequenceEntry(file, seq, info);
  name = info.m_strName.empty() ? GetFileTitleWithoutExt(file.GetFilePath()) : info.m_strName;
  Sequence(out, 0, name, seq);
  if (!info.m_strDescription.empty()) {
    std::string text = Utf16ToUtf8(info.m_strDescription);
    for (char& c : text)
      if (c == '\n') c = ' ';
    out.Line("description", text);
  }
  DumpSites(out, seq);
}

DetectorRegistration g_detector(&Detect);
DumperRegistration g_records({kFileFastaNuc, kFileFastaProt, kFileFastq}, &DumpRecords);
DumperRegistration g_entries({kFileEmbl, kFileGenBank, kFileGcgNuc, kFileLineNuc, kFileTitledText, kFileSwissProt,
                              kFileGenPept, kFileGcgProt, kFileLineProt},
                             &DumpEntry);

}  // namespace
