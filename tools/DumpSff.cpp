// seqdump output of SFF files: every read with its qualities and clips.
#include "seqdata/Sequence.h"
#include "seqdata/Sff.h"
#include "tools/Dump.h"

namespace {

void DumpSff(CInputFile& file, DumpWriter& out) {
  SffHeader header(file);
  // Recognition lists the reads; a type given on the command line skips it.
  if (file.m_RecordOffsets.empty()) header.ListReads(file, file.m_RecordOffsets);
  out.Offsets(file.m_RecordOffsets);
  int64_t index = 0;
  for (int64_t offset : file.m_RecordOffsets) {
    SffReadHeader read(file, offset);
    CNucSequence seq;
    seq.ReadSffRead(file, header, read, offset);
    out.Record(index++, read.m_Name);
    out.Residues(seq.GetResidueView());
    out.Qualities(&seq);
    out.Peaks<int>(nullptr);
    out.Trims(seq.GetLeftTrim(), seq.GetRightTrim());
  }
}

const DumperRegistration kRegistration({kFileSff}, DumpSff);

}  // namespace
