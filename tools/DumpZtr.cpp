// seqdump output of ZTR chromatograms: the calls and the four channels.
#include "platform/core/Text.h"
#include "seqdata/TraceSequence.h"
#include "seqdata/Traces.h"
#include "seqdata/Ztr.h"
#include "tools/Dump.h"

namespace {

void DumpZtr(CInputFile& file, DumpWriter& out) {
  // Held as a chromatogram holds them: the chunks, which go first, last.
  CTraceSequence seq;
  CTraces traces;
  CZtrRead ztr;
  ztr.ReadFile(file);
  traces.ReadZtrSamples(ztr);
  seq.ReadZtr(ztr);
  const char* name = ztr.FindText("NAME", "TRACE_NAME");
  out.Record(0, Utf8ToUtf16(name ? name : ""));
  out.Residues(seq.GetResidueView());
  out.Qualities(&seq);
  const std::vector<int32_t> peaks = seq.GetPeakArray();
  out.Peaks(&peaks);
  out.Trims(seq.GetLeftTrim(), seq.GetRightTrim());
  for (int i = 0; i < traces.GetChannelCount(); ++i) {
    const CTraceChannel& ch = traces.GetChannel(i);
    out.Channel(ch.m_base, ch.GetSamples(), static_cast<size_t>(traces.GetPointCount()));
  }
}

const DumperRegistration kRegistration({kFileZtr}, DumpZtr);

}  // namespace
