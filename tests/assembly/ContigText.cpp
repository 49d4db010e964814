/*
 * Turns contig text into linked members and a consensus, writes a chain back as the same text, and
 * lists every rule a contig breaks. ParseContigText fills each member's read and clips through
 * Fill, links it to the member of the line before, and numbers non-reference members in line
 * order. DumpContigText walks m_pNext from a head. CheckContig walks that chain once for links,
 * order, display orders and bases, then checks the consensus against the largest non-reference end
 * and checks that some read covers each column.
 */
#include "ContigText.h"

#include <set>
#include <sstream>

namespace {
// Replaces seq with a new sequence holding the letters, with '-' stored as a space. Gaps get
// quality 0 and bases 30, and position i gets its peak at 10*i+5, so "A-C" has peaks 5, 15 and 25.
void Fill(CTraceSequence& seq, const std::string& letters) {
  std::string bases = letters;
  for (char& c : bases)
    if (c == '-') c = ' ';
  seq = CTraceSequence();
  seq.ReplaceRange(0, 0, static_cast<int64_t>(bases.size()));
  for (size_t i = 0; i < bases.size(); ++i) {
    seq.GetResidueBuffer()[i] = bases[i];
    seq.SetQuality(i, bases[i] == ' ' ? 0 : 30);
    seq.GetPeakBuffer()[i] = static_cast<int32_t>(10 * i + 5);
  }
  // The buffers were written directly, so the residue cache and the has-quality flag are refreshed
  // only after every position is set.
  seq.ResetResidueCache();
  seq.RecomputeHasQuality();
}

// Reverses Fill's gap mapping, so that dumped text reads like the parsed text.
std::string Shown(std::string_view residues) {
  std::string s(residues);
  for (char& c : s)
    if (c == ' ') c = '-';
  return s;
}
}  // namespace

CContigMember* CContigText::Head() const { return members.empty() ? nullptr : members.front().get(); }

CContigText ParseContigText(const std::string& text) {
  CContigText out;
  std::istringstream lines(text);
  CContigMember* last = nullptr;
  int32_t order = 0;
  for (std::string line; std::getline(lines, line);) {
    // Lines of spaces only are skipped; otherwise at is the first non-space column, which becomes
    // a member's offset.
    if (line.find_first_not_of(' ') == std::string::npos) continue;
    size_t at = line.find_first_not_of(' ');
    if (line[at] == '=') {
      std::string letters = line.substr(line.find_first_not_of(' ', at + 1));
      CTraceSequence seq;
      Fill(seq, letters);
      // The consensus is resized to the line's length and takes residues and qualities from the
      // scratch sequence; peaks are not copied.
      out.consensus.ReplaceRange(0, out.consensus.GetLength(), seq.GetLength());
      for (int64_t i = 0; i < seq.GetLength(); ++i) {
        out.consensus.GetResidueBuffer()[i] = seq.GetResidue(i);
        out.consensus.SetQuality(i, seq.GetQuality(i));
      }
      out.consensus.ResetResidueCache();
      continue;
    }
    if (line[at] == '!') {
      std::string digits = line.substr(line.find_first_not_of(' ', at + 1));
      std::vector<uint8_t>& states = out.consensus.GetStateBuffer();
      states.clear();
      // Each character becomes its digit value: "0112" gives states 0, 1, 1, 2.
      for (char d : digits) states.push_back(static_cast<uint8_t>(d - '0'));
      continue;
    }
    auto m = std::make_unique<CContigMember>();
    m->m_nOffset = static_cast<int64_t>(at);
    // A trailing " R" marks a reference and is cut off before the clips are parsed.
    bool reference = line.size() >= 2 && line.compare(line.size() - 2, 2, " R") == 0;
    std::string rest = line.substr(at, line.size() - at - (reference ? 2 : 0));
    std::string left, right;
    // A leading bracket is the left clip; after it is removed, the first remaining '[' starts the
    // right clip, and everything from that '[' on is dropped from the read.
    if (!rest.empty() && rest[0] == '[') {
      size_t close = rest.find(']');
      left = rest.substr(1, close - 1);
      rest.erase(0, close + 1);
    }
    size_t open = rest.find('[');
    if (open != std::string::npos) {
      right = rest.substr(open + 1, rest.find(']', open) - open - 1);
      rest.erase(open);
    }
    Fill(m->m_read, rest);
    Fill(m->m_leftClip, left);
    Fill(m->m_rightClip, right);
    m->m_bReference = reference;
    // References take -1 and use up no number, so the lines A, B R, C get orders 0, -1, 1.
    m->m_nDisplayOrder = reference ? -1 : order++;
    // Names repeat every ten members: the eleventh member is named r0 again.
    m->m_name = u"r" + std::u16string(1, char16_t('0' + out.members.size() % 10));
    m->m_pPrev = last;
    if (last) last->m_pNext = m.get();
    last = m.get();
    out.members.push_back(std::move(m));
  }
  return out;
}

std::string DumpContigText(const CContigMember* head, const CConsensusSequence* consensus) {
  std::string out;
  for (const CContigMember* m = head; m; m = m->m_pNext) {
    // A negative offset is written with no indentation.
    out += std::string(static_cast<size_t>(std::max<int64_t>(m->m_nOffset, 0)), ' ');
    if (!m->m_leftClip.IsEmpty()) out += "[" + std::string(m->m_leftClip.GetResidueView()) + "]";
    out += Shown(m->m_read.GetResidueView());
    if (!m->m_rightClip.IsEmpty()) out += "[" + std::string(m->m_rightClip.GetResidueView()) + "]";
    if (m->m_bReference) out += " R";
    out += "\n";
  }
  if (consensus) {
    out += "= " + Shown(consensus->GetResidueView()) + "\n";
    std::string digits;
    for (uint8_t s : consensus->GetStates()) digits += char('0' + s);
    if (!digits.empty()) out += "! " + digits + "\n";
  }
  return out;
}

std::vector<std::string> CheckContig(const CContigMember* head, const CConsensusSequence& consensus,
                                     const std::vector<std::string>* originals) {
  std::vector<std::string> faults;
  // Without a head, no other rule is checked.
  if (!head) return {"no members"};
  if (head->m_pPrev) faults.push_back("the head has a predecessor");
  if (head->m_nOffset != 0) faults.push_back("the chain does not start at column 0");
  // end is the largest non-reference end; previous is the last offset, so offsets must never
  // decrease.
  int64_t end = 0, previous = 0;
  std::set<int32_t> orders;
  size_t index = 0;
  for (const CContigMember* m = head; m; m = m->m_pNext, ++index) {
    const std::string at = "member " + std::to_string(index) + ": ";
    if (m->m_pNext && m->m_pNext->m_pPrev != m) faults.push_back(at + "links disagree");
    if (m->m_nOffset < previous) faults.push_back(at + "out of column order");
    previous = m->m_nOffset;
    if (!m->m_bReference) {
      end = std::max(end, m->GetEnd());
      if (m->m_nDisplayOrder < 0 || !orders.insert(m->m_nDisplayOrder).second)
        faults.push_back(at + "display order missing or repeated");
    }
    // Members past the end of originals are not compared.
    if (originals && index < originals->size()) {
      std::string whole(m->m_leftClip.GetResidueView());
      for (char c : m->m_read.GetResidueView())
        if (c != ' ') whole += c;
      whole += m->m_rightClip.GetResidueView();
      if (whole != (*originals)[index]) faults.push_back(at + "bases differ from the read: " + whole);
    }
  }
  if (consensus.GetLength() != end)
    faults.push_back("consensus length " + std::to_string(consensus.GetLength()) + ", reads end at " +
                     std::to_string(end));
  if (consensus.GetStates().size() != static_cast<size_t>(consensus.GetLength()))
    faults.push_back("not one state per column");
  // A reference member never counts as covering a column.
  for (int64_t c = 0; c < end; ++c) {
    bool covered = false;
    for (const CContigMember* m = head; m && !covered; m = m->m_pNext) covered = !m->m_bReference && m->Covers(c);
    if (!covered) faults.push_back("column " + std::to_string(c) + " is covered by no read");
  }
  return faults;
}
