// seqdump output of ZTR chromatograms: the calls and the four channels.
#include "platform/core/Text.h"
#include "seqdata/TraceSequence.h"
#include "seqdata/Traces.h"
#include "seqdata/Ztr.h"
#include "tools/Dump.h"

namespace {

void DumpZtr(CInputFile& file, DumpWriter& out) {
  CZtrRead ztr;
  ztr.ReadFile(file);
  CTraces traces;
  traces.ReadZtrSamples(ztr);
  CTraceSequence seq;
  seq.ReadZtr(ztr);
  const char* name = ztr.FindText("NAME", "TRACE_NAME");
  out.Record(0, Utf8ToUtf16(name ? name : ""));
  out.Residues(seq.GetResidueView());
  const std::vector<uint8_t> qualities = seq.GetQualities();
  out.Qualities(seq.HasQuality() ? &qualities : nullptr);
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
