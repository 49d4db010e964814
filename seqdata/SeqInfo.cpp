/*
 * Reads the headers and residues of sequence text files and the base calls of chromatograms. The
 * EMBL ID parser and the GenBank LOCUS parser each split one line into a record. The CSeqInfo
 * header walkers call them while moving a line cursor through the whole header, and fill the name,
 * comment, description and dates. They return the cursor that the sequence readers start from.
 * CInputFile::ImportSequence switches on the file type to these parsers or to the SCF, ABIF and
 * ZTR readers, which fill the calls through ReadTraceCalls, and then picks a name.
 * ReadSequenceEntry sends headed text files through the walkers in the same way.
 */
#include "seqdata/SeqInfo.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/core/File.h"
#include "platform/core/Text.h"
#include "seqdata/AbiFile.h"
#include "seqdata/InputFile.h"
#include "seqdata/Residues.h"
#include "seqdata/ScfFile.h"
#include "seqdata/Sequence.h"
#include "seqdata/TraceComments.h"
#include "seqdata/TraceSequence.h"
#include "seqdata/Traces.h"
#include "seqdata/Ztr.h"
#include "appcore/ActivityMask.h"
#include "appcore/FileExceptions.h"


namespace {

// Compares characters through UpperCase, so only strings of equal length can match; every keyword
// and unit test below uses it.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperCase(a[i]) != UpperCase(b[i])) return false;
  return true;
}

// True when tail is the last part of a, in any case: "mRNA" ends with "RNA". An empty tail always
// matches.
bool EndsWithNoCase(std::string_view a, std::string_view tail) {
  return a.size() >= tail.size() && EqualNoCase(a.substr(a.size() - tail.size()), tail);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Runs of spaces and tabs separate words and no empty word is produced, so "  ds-DNA   PLN " gives
// two words.
std::vector<std::string_view> SplitWords(std::string_view text) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// Also drops trailing periods, which turns the EMBL length field "1859 BP." into "1859 BP".
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '.')) s.remove_suffix(1);
  return s;
}

// The value of an RSF line: the text after its first word and the blanks.
std::u16string RsfValue(const char* line) {
  const char* p = line;
  while (*p && *p != '\n' && *p != ' ' && *p != ';' && *p != '\r') ++p;
  while (*p == ' ' || *p == ';' || *p == ':') ++p;
  const char* end = p;
  while (*end && *end != '\n' && *end != '\r') ++end;
  while (end > p && end[-1] == ' ') --end;
  return Utf8ToUtf16(std::string_view(p, static_cast<size_t>(end - p)));
}

// Used on a GCG divider line, whose first word is the name. Leading blanks are skipped and the
// word stops at a blank or line end.
std::u16string FirstWord(const char* line) {
  const char* p = line;
  while (*p == ' ') ++p;
  const char* end = p;
  while (*end && *end != ' ' && *end != '\n' && *end != '\r') ++end;
  return Utf8ToUtf16(std::string_view(p, static_cast<size_t>(end - p)));
}

}  // namespace

void ParseEmblIdLine(CEmblIdLine& record, const char* line) {
  // Reset first so that fields missing from this line keep no values from an earlier parse.
  record = CEmblIdLine();
  const char* p = line;
  // Skips the five columns of the "ID" tag and its padding, and stops early on a short line.
  for (int i = 0; i < 5 && *p && *p != '\n' && *p != '\r'; ++i) ++p;
  while (*p == ' ') ++p;
  char text[256];
  CopyTextLine(text, p);
  std::vector<std::string_view> fields;
  std::string_view rest(text);
  // Fields are the ';'-separated parts, trimmed. The post-2006 example in the header gives
  // "X56734", "SV 1", "linear", "mRNA", "STD", "PLN" and "1859 BP".
  for (size_t semi; (semi = rest.find(';')) != std::string_view::npos; rest.remove_prefix(semi + 1))
    fields.push_back(Trim(rest.substr(0, semi)));
  // A last piece with no ';' after it counts only when it holds more than blanks and periods.
  if (!Trim(rest).empty()) fields.push_back(Trim(rest));
  if (fields.empty()) return;

  // The first field's words are the name and, in the UniProt and older layouts, the data class
  // ("Reviewed" in the UniProt example).
  std::vector<std::string_view> head = SplitWords(fields[0]);
  if (head.empty()) return;
  record.m_strName = head[0];
  if (head.size() > 1) record.m_strDataClass = head[1];
  // The modern layout is recognised by a second field that starts with "SV" and has more text
  // after it. In that layout the data class moves to the fifth field, "STD" in the example.
  bool modern = fields.size() > 1 && fields[1].size() > 2 && EqualNoCase(fields[1].substr(0, 2), "SV");
  if (modern && fields.size() > 4) record.m_strDataClass = fields[4];

  for (size_t i = 1; i < fields.size(); ++i) {
    std::vector<std::string_view> words = SplitWords(fields[i]);
    if (words.empty()) continue;
    for (std::string_view w : words)
      if (EqualNoCase(w, "circular")) record.m_bCircular = true;
    std::string_view last = words.back();
    if (EqualNoCase(last, "PRT")) record.m_bProtein = true;
    // Only the first field whose last word ends in RNA or DNA sets the molecule. In the example
    // "mRNA" gives 2, and later fields cannot change it.
    if (record.m_nMolecule == 0) {
      if (EndsWithNoCase(last, "RNA"))
        record.m_nMolecule = 2;
      else if (EndsWithNoCase(last, "DNA"))
        record.m_nMolecule = 1;
    }
    // The length comes only from the last field, and only when it starts with a digit. "1859 BP"
    // gives 1859; "104 AA" gives 104 and marks the entry as a protein.
    if (words.size() >= 2 && IsDigit(words[0][0]) && i + 1 == fields.size()) {
      record.m_nLength = std::atoi(std::string(words[0]).c_str());
      if (EqualNoCase(Trim(words[1]), "AA")) record.m_bProtein = true;
    }
  }
  // The division is the sixth field in the modern layout and the third otherwise. It must not
  // start with a digit and must have a field after it, so the final length field is never taken.
  // "PLN" qualifies; the two-field UniProt line gets no division.
  size_t divisionField = modern ? 5 : 2;
  if (fields.size() > divisionField && !fields[divisionField].empty() && !IsDigit(fields[divisionField][0]) &&
      divisionField + 1 < fields.size())
    record.m_strDivision = fields[divisionField];
}

void ParseGenBankLocusLine(CGbLocusLine& record, const char* line) {
  // Reset first so that words missing from this line keep no values from an earlier parse.
  record = CGbLocusLine();
  char text[256];
  CopyTextLine(text, line);
  // Words by position: 0 is "LOCUS", 1 the name, 2 the length, 3 the unit ("bp" or "aa"). The
  // words from 4 on may be the molecule, topology, division and date.
  std::vector<std::string_view> words = SplitWords(text);
  if (words.size() > 1) record.m_strName = words[1];
  if (words.size() > 2) record.m_nLength = std::atoi(std::string(words[2]).c_str());
  if (words.size() > 3 && EqualNoCase(words[3], "aa")) record.m_bProtein = true;
  // Only word 4 can be the molecule. After it, "circular" sets the flag and "linear" is accepted
  // and ignored. A word starting with a digit is read as the date, and the first other word
  // becomes the division.
  for (size_t i = 4; i < words.size(); ++i) {
    std::string_view w = words[i];
    if (EqualNoCase(w, "circular")) {
      record.m_bCircular = true;
    } else if (EqualNoCase(w, "linear")) {
    } else if (i == 4 && (EndsWithNoCase(w, "NA") || EndsWithNoCase(w, "PRT") ||
                          (w.size() > 3 && w[2] == '-'))) {
      // For "ds-DNA" the prefix "ds" gives strandedness 2, and the part after '-' is "DNA", so the
      // molecule is 1. A bare "mRNA" keeps strandedness 0 and gives molecule 2.
      std::string_view mol = w;
      if (w.size() >= 2) {
        std::string_view s = w.substr(0, 2);
        record.m_nStrandedness = s == "ss" ? 1 : s == "ds" ? 2 : s == "ms" ? 3 : 0;
      }
      if (w.size() > 3 && w[2] == '-') mol = w.substr(3);
      // RNA is tested before NA because every RNA word also ends in NA.
      if (EndsWithNoCase(mol, "PRT"))
        record.m_bProtein = true;
      else if (EndsWithNoCase(mol, "RNA"))
        record.m_nMolecule = 2;
      else if (EndsWithNoCase(mol, "NA"))
        record.m_nMolecule = 1;
    } else if (IsDigit(w[0])) {
      record.m_Date.ParseDayMonthYear(std::string(w).c_str());
    } else if (record.m_strDivision.empty()) {
      record.m_strDivision = w;
    }
  }
}

// Gives GenPept when the unit is "aa" or the molecule word ends in PRT. Any other line, including
// one with too few words, gives GenBank.
int32_t ClassifyLocusLine(const char* line) {
  CGbLocusLine locus;
  ParseGenBankLocusLine(locus, line);
  return locus.m_bProtein ? kFileGenPept : kFileGenBank;
}

CEmblLinePtr CSeqInfo::ParseEmblHeader(const char* text, CNucSequenceBase* seq) {
  // The result stays on the text's first line unless an SQ line is met.
  CEmblLinePtr result(text);
  CEmblLine line(text);
  std::string dates;
  while (!line.IsAtEnd()) {
    if (line.HasTag("ID")) {
      CEmblIdLine id;
      ParseEmblIdLine(id, line.GetLine());
      // When file names are ignored the header's name is dropped, but its circular flag and
      // molecule type still apply.
      if (!g_bIgnoreSeqNames) m_strName = Utf8ToUtf16(id.m_strName);
      if (seq) {
        seq->m_bCircular = id.m_bCircular;
        seq->m_nMoleculeType = static_cast<uint32_t>(id.m_nMolecule);
      }
    } else if (line.HasTag("CC")) {
      // The field branches skip the NextLine below, so the cursor stays where CollectField left
      // it. A later CC block replaces an earlier one, while DT blocks are joined.
      m_strComment = Utf8ToUtf16(line.CollectField("CC"));
      continue;
    } else if (line.HasTag("DT")) {
      dates += line.CollectField("DT");
      continue;
    } else if (line.HasTag("DE")) {
      m_strDescription = Utf8ToUtf16(line.CollectField("DE"));
      continue;
    } else if (line.HasTag("SQ")) {
      result = CEmblLinePtr(line.GetLine());
    } else if (line.LineStartsWith("//")) {
      break;
    }
    line.NextLine();
  }
  // The first DT date is the creation date. When the text after it starts with a digit, a second
  // date is read as the last modification.
  if (!dates.empty()) {
    const char* next = m_Dates[0].ParseDayMonthYear(dates.c_str());
    if (next && *next && IsDigit(*next)) m_Dates[1].ParseDayMonthYear(next);
  }
  // Values keep their line ends; a trailing one is not part of the text.
  for (std::u16string* s : {&m_strComment, &m_strDescription})
    while (!s->empty() && s->back() == u'\n') s->pop_back();
  return result;
}

CGbLinePtr CSeqInfo::ParseGenBankHeader(const char* text, CNucSequenceBase* seq) {
  // Walks the header the same way as the EMBL walker, keyed by GenBank keywords.
  CGbLinePtr result(text);
  CGbLine line(text);
  while (!line.IsAtEnd()) {
    if (line.HasKeyword("LOCUS")) {
      CGbLocusLine locus;
      ParseGenBankLocusLine(locus, line.GetLine());
      if (!g_bIgnoreSeqNames) m_strName = Utf8ToUtf16(locus.m_strName);
      m_nStrandedness = locus.m_nStrandedness;
      // The LOCUS date goes into the last-modified slot.
      m_Dates[1] = locus.m_Date;
      if (seq) {
        seq->m_bCircular = locus.m_bCircular;
        seq->m_nMoleculeType = static_cast<uint32_t>(locus.m_nMolecule);
      }
    } else if (line.HasKeyword("DEFINITION")) {
      m_strDescription = Utf8ToUtf16(line.CollectField());
      continue;
    } else if (line.HasKeyword("COMMENT")) {
      m_strComment = Utf8ToUtf16(line.CollectField());
      continue;
    } else if (line.IsSequenceHeader()) {
      // The line that IsSequenceHeader accepts becomes the result, and the walk goes on to "//".
      result = CGbLinePtr(line.GetLine());
    } else if (line.LineStartsWith("//")) {
      break;
    }
    line.NextLine();
  }
  for (std::u16string* s : {&m_strComment, &m_strDescription})
    while (!s->empty() && s->back() == u'\n') s->pop_back();
  return result;
}

CRsfLinePtr CSeqInfo::ParseRsfHeader(const char* text, CNucSequenceBase* seq) {
  CRsfLinePtr result(text);
  CRsfLinePtr line(text);
  std::u16string shortName;
  // The header ends at a line starting with '}' or at the end of the text. Lines that start with a
  // blank are skipped.
  for (; !line.IsAtEnd() && *line.GetLine() != '}'; line.NextLine()) {
    const char* p = line.GetLine();
    if (IsGcgDividerLine(p)) {
      // A GCG single-sequence file: the divider line starts with the name.
      if (shortName.empty()) shortName = FirstWord(p);
      result = line;
      break;
    }
    if (*p == ' ') continue;
    // name only sets a fallback; longname, when names are used, takes its place (see below).
    if (FirstWordIs(p, "name")) {
      shortName = RsfValue(p);
    } else if (FirstWordIs(p, "type")) {
      // Only an RNA type changes the sequence; any other type leaves its molecule type as it was.
      if (seq && EqualNoCase(Utf16ToUtf8(RsfValue(p)), "RNA")) seq->m_nMoleculeType = 2;
    } else if (FirstWordIs(p, "longname")) {
      if (!g_bIgnoreSeqNames) m_strName = RsfValue(p);
    } else if (FirstWordIs(p, "creation-date")) {
      m_Dates[0].ParseNumbers(p);
    } else if (FirstWordIs(p, "descrip")) {
      m_strDescription = RsfValue(p);
    } else if (FirstWordIs(p, "sequence")) {
      result = line;
      break;
    }
  }
  // The short name fills in only when no longname has set the name.
  if (m_strName.empty() && !g_bIgnoreSeqNames) m_strName = shortName;
  return result;
}

char* FormatRecordName(char* buffer, size_t capacity, std::u16string_view name) {
  // With no room even for the terminator, nothing is written and buffer itself is returned.
  if (capacity == 0) return buffer;
  std::string_view text;
  std::string utf8 = Utf16ToUtf8(name);
  text = CutUtf8(utf8, capacity - 1);
  char* out = buffer;
  // Each byte up to the blank, and DEL, becomes '_'. Bytes of multi-byte UTF-8 characters are
  // above 0x7F and pass unchanged, so "my read 1" becomes "my_read_1".
  for (char c : text) *out++ = (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) ? '_' : c;
  *out = '\0';
  return out;
}

void WriteFastaHeader(CFile& file, std::u16string_view name) {
  // '>' and the line end must fit beside the name in one 256-byte line.
  char label[253];
  char* end = FormatRecordName(label, sizeof label, name);
  std::string line = ">" + std::string(label, static_cast<size_t>(end - label)) + "\n";
  file.Write(line.data(), line.size());
}

std::u16string GetFileTitleWithoutExt(const std::string& path) {
  // Only '/' separates folders. The extension is cut at the last dot unless that dot starts the
  // title: "dir/a.b.fa" gives "a.b", and ".seq" stays whole.
  size_t slash = path.find_last_of('/');
  std::string title = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = title.find_last_of('.');
  if (dot != std::string::npos && dot > 0) title.erase(dot);
  return Utf8ToUtf16(title);
}

std::u16string GetScfSampleName(const char* comments) {
  auto lineEnd = [](const char* p) { return *p == '\0' || *p == '\n' || *p == '\r'; };
  const char* value = FindCommentValue(comments, "NAME");
  // An empty NAME value counts as missing; SMPL's value is then used as it is, even when it is
  // empty too.
  if (!value || lineEnd(value)) value = FindCommentValue(comments, "SMPL");
  if (!value) return {};
  const char* end = value;
  while (!lineEnd(end)) ++end;
  std::u16string name = Utf8ToUtf16(std::string_view(value, static_cast<size_t>(end - value)));
  if (name.size() > kMaxScfSampleName) name.resize(kMaxScfSampleName);
  return name;
}

namespace {

// Reads the calls of a chromatogram into a trace sequence: seq itself when it
// is one, else a scratch one whose bases, qualities and trims are copied over.
template <typename Read>
void ReadTraceCalls(CInputFile& file, CSequence& seq, Read read) {
  // A trace sequence receives the calls directly.
  if (auto* trace = dynamic_cast<CTraceSequence*>(&seq)) {
    read(*trace);
    return;
  }
  auto* nuc = dynamic_cast<CNucSequenceBase*>(&seq);
  // Only a nucleotide sequence can hold calls; any other kind makes the file invalid.
  if (!nuc) file.ThrowInvalid();
  CTraceSequence calls;
  // The copy below goes through the nucleotide assignment, so residues, qualities, trims and flags
  // come over, and whatever else calls holds is left behind.
  read(calls);
  *nuc = static_cast<const CNucSequenceBase&>(calls);
}

}  // namespace

void CInputFile::ImportSequence(CSequence& seq, std::u16string& name, CTraces* traces, bool& reversed) {
  // name is cleared first, and found collects the file's own name. reversed is written only for
  // the three chromatogram types.
  name.clear();
  std::u16string found;
  switch (m_nFileType) {
    case kFileEmbl: {
      CTextBuffer text = ReadTextFile(*this);
      CEmblIdLine id;
      // The name is read as if the text opened with the ID line. The residue cursor starts from
      // that same first line.
      ParseEmblIdLine(id, text.Get());
      found = Utf8ToUtf16(id.m_strName);
      CEmblLinePtr cursor(text.Get());
      seq.ReadEmblSequence(cursor);
      break;
    }
    case kFileGenBank: {
      CTextBuffer text = ReadTextFile(*this);
      CGbLocusLine locus;
      ParseGenBankLocusLine(locus, text.Get());
      found = Utf8ToUtf16(locus.m_strName);
      CGbLinePtr cursor(text.Get());
      seq.ReadGbSequence(cursor);
      break;
    }
    case kFileFastaNuc:
      seq.ReadFirstFastaRecord(*this, &found);
      break;
    case kFileGcgNuc: {
      CTextBuffer text = ReadTextFile(*this);
      CSeqInfo info;
      CRsfLinePtr cursor = info.ParseRsfHeader(text.Get(), nullptr);
      found = info.m_strName;
      seq.ReadRsfSequence(cursor);
      break;
    }
    case kFileLineNuc: {
      CTextBuffer text = ReadTextFile(*this);
      seq.AssignResidues(text.Get(), text.Length());
      break;
    }
    case kFileTitledText: {
      CTextBuffer text = ReadTextFile(*this);
      CTextLinePtr cursor(text.Get());
      // Titled text: the first line is skipped and the second, without leading blanks, is the
      // title. The residues are everything after the first line that starts with '^', and
      // AssignResidues drops what is not a residue.
      cursor.NextLine();
      const char* p = cursor.GetLine();
      while (*p == ' ') ++p;
      const char* end = cursor.GetLineEnd();
      if (!cursor.IsAtEnd()) found = Utf8ToUtf16(std::string_view(p, static_cast<size_t>(end - p)));
      while (!cursor.IsAtEnd() && *cursor.GetLine() != '^') cursor.NextLine();
      cursor.NextLine();
      const char* start = cursor.GetLine();
      seq.AssignResidues(start, text.Length() - static_cast<size_t>(start - text.Get()));
      break;
    }
    case kFileFastq: {
      auto* nuc = dynamic_cast<CNucSequenceBase*>(&seq);
      // FASTQ is imported only from single-record files, and only into nucleotide sequences.
      if (!nuc || m_RecordOffsets.size() > 1) ThrowInvalid();
      CTextBuffer text = ReadTextFile(*this);
      if (!nuc->ReadTextRecord(text.Get(), 0, kFileFastq, &found)) ThrowInvalid();
      break;
    }
    case kFileScf: {
      CActivityScope activity(ActivityBitMask(kActReadScf));
      CScfRead scf;
      scf.ReadFile(*this);
      // The comment block is fetched once and serves the traces, the sample name and the RevC
      // flag.
      std::string comments = scf.GetComments();
      ReadTraceCalls(*this, seq, [&](CTraceSequence& calls) { calls.ReadScf(scf); });
      if (traces) traces->ReadScfSamples(scf, comments.c_str());
      found = GetScfSampleName(comments.c_str());
      const char* revc = FindCommentValue(comments.c_str(), "RevC");
      // RevC counts only when its value starts with a digit and is positive: "1" reverses, while
      // "0" or a missing key does not.
      reversed = revc && IsDigit(*revc) && std::atoi(revc) > 0;
      break;
    }
    case kFileAbif: {
      CAbiRead abi;
      ReadTraceCalls(*this, seq, [&](CTraceSequence& calls) { abi.ImportSequence(*this, &calls, &found, traces); });
      // A missing RevC entry gives a negative index and so no reversal.
      int revc = abi.FindEntry("RevC", 1);
      reversed = revc >= 0 && abi.GetInt(revc) != 0;
      break;
    }
    case kFileZtr: {
      CZtrRead ztr;
      ztr.ReadFile(*this);
      // Samples are read before the calls so that ClampPeaks can keep peak positions within the
      // trace's point count.
      if (traces) traces->ReadZtrSamples(ztr);
      ReadTraceCalls(*this, seq, [&](CTraceSequence& calls) {
        calls.ReadZtr(ztr);
        if (traces) calls.ClampPeaks(traces->GetPointCount());
      });
      if (const char* text = ztr.FindText("NAME", "TRACE_NAME")) found = Utf8ToUtf16(text);
      // The chromatogram document orients a ZTR trace by its TEXT fields; a
      // read imported from one is oriented the same way.
      reversed = ztr.IsReversed();
      break;
    }
    default:
      ThrowInvalid();
  }
  // When names are ignored, or the file gives none, the document is named after the file title.
  if (!g_bIgnoreSeqNames) name = found;
  if (name.empty()) name = GetFileTitleWithoutExt(GetFilePath());
}

void ReadSequenceEntry(CInputFile& file, CSequence& seq, CSeqInfo& info) {
  // Null for a protein sequence, so the header walkers then set no molecule facts.
  CNucSequenceBase* nucInfo = dynamic_cast<CNucSequenceBase*>(&seq);
  CTextBuffer text = ReadTextFile(file);
  switch (file.m_nFileType) {
    case kFileEmbl:
    case kFileSwissProt: {
      CEmblLinePtr cursor = info.ParseEmblHeader(text.Get(), nucInfo);
      seq.ReadEmblSequence(cursor);
      break;
    }
    case kFileGenBank:
    case kFileGenPept: {
      CGbLinePtr cursor = info.ParseGenBankHeader(text.Get(), nucInfo);
      seq.ReadGbSequence(cursor);
      break;
    }
    case kFileGcgNuc:
    case kFileGcgProt: {
      CRsfLinePtr cursor = info.ParseRsfHeader(text.Get(), nucInfo);
      seq.ReadRsfSequence(cursor);
      break;
    }
    case kFileTitledText: {
      bool reversed = false;
      // Titled text goes through ImportSequence, which writes the title straight into info's name.
      file.ImportSequence(seq, info.m_strName, nullptr, reversed);
      break;
    }
    default:
      // Any other type is taken as plain residues: the whole text, filtered by AssignResidues.
      seq.AssignResidues(text.Get(), text.Length());
      break;
  }
}
