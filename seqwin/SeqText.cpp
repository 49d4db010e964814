/*
 * Builds the text forms of a residue range: plain residues, FASTA body lines and a FASTQ record.
 * Each function first clamps the range to the sequence and drops gap characters. FastaBodyText
 * takes its residues from PlainResidueText and only adds the 60-residue line breaks. Record names
 * go through FormatRecordName into a fixed buffer.
 */
#include "seqwin/SeqText.h"

#include <algorithm>

#include "seqdata/SeqInfo.h"
#include "seqdata/Sequence.h"

namespace {
// The name as it stands in a header line: it must fit one 256-byte line
// beside the marker and the line end.
std::string RecordName(std::u16string_view name) {
  char label[253];
  char* end = FormatRecordName(label, sizeof label, name);
  return std::string(label, size_t(end - label));
}

// from is clamped first so that to can then be held within [from, length]. For example, with
// length 100, the range -5..40 becomes 0..40, and 120..10 becomes 100..100, which is empty.
void ClampRange(const CSequence& seq, int64_t& from, int64_t& to) {
  from = std::clamp<int64_t>(from, 0, seq.GetLength());
  to = std::clamp<int64_t>(to, from, seq.GetLength());
}
}  // namespace

std::string FastaHeaderLine(std::u16string_view name) { return ">" + RecordName(name) + "\n"; }

std::string PlainResidueText(const CSequence& seq, int64_t from, int64_t to) {
  ClampRange(seq, from, to);
  std::string out;
  // This is an upper bound, since gaps are skipped and the result may come out shorter.
  out.reserve(size_t(to - from));
  std::string_view r = seq.GetResidueView();
  for (int64_t i = from; i < to; ++i)
    if (r[size_t(i)] != ' ') out += r[size_t(i)];
  return out;
}

std::string FastaBodyText(const CSequence& seq, int64_t from, int64_t to, bool eachLineEnded) {
  std::string bases = PlainResidueText(seq, from, to);
  std::string out;
  out.reserve(bases.size() + bases.size() / 60 + 1);
  for (size_t i = 0; i < bases.size(); i += 60) {
    size_t n = std::min<size_t>(60, bases.size() - i);
    out.append(bases, i, n);
    // With eachLineEnded false, 130 residues get line ends after residues 60 and 120 but not after
    // the last 10. A body of exactly 120 ends with a line end either way.
    if (eachLineEnded || n == 60) out += '\n';
  }
  return out;
}

std::string FastqRecordText(const CNucSequenceBase& seq, std::u16string_view name, int64_t from, int64_t to) {
  // This is the same clamping as ClampRange, so an inverted or out-of-range request gives a record
  // with empty base and quality lines.
  from = std::clamp<int64_t>(from, 0, seq.GetLength());
  to = std::clamp<int64_t>(to, from, seq.GetLength());
  std::string label = RecordName(name);
  std::string bases, quals;
  for (int64_t i = from; i < to; ++i) {
    char c = seq.GetResidue(i);
    // A gap is skipped before its quality is read, so the base and quality lines always have the
    // same length.
    if (c == ' ') continue;
    bases += c;
    const uint8_t* q = seq.GetQualityData(i);
    // A position without quality data scores 0 and is written as '!'. Scores are offset by 33, so
    // 30 becomes '?', and every score of 93 or more becomes '~'.
    int v = q ? *q : 0;
    quals += v >= 93 ? '~' : char(v + 33);
  }
  return "@" + label + "\n" + bases + "\n+" + label + "\n" + quals + "\n";
}
