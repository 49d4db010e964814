// seqdump for chromatograms read into a trace sequence and its traces: ABIF and SCF.
#include <string>

#include "seqdata/AbiFile.h"
#include "seqdata/ScfFile.h"
#include "seqdata/TraceSequence.h"
#include "seqdata/Traces.h"
#include "tools/Dump.h"

namespace {
// Writes one record at index 0: calls, qualities, peaks and trims, then one channel line per trace
// channel, each sized by the traces' shared point count; a channel with no base letter is written
// as '?'.
void DumpTrace(const std::u16string& name, const CTraceSequence& seq, const CTraces& traces, DumpWriter& out) {
  out.Record(0, name);
  out.Residues(seq.GetResidueView());
  out.Qualities(&seq);
  const std::vector<int32_t> peaks = seq.GetPeakArray();
  // An empty sequence passes no peak array rather than an empty one.
  out.Peaks(seq.IsEmpty() ? nullptr : &peaks);
  out.Trims(seq.GetLeftTrim(), seq.GetRightTrim());
  for (int k = 0; k < traces.GetChannelCount(); ++k) {
    const CTraceChannel& ch = traces.GetChannel(k);
    out.Channel(ch.m_base ? ch.m_base : '?', ch.GetSamples(), static_cast<size_t>(traces.GetPointCount()));
  }
}

void DumpAbif(CInputFile& file, DumpWriter& out) {
  CAbiRead abi;
  CTraceSequence edited, unedited;
  CTraces traces;
  std::u16string name, comment;
  // The reader fills both the edited and the unedited calls; only the edited calls are dumped.
  abi.ReadFile(file, &name, &comment, &edited, &unedited, &traces);
  DumpTrace(name, edited, traces, out);
}

void DumpScf(CInputFile& file, DumpWriter& out) {
  CScfRead scf;
  scf.ReadFile(file);
  CTraceSequence seq;
  CTraces traces;
  seq.ReadScf(scf);
  std::string comments = scf.GetComments();
  // `comments` must outlive this call, because its `c_str()` pointer is passed.
  traces.ReadScfSamples(scf, comments.c_str());
  // SCF yields no name here, so the record's name is empty.
  DumpTrace(u"", seq, traces, out);
}

DumperRegistration g_abifDumper({kFileAbif}, DumpAbif);
DumperRegistration g_scfDumper({kFileScf}, DumpScf);
}  // namespace
