// seqdump output of project files: the settings, the vector list entries the
// project brought, the reference, the free reads and every contig with its
// reads. Gaps show as ".".
#include <string>

#include "assembly/model/ProjectModel.h"
#include "platform/core/Text.h"
#include "seqdata/VectorSeqs.h"
#include "tools/Dump.h"

namespace {

// An empty residue text prints as "-", and every space becomes ".": "AC G" prints as "AC.G".
std::string Shown(std::string_view residues) {
  if (residues.empty()) return "-";
  std::string s(residues);
  for (char& c : s)
    if (c == ' ') c = '.';
  return s;
}

// Joins the values with single spaces, so flags print as 0 or 1: {1, true, -3} gives "1 1 -3". An
// empty list gives "".
std::string Numbers(std::initializer_list<int64_t> values) {
  std::string text;
  for (int64_t v : values) {
    if (!text.empty()) text += ' ';
    text += std::to_string(v);
  }
  return text;
}

// Copies of the qualities and peaks are taken because the writer takes pointers. A non-null
// pointer still prints a line, "-" when empty, so every part has the same three lines.
void DumpPart(DumpWriter& out, const char* prefix, const CTraceSequence& s) {
  std::string p(prefix);
  out.Line(p, Shown(s.GetResidueView()));
  const std::vector<uint8_t> qualities = s.GetQualities();
  const std::vector<int32_t> peaks = s.GetPeakArray();
  out.Qualities(&qualities);
  out.Peaks(&peaks);
}

// Every read prints the same lines in a fixed order. The "traces" line gives the channel count,
// point count and four signal strengths, then the channel letters or "-"; one "channel" line
// follows for each channel.
void DumpMember(DumpWriter& out, const CContigMember& m) {
  out.Line("read", Utf16ToUtf8(m.m_name));
  out.Line("path", Utf16ToUtf8(m.m_path));
  DumpPart(out, "aligned", m.m_read);
  out.Trims(m.m_read.GetLeftTrim(), m.m_read.GetRightTrim());
  DumpPart(out, "leftclip", m.m_leftClip);
  DumpPart(out, "rightclip", m.m_rightClip);
  out.Line("member", Numbers({m.m_nOffset, m.m_nDisplayOrder, m.m_bReversed, m.m_bReference, m.m_read.m_bShortRead,
                              m.m_nVector5Id, m.m_nVector3Id}));
  const CTraces& t = m.m_traces;
  std::string letters;
  for (int c = 0; c < t.GetChannelCount(); ++c) letters += t.GetChannel(c).m_base;
  out.Line("traces", Numbers({t.GetChannelCount(), t.GetPointCount(), t.m_nSignalStrength[0], t.m_nSignalStrength[1],
                              t.m_nSignalStrength[2], t.m_nSignalStrength[3]}) +
                         " " + (letters.empty() ? "-" : letters));
  for (int c = 0; c < t.GetChannelCount(); ++c) {
    const CTraceChannel& ch = t.GetChannel(c);
    out.Channel(ch.m_base, ch.m_samples.data(), ch.m_samples.size());
  }
}

// Counts print before the lists they head ("free", "contigs", "members"), so a script knows how
// many blocks follow.
void DumpProject(CInputFile& file, DumpWriter& out) {
  CSeqProjectCore project;
  project.LoadFromInputFile(file);
  const CSeqProjectCore& p = project;
  out.Line("settings", Numbers({p.m_bTrimVector, p.m_bTrimFixed, p.m_nTrim5, p.m_nTrim3, p.m_bTrimByQuality,
                                p.m_nTrimWindow, p.m_nTrimQuality, p.m_nMinOverlap, p.m_nMatch, p.m_nMismatch,
                                p.m_nGapOpen, p.m_nGapExtension, p.m_nReferenceMargin, p.m_nContigNaming}));
  // The vector lines come from the global list after loading, not from the project object itself.
  for (int64_t i = 0; i < g_VectorSeqs.GetCount(); ++i) {
    const CVectorSeq& e = g_VectorSeqs.GetAt(i);
    out.Line("vector", Numbers({e.m_nId, e.m_bEnabled, e.m_bAdapter, e.m_nLocation}) + " " +
                           Shown(e.m_bases.GetResidueView()) + " " + Utf16ToUtf8(e.m_description));
  }
  if (p.m_pReference) {
    out.Line("reference", std::to_string(p.m_nReferenceTime));
    DumpMember(out, *p.m_pReference);
  }
  int64_t freeReads = 0;
  // A first pass counts the free reads for the "free" line, adding each bool as 0 or 1. A second
  // pass then prints them.
  for (const CContigMember* m = p.m_pFirstMember; m; m = m->m_pNextInProject) freeReads += m->IsFree();
  out.Line("free", std::to_string(freeReads));
  for (const CContigMember* m = p.m_pFirstMember; m; m = m->m_pNextInProject)
    if (m->IsFree()) DumpMember(out, *m);
  out.Line("contigs", std::to_string(p.m_contigs.size()));
  for (const CContig& c : p.m_contigs) {
    std::u16string name;
    // The contig line prints the stored name, and the "name" line prints the one built under the
    // project's naming setting.
    c.GetName(name, p.m_nContigNaming);
    out.Line("contig", Numbers({c.m_nNumber, c.m_nOrigin, c.m_nReservedFlag}) + " " + Utf16ToUtf8(c.m_name));
    out.Line("name", Utf16ToUtf8(name));
    out.Line("consensus", Shown(c.m_consensus.GetResidueView()));
    const std::vector<uint8_t> qualities = c.m_consensus.GetQualities();
    out.Qualities(&qualities);
    std::string states;
    // One character per consensus state, '0' plus its value.
    for (uint8_t s : c.m_consensus.GetStates()) states += char('0' + s);
    out.Line("states", states.empty() ? "-" : states);
    int64_t n = 0;
    for (const CContigMember* m = c.m_pFirstMember; m; m = m->m_pNext) ++n;
    out.Line("members", std::to_string(n));
    for (const CContigMember* m = c.m_pFirstMember; m; m = m->m_pNext) DumpMember(out, *m);
  }
}

// Registered at static initialisation, so seqdump hands project files to DumpProject.
const DumperRegistration kRegistration({kFileProject}, DumpProject);

}  // namespace
