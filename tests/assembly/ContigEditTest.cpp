#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

#include "ContigText.h"
#include "appcore/AppSettings.h"
#include "appcore/Undo.h"
#include "assembly/model/ContigUndo.h"

namespace {

// A project that keeps the last contig hint it sent.
class HintProject : public CSeqProjectCore {
 public:
  void SendHint(int lHint, CObject* pHint) override {
    if (auto* r = dynamic_cast<CUpdateRange*>(pHint); r && lHint == 0) {
      last = *r;
      ++ranges;
    }
    if (auto* u = dynamic_cast<CProjectUpdate*>(pHint)) {
      lHints.push_back(lHint);
      updates.push_back({lHint, u->m_pMember, u->m_pOther});
    }
  }
  bool IsReadOpen(const CContigMember* m) const override { return open.count(m) > 0; }
  std::set<const CContigMember*> open;  // reads shown in a window
  CUpdateRange last;
  int ranges = 0;
  std::vector<int> lHints;
  struct Update {
    int lHint;
    const CContigMember* member;
    const void* contig;
  };
  std::vector<Update> updates;  // the project window's hints (3 and 7), in order
};

std::string Whole(const CContigMember& m) {
  std::string s = std::string(m.m_leftClip.GetResidueView()) + std::string(m.m_read.GetResidueView()) +
                  std::string(m.m_rightClip.GetResidueView());
  std::erase(s, ' ');
  return s;
}

std::string ReverseComplemented(std::string s) {
  std::reverse(s.begin(), s.end());
  for (char& c : s) c = c == 'A' ? 'T' : c == 'T' ? 'A' : c == 'C' ? 'G' : c == 'G' ? 'C' : c;
  return s;
}

// A project holding one contig built from the text; the consensus of the
// text replaces the called one when the text gives it.
struct OneContig {
  explicit OneContig(const std::string& text) {
    CContigText t = ParseContigText(text);
    for (auto& m : t.members) {
      reads.push_back(m.get());
      originals[m.get()] = Whole(*m);
      project.AppendMember(m.release());
    }
    project.m_contigs.emplace_back(&project, reads.front(), project.m_nMinDeltaQ, project.m_bUseIupac);
    if (t.consensus.GetLength() > 0) contig().m_consensus = std::move(t.consensus);
    if (contig().m_consensus.GetStates().size() != size_t(contig().m_consensus.GetLength()))
      contig().m_consensus.ComputeStates(contig().m_pFirstMember);
    project.MarkProjectSaved();
  }
  CContig& contig() { return project.m_contigs.front(); }

  // Everything an undo must bring back: the chain, consensus with states
  // and qualities, origin, display orders and the free reads.
  std::string Dump() {
    CContig& c = contig();
    // Reads at one offset may change places in the chain; rows show them by
    // display order, so the dump lists them that way.
    std::vector<std::tuple<int64_t, int32_t, std::string>> rows;
    for (CContigMember* m = c.m_pFirstMember; m; m = m->m_pNext) {
      CContigMember* next = m->m_pNext;
      m->m_pNext = nullptr;
      std::string line = DumpContigText(m);
      line.insert(line.size() - 1, " #" + std::to_string(m->m_nDisplayOrder));
      rows.emplace_back(m->m_nOffset, m->m_nDisplayOrder, line);
      m->m_pNext = next;
    }
    std::sort(rows.begin(), rows.end());
    std::string out;
    for (const auto& row : rows) out += std::get<2>(row);
    out += DumpContigText(nullptr, &c.m_consensus);
    out += "q";
    for (uint8_t q : c.m_consensus.GetQualities()) out += " " + std::to_string(q);
    out += "\norigin " + std::to_string(c.m_nOrigin) + "\n";
    for (const CContigMember* m = project.m_pFirstMember; m; m = m->m_pNextInProject)
      if (m->IsFree()) out += "free " + std::string(m->m_read.GetResidueView()) + (m->m_bReference ? " R" : "") + "\n";
    return out;
  }

  // The contig's invariants, and every read still holding its bases.
  void Check(const std::string& where, bool all = false) {
    CContig& c = contig();
    for (const std::string& f : CheckContig(c.m_pFirstMember, c.m_consensus))
      ADD_FAILURE() << where << ": " << f << "\n" << DumpContigText(c.m_pFirstMember);
    for (const CContigMember* m = project.m_pFirstMember; m; m = m->m_pNextInProject) {
      if (!all && (!m->IsFree() || !freeKeepBases)) continue;
      EXPECT_EQ(Whole(*m), m->m_bReversed ? ReverseComplemented(originals[m]) : originals[m]) << where;
    }
  }

  // The project window's hints since the last call, as "3 r1" (a read of the
  // text freed), "7 r1" (a read taken back) or "3 c0" (a contig made, by its
  // place in the contig list).
  std::string TakeHints() {
    std::string out;
    for (const HintProject::Update& u : project.updates) {
      if (!out.empty()) out += ' ';
      out += std::to_string(u.lHint);
      if (u.member) {
        const auto it = std::find(reads.begin(), reads.end(), u.member);
        out += it == reads.end() ? " r?" : " r" + std::to_string(it - reads.begin());
      }
      if (u.contig) {
        int i = 0;
        std::string at = " c?";
        for (const CContig& c : project.m_contigs) {
          if (&c == u.contig) at = " c" + std::to_string(i);
          ++i;
        }
        out += at;
      }
    }
    project.updates.clear();
    return out;
  }

  int UndoAll() {
    int steps = 0;
    while (contig().CanUndo()) {
      project.ContigUndo(contig());
      Check("undo " + std::to_string(++steps));
    }
    return steps;
  }
  void RedoAll() {
    for (int step = 1; contig().CanRedo(); ++step) {
      project.ContigRedo(contig());
      Check("redo " + std::to_string(step));
    }
  }

  HintProject project;
  bool freeKeepBases = true;  // false once reads may be edited before they leave
  std::vector<CContigMember*> reads;  // in the order of the text's lines
  std::map<const CContigMember*, std::string> originals;
};

enum Kind { kRead, kConsensus, kDelete, kMark, kReset, kReverse, kOrigin, kOrder };
struct Op {
  Kind kind;
  int read;  // index of the text's line, for kRead and kOrder
  int64_t column, count;
  char letter = ' ';
};

void RunOp(OneContig& s, const Op& op) {
  CContig& c = s.contig();
  switch (op.kind) {
    case kRead: s.project.TypeInRead(c, s.reads[size_t(op.read)], op.column, op.count, op.letter); break;
    case kConsensus: s.project.TypeConsensus(c, op.column, op.count, op.letter); break;
    case kDelete: s.project.DeleteColumns(c, op.column, op.count); break;
    case kMark: s.project.MarkCorrect(c, op.column); break;
    case kReset: c.ResetAmbiguities(); break;
    case kReverse: s.project.ReverseContig(c); break;
    case kOrigin: s.project.SetNumberingOrigin(c, op.column); break;
    case kOrder: {
      CContigMember* m = s.reads[size_t(op.read)];
      std::vector<CContig::MemberOrder> before{{m, m->m_nDisplayOrder}};
      m->m_nDisplayOrder = static_cast<int32_t>(op.count);
      s.project.ReorderReads(c, before, op.column);
      break;
    }
  }
}

struct Script {
  const char* name;
  const char* text;
  std::vector<Op> ops;
  const char* members;    // the chain afterwards, as ContigText writes it
  const char* consensus;  // the consensus afterwards ("-" gaps), or null
  int32_t flags;          // the last hint's flags, position, old and new length
  int64_t pos, oldLen, newLen;
  int undoSteps;
  int64_t origin = 0;
  bool freesReads = false;
  // The project window's hints: the operations', the undos' and the redos'.
  const char* hints = "";
};

}  // namespace

TEST(ContigEdit, ScriptsUndoAndRedoExactly) {
  const Script scripts[] = {
      {"clipped first base", "ACGTAC\nACGTACGG\n", {{kRead, 0, 0, 1}},
       "ACGTACGG\n [A]CGTAC\n", "ACGTACGG", 0x50, 0, 1, 1, 1},
      {"five bases trim three columns", "ACGTACGTAC\n   TACGTACGT\n", {{kRead, 0, 0, 5}},
       "TACGTACGT\n  [ACGTA]CGTAC\n", "TACGTACGT", 0x50, 0, 5, 2, 1},
      {"end deletion takes the gaps before it", "ACGTA-CG\nACGTAACG\n", {{kRead, 0, 6, 2}},
       "ACGTA[ CG]\nACGTAACG\n", "ACGTAACG", 0x50, 6, 2, 2, 1},
      {"right end trims the contig", "ACGTACGTAC\nACGTAC\n", {{kRead, 0, 6, 4}},
       "ACGTAC[GTAC]\nACGTAC\n", "ACGTAC", 0x50, 6, 4, 0, 1},
      {"middle deletion undone at once", "ACGTTACGT\nACG--ACGT\n", {{kRead, 0, 3, 2}},
       "ACGACGT\nACGACGT\n", "ACGACGT", 0x50, 3, 2, 0, 1},
      {"insertion", "ACGT\nACGT\n", {{kRead, 0, 2, 0, 'T'}}, "ACTGT\nAC-GT\n", "AC-GT", 0x10, 2, 0, 1, 1},
      // Where no other read covers the new column, the read's base is the call.
      {"insertion where the read is alone", "ACGTAC\nACG\n", {{kRead, 0, 4, 0, 'T'}}, "ACGTTAC\nACG\n", "ACGTTAC",
       0x10, 4, 0, 1, 1},
      // The reference has no vote: where it alone spans the new column, the
      // read's base is the call all the same.
      {"insertion over the reference alone", "ACGTAC\nACGTAC R\nACG\n", {{kRead, 0, 4, 0, 'T'}},
       "ACGTTAC\nACGT-AC R\nACG\n", "ACGTTAC", 0x10, 4, 0, 1, 1},
      {"overwrite in a read", "ACGT\nACGT\n", {{kRead, 1, 2, 1, 'T'}}, "ACGT\nACTT\n", nullptr, 0x10, 2, 1, 1, 1},
      {"consensus overwrite", "ACGTACGT\nACGTACGT\n", {{kConsensus, 0, 2, 3, 'T'}},
       "ACGTACGT\nACGTACGT\n", "ACT--CGT", 0x42, 2, 3, 3, 1},
      {"consensus insertion", "ACGT\nACGT\n", {{kConsensus, 0, 1, 0, 'G'}}, "A-CGT\nA-CGT\n", "AGCGT", 0x02, 1, 0, 1,
       1},
      {"insertion at the consensus end is refused", "ACGT\nACGT\n",
       {{kConsensus, 0, 1, 0, 'G'}, {kConsensus, 0, 5, 0, 'T'}}, "A-CGT\nA-CGT\n", "AGCGT", 0x02, 1, 0, 1, 1},
      {"a read keeps its last aligned base", "ACGTA\n -C-\n", {{kRead, 1, 2, 1, 'G'}, {kRead, 1, 2, 1}},
       "ACGTA\n -G-\n", nullptr, 0x10, 2, 1, 1, 1},
      {"column 0 of a one-column contig", "A\nA\n", {{kDelete, 0, 0, 1}}, "A\nA\n", "A", 0x42, 0, 1, 1, 0},
      {"middle columns with bases stay", "ACGTACGT\nACGTACGT\n", {{kDelete, 0, 3, 2}},
       "ACGTACGT\nACGTACGT\n", "ACG--CGT", 0x42, 3, 2, 2, 1},
      {"reference-only column stays", "ACG-TAC\nACGGTAC R\nACG-TAC\n", {{kDelete, 0, 3, 1}},
       "ACG-TAC\nACGGTAC R\nACG-TAC\n", "ACG-TAC", 0x42, 3, 1, 1, 1},
      {"gap columns go", "ACG-TAC\nACG-TAC\n", {{kDelete, 0, 3, 1}}, "ACGTAC\nACGTAC\n", "ACGTAC", 0x52, 3, 1, 0,
       1},
      {"left trim frees reads and the reference", "ACGT\n AC R\n AC\n  GTACGT\n", {{kDelete, 0, 0, 3}},
       "[ACG]T\n[G]TACGT\n", "TACGT", 0x52, 0, 3, 0, 1, 0, true, "3 r2 / 7 r1 7 r2 / 3 r2"},
      {"right trim", "ACGTACGT\n    ACGTAC\n     CG\n", {{kDelete, 0, 7, 3}}, "ACGTACG[T]\n    ACG[TAC]\n     CG\n",
       "ACGTACG", 0x52, 7, 3, 0, 1},
      {"right trim frees a read", "ACGTACGTAC\nACGTAC\n       TAC\n", {{kDelete, 0, 7, 3}}, "ACGTACG[TAC]\nACGTAC\n",
       "ACGTACG", 0x52, 7, 3, 0, 1, 0, true, "3 r2 / 7 r2 / 3 r2"},
      {"state-2 letter survives gaps", "ACGTAC\nACGTAC\n", {{kMark, 0, 3, 0}, {kRead, 0, 3, 1}, {kRead, 1, 3, 1}},
       "ACG-AC\nACG-AC\n", "ACGTAC", 0x50, 3, 1, 1, 3},
      {"mark and reset", "ACGTAC\nACGTAC\n", {{kMark, 0, 3, 0}, {kReset, 0, 0, 0}}, "ACGTAC\nACGTAC\n", "ACGTAC",
       0x02, 3, 1, 1, 2},
      {"origin 3 of 10 becomes 7", "ACGTACGTAC\nACGTACGTAC\n", {{kOrigin, 0, 3, 0}, {kReverse, 0, 0, 0}},
       "GTACGTACGT\nGTACGTACGT\n", "GTACGTACGT", 0x04, 0, 0, 0, 2, 7},
      {"and back to 3", "ACGTACGTAC\nACGTACGTAC\n", {{kOrigin, 0, 3, 0}, {kReverse, 0, 0, 0}, {kReverse, 0, 0, 0}},
       "ACGTACGTAC\nACGTACGTAC\n", "ACGTACGTAC", 0x04, 0, 0, 0, 3, 3},
      {"origin on the third base", "ACGT\nACGT\n", {{kOrigin, 0, 2, 0}}, "ACGT\nACGT\n", nullptr, 0x1000, 0, 0, 0, 1,
       2},
      {"origin past the end", "ACGT\nACGT\n", {{kOrigin, 0, 9, 0}}, "ACGT\nACGT\n", nullptr, 0x1000, 0, 0, 0, 1, 4},
      {"origin on a gap", "AC-GT\nAC-GT\n", {{kOrigin, 0, 2, 0}}, "AC-GT\nAC-GT\n", nullptr, 0x1000, 0, 0, 0, 1, 1},
      {"reorder", "ACGT\nACGT\n", {{kOrder, 0, 5, 7}}, "ACGT\nACGT\n", nullptr, 0x1000, 0, 0, 0, 1},
  };
  for (const Script& sc : scripts) {
    SCOPED_TRACE(sc.name);
    OneContig s(sc.text);
    s.Check("start", true);
    s.TakeHints();
    const std::string first = s.Dump();
    for (const Op& op : sc.ops) {
      RunOp(s, op);
      s.Check("op");
    }
    EXPECT_EQ(DumpContigText(s.contig().m_pFirstMember), sc.members);
    if (sc.consensus) {
      std::string shown(s.contig().m_consensus.GetResidueView());
      std::replace(shown.begin(), shown.end(), ' ', '-');
      EXPECT_EQ(shown, sc.consensus);
    }
    EXPECT_EQ(s.contig().m_nOrigin, sc.origin);
    if (sc.ops.back().kind != kReset && sc.ops.back().kind != kOrder) {
      EXPECT_EQ(s.project.last.m_nFlags, sc.flags);
      EXPECT_EQ(s.project.last.m_nPos, sc.pos);
      EXPECT_EQ(s.project.last.m_nOldLen, sc.oldLen);
      EXPECT_EQ(s.project.last.m_nNewLen, sc.newLen);
      EXPECT_EQ(s.project.last.m_pContig, &s.contig());
    }
    EXPECT_EQ(s.project.IsProjectModified(), sc.undoSteps > 0);
    const std::string last = s.Dump();
    std::string hints = s.TakeHints();
    EXPECT_EQ(s.UndoAll(), sc.undoSteps);
    EXPECT_EQ(s.Dump(), first);
    s.Check("back", true);
    // Freeing reads changes the project's read list itself.
    EXPECT_EQ(s.project.IsProjectModified(), sc.freesReads);
    hints += " / " + s.TakeHints();
    s.RedoAll();
    EXPECT_EQ(s.Dump(), last);
    hints += " / " + s.TakeHints();
    EXPECT_EQ(hints == " /  / " ? "" : hints, sc.hints);
  }
}

// Random edits on small contigs: the invariants hold at every step, and each
// undo step gives back exactly the state before the command it takes back.
TEST(ContigEdit, RandomEditsUndoStepByStep) {
  for (unsigned seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::string genome;
    for (int i = 0; i < 40; ++i) genome += "ACGT"[pick(0, 3)];
    std::string text;
    int offset = 0, length = 0;
    const int reads = pick(3, 5);
    for (int r = 0; r < reads; ++r) {
      if (r > 0) offset += pick(0, std::max(0, length - 3));
      length = pick(6, 12);
      std::string read = genome.substr(size_t(offset), size_t(length));
      if (pick(0, 2) == 0) read[size_t(pick(0, length - 1))] = "ACGT"[pick(0, 3)];
      text += std::string(size_t(offset), ' ') + read + "\n";
    }
    OneContig s(text);
    s.freeKeepBases = false;
    std::vector<std::string> states{s.Dump()};
    for (int step = 0; step < 40; ++step) {
      CContig& c = s.contig();
      const int64_t len = c.m_consensus.GetLength();
      std::vector<CContigMember*> chain;
      for (CContigMember* m = c.m_pFirstMember; m; m = m->m_pNext) chain.push_back(m);
      CContigMember* m = chain[size_t(pick(0, int(chain.size()) - 1))];
      const int64_t column = m->m_nOffset + pick(0, int(m->m_read.GetLength()) - 1);
      const char letter = " ACGT"[pick(0, 4)];
      const CUndo* before = c.m_history.m_pCurrent;
      const std::string was = s.Dump();
      const int kind = pick(0, 9);
      SCOPED_TRACE("op " + std::to_string(kind) + " on " + was);
      switch (kind) {
        case 0: case 1: case 2: case 3:
          {
            const int count = pick(0, 3);
            SCOPED_TRACE("read at " + std::to_string(m->m_nOffset) + " column " + std::to_string(column) + " count " +
                         std::to_string(count) + " letter '" + letter + "'");
            s.project.TypeInRead(c, m, column, count, letter);
            s.Check("read edit");
          }
          break;
        case 4: s.project.TypeConsensus(c, pick(0, int(len) - 1), pick(0, 2), letter); break;
        case 5: s.project.DeleteColumns(c, pick(0, int(len) - 1), pick(1, 3)); break;
        case 6: s.project.MarkCorrect(c, pick(0, int(len) - 1)); break;
        case 7: c.ResetAmbiguities(); break;
        case 8: s.project.ReverseContig(c); break;
        default: s.project.SetNumberingOrigin(c, pick(0, int(len))); break;
      }
      s.Check("step " + std::to_string(step));
      if (c.m_history.m_pCurrent != before) states.push_back(s.Dump());
      if (::testing::Test::HasFailure()) return;
    }
    for (size_t i = states.size() - 1; i > 0; --i) {
      const auto& undone = *s.contig().m_history.m_pCurrent;
      SCOPED_TRACE("undo of " + std::string(typeid(undone).name()) + " from " + s.Dump() + " to " + states[i - 1]);
      s.project.ContigUndo(s.contig());
      s.Check("undo");
      ASSERT_EQ(s.Dump(), states[i - 1]) << "undo to state " << i - 1;
    }
    for (size_t i = 1; i < states.size(); ++i) {
      s.project.ContigRedo(s.contig());
      s.Check("redo");
      ASSERT_EQ(s.Dump(), states[i]) << "redo to state " << i;
    }
  }
}

// Remove Sequence and Split Contig: the contigs afterwards (front of the
// list first), the reads left free, and sound contigs throughout.
TEST(ContigEdit, RemoveAndSplit) {
  struct Case {
    const char* name;
    const char* text;
    bool split;
    int read;
    std::vector<std::string> contigs;
    const char* freeReads;
    int64_t shift;
    const char* hints = "";  // the project window's, as OneContig::TakeHints writes them
    std::vector<Op> edits = {};  // made first
    std::vector<std::string> consensus = {};  // of each contig afterwards, when given
  } cases[] = {
      {"only read stays", "ACGT\n", false, 0, {"ACGT\n"}, "", 0},
      {"first read, the next at 12", "AAAAAAAAAAAAACGT\n            ACGTAC\n             CGT\n", false, 0,
       {"ACGTAC\n CGT\n"}, "AAAAAAAAAAAAACGT\n", 12, "3 r0"},
      {"joining read", "ACGTAC\n ACGTAC\n    ACGTACGTAC\n         CGTAAC\n          GTAACG\n", false, 2,
       {"CGTAAC\n GTAACG\n", "ACGTAC\n ACGTAC\n"}, "ACGTACGTAC\n", 0, "3 r2 3 c0"},
      {"joining read, a lone first read", "ACGTAC\n    ACGTACGTAC\n         CGTAAC\n          GTAACG\n", false, 1,
       {"CGTAAC\n GTAACG\n"}, "ACGTAC\nACGTACGTAC\n", 9, "3 r1 3 r0"},
      {"split at the first read", "ACGTAC\n  GTACGG\n    ACGGTT\n", true, 0,
       {"ACGTAC\n  GTACGG\n    ACGGTT\n"}, "", 0},
      {"split at the second read", "ACGTAC\n  GTACGG\n    ACGGTT\n", true, 1, {"GTACGG\n  ACGGTT\n"}, "ACGTAC\n", 0,
       "3 r0"},
      {"split at the last read", "ACGTAC\n  GTACGG\n    ACGGTT\n", true, 2, {"ACGTAC\n  GTACGG\n"}, "ACGGTT\n", 0,
       "3 r2"},
      {"split in the middle", "ACGTAC\n  GTACGG\n      GGTTCA\n        TTCAGG\n", true, 2,
       {"GGTTCA\n  TTCAGG\n", "ACGTAC\n  GTACGG\n"}, "", 0, "3 c0"},
      // A user's consensus letter stays with the reads under it: in the part
      // split off, and in the first part.
      {"split keeps user-edited columns", "ACGTAC\n  GTACGG\n      GGTTCA\n        TTCAGG\n", true, 2,
       {"GGTTCA\n  TTCAGG\n", "ACGTAC\n  GTACGG\n"}, "", 0, "3 c0",
       {{kConsensus, 0, 9, 1, 'G'}, {kConsensus, 0, 1, 1, 'T'}},
       {"GGTGCAGG", "ATGTACGG"}},
      {"split keeps an edit over both parts", "ACGTAC\n  GTACGG\n      GGTTCA\n        TTCAGG\n", true, 2,
       {"GGTTCA\n  TTCAGG\n", "ACGTAC\n  GTACGG\n"}, "", 0, "3 c0", {{kConsensus, 0, 7, 1, 'T'}},
       {"GTTTCAGG", "ACGTACGT"}},
      // A reference over both parts: the part split off keeps it, the first a copy.
      {"split with a reference", "ACGTACGTACGTACGT R\nACGTAC\n  GTACGTAC\n      GTACGTAC\n        ACGTACGT\n", true, 3,
       {"GTACGTACGT R\nGTACGTAC\n  ACGTACGT\n", "ACGTACGTAC R\nACGTAC\n  GTACGTAC\n"}, "", 0, "3 c0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneContig s(c.text);
    for (const Op& op : c.edits) RunOp(s, op);
    s.TakeHints();
    int64_t shift = 0;
    if (c.split) s.project.SplitContig(s.contig(), s.reads[size_t(c.read)]);
    else shift = s.project.RemoveReadFromContig(s.contig(), s.reads[size_t(c.read)]);
    EXPECT_EQ(shift, c.shift);
    EXPECT_EQ(s.TakeHints(), c.hints);
    std::vector<std::string> contigs, consensus;
    for (CContig& contig : s.project.m_contigs) {
      contigs.push_back(DumpContigText(contig.m_pFirstMember));
      consensus.emplace_back(contig.m_consensus.GetResidueView());
      for (const std::string& f : CheckContig(contig.m_pFirstMember, contig.m_consensus)) ADD_FAILURE() << f;
    }
    EXPECT_EQ(contigs, c.contigs);
    if (!c.consensus.empty()) {
      EXPECT_EQ(consensus, c.consensus);
    }
    std::string free;
    for (const CContigMember* m = s.project.m_pFirstMember; m; m = m->m_pNextInProject)
      if (m->IsFree() && m != s.contig().m_pFirstMember) free += std::string(m->m_read.GetResidueView()) + "\n";
    EXPECT_EQ(free, c.freeReads);
    // Only the clean-up's gap columns can be undone.
    for (const CUndo* r = s.contig().m_history.m_head.m_pNext; r; r = r->m_pNext)
      EXPECT_NE(dynamic_cast<const CContig::CContigDegapUndo*>(r), nullptr);
  }
}

TEST(ContigEdit, AlignmentText) {
  struct Case {
    const char* text;
    int width;
    bool numbers;
    std::string expected;
  } cases[] = {
      // Width 10 becomes 20; the consensus number matches the gap-free read
      // at column 0; the second read keeps row 2.
      {"ACGTACGTACGTACGTACGTACGTA\n                      GTACCCCCCC\n", 10, true,
       "C    ACGTACGTACGTACGTA 17\n"
       "1 r0 ACGTACGTACGTACGTA 17\n"
       "\n"
       "C CGTACGTACCCCCCC      32\n"
       "1 CGTACGTA             25\n"
       "2 r1   GTACCCCCCC      10\n"
       "\n"},
      // A name that fits before the read's first base, and one that does not.
      {"ACGTACGTACGTACGTACGTACGTA\n                  GTACGTACCC\n", 20, false,
       "C    ACGTACGTACGTACGTA\n"
       "1 r0 ACGTACGTACGTACGTA\n"
       "2 r1                  \n"
       "\n"
       "C CGTACGTACCC         \n"
       "1 CGTACGTA            \n"
       "2  GTACGTACCC         \n"
       "\n"},
  };
  for (const Case& c : cases) {
    OneContig s(c.text);
    EXPECT_EQ(s.contig().ExportAlignmentText(c.width, c.numbers, c.numbers), c.expected) << c.text;
  }
}

// The modified state follows the project's own flag and each contig's saved
// mark.
TEST(ContigEdit, ModifiedFollowsTheHistory) {
  OneContig s("ACGTACGT\nACGTACGT\n");
  CContig& c = s.contig();
  EXPECT_FALSE(s.project.IsProjectModified());
  s.project.MarkCorrect(c, 2);
  EXPECT_TRUE(s.project.IsProjectModified());
  s.project.MarkProjectSaved();  // saved
  EXPECT_FALSE(s.project.IsProjectModified());
  s.project.ContigUndo(c);  // before the save
  EXPECT_TRUE(s.project.IsProjectModified());
  s.project.ContigRedo(c);  // back at the saved mark
  EXPECT_FALSE(s.project.IsProjectModified());
  // A project-level change is not hidden by a contig undo.
  CContigText extra = ParseContigText("TTTT\n");
  s.project.AppendMember(extra.members.front().release());
  s.project.MarkModified();
  s.project.ContigUndo(c);
  s.project.ContigRedo(c);
  EXPECT_TRUE(s.project.IsProjectModified());
  s.project.MarkProjectSaved();
  EXPECT_FALSE(s.project.IsProjectModified());
}

// A trim whose removed read was placed elsewhere or deleted cannot be undone,
// and the read is never looked at once it is gone.
TEST(ContigEdit, TrimUndoStopsForReadsTakenElsewhere) {
  for (bool deleteRead : {false, true}) {
    OneContig s("ACGT\n AC\n  GTACGT\n");
    CContigMember* freed = s.reads[1];
    s.project.DeleteColumns(s.contig(), 0, 3);
    ASSERT_TRUE(freed->IsFree());
    EXPECT_TRUE(s.contig().m_history.CanUndo());
    if (deleteRead) {
      s.project.DeleteMember(freed, false);
    } else {
      CContigText other = ParseContigText("AC\n");
      freed->m_pNext = other.members.front().get();
      other.members.front()->m_pPrev = freed;
      EXPECT_FALSE(s.contig().m_history.CanUndo());
      other.members.front()->m_pPrev = nullptr;
      freed->m_pNext = nullptr;
      continue;
    }
    EXPECT_FALSE(s.contig().m_history.CanUndo());
    const std::string before = s.Dump();
    s.project.ContigUndo(s.contig());
    EXPECT_EQ(s.Dump(), before);
  }
}

// A read-end deletion that trims the contig and then drops a gap column makes
// a grouped step; once the trim cannot apply, neither Undo is offered nor
// does it touch the gap column's record.
TEST(ContigEdit, UndoIsOfferedOnlyWhenTheWholeGroupCanApply) {
  OneContig s("ACGTACGT\nACG R\n   -ACGT\n");
  CContigMember* reference = s.reads[1];
  ASSERT_TRUE(s.project.TypeInRead(s.contig(), s.reads[0], 0, 4, ' '));
  ASSERT_TRUE(reference->IsFree());
  const CUndo* current = s.contig().m_history.m_pCurrent;
  ASSERT_TRUE(current->m_bGroup);
  EXPECT_TRUE(s.contig().CanUndo());
  s.project.DeleteMember(reference, false);
  EXPECT_TRUE(current->CanApply());
  EXPECT_FALSE(s.contig().CanUndo());
  const std::string before = s.Dump();
  EXPECT_EQ(s.UndoAll(), 0);
  EXPECT_EQ(s.Dump(), before);
  EXPECT_EQ(s.contig().m_history.m_pCurrent, current);
}

// Reset Order keeps no record: once it changed an order, undoing a trim that
// freed a read would give the read back an order another read now holds.
TEST(ContigEdit, ResetOrderThatChangesOrdersEndsTheHistory) {
  struct Case {
    const char* name;
    int64_t deleted;  // columns deleted at the left end first
    bool changed;
  } cases[] = {{"a freed read leaves a hole", 3, true}, {"orders already in turn", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneContig s("ACGT\n AC\n  GTACGT\n");
    s.project.DeleteColumns(s.contig(), 0, c.deleted);
    ASSERT_TRUE(s.contig().CanUndo());
    EXPECT_EQ(s.contig().ResetOrder(), c.changed);
    s.Check("reset");
    EXPECT_EQ(s.contig().CanUndo(), !c.changed);
    s.UndoAll();
    s.Check("undo");
  }
}

// Undo records name reads by id: a trim cannot put back a read that is gone
// (even when a new read took its address or its bases came back as a new
// read), that changed since it was freed, or that a window shows; records of
// every other kind stop at a reference that was deleted.
TEST(ContigEdit, RecordsFindTheirReadsById) {
  struct Case {
    const char* name;
    void (*after)(OneContig& s, CContigMember* freed);
    bool undoable;
  } cases[] = {
      {"nothing happened", [](OneContig&, CContigMember*) {}, true},
      {"deleted", [](OneContig& s, CContigMember* freed) { s.project.DeleteMember(freed, false); }, false},
      {"deleted, a new read at its address",
       [](OneContig& s, CContigMember* freed) {
         const void* address = freed;
         s.project.DeleteMember(freed, false);
         // Allocators hand a freed block out again soon (not under ASan,
         // which holds it back; the case then only has a new read).
         std::vector<std::unique_ptr<CContigMember>> tries;
         for (int i = 0; i < 64; ++i) {
           tries.push_back(std::make_unique<CContigMember>());
           if (tries.back().get() == address) break;
         }
         CContigMember* reused = tries.back().release();
         reused->m_read = ParseContigText("AC\n").members.front()->m_read;
         s.project.AppendMember(reused);
       },
       false},
      {"deleted and added again",
       [](OneContig& s, CContigMember* freed) {
         auto again = std::make_unique<CContigMember>(*freed);
         s.project.DeleteMember(freed, false);
         s.project.AppendMember(again.release());
       },
       false},
      {"trimmed again", [](OneContig& s, CContigMember* freed) { s.project.RetrimRead(freed); }, false},
      {"placed in a contig and freed again",
       [](OneContig& s, CContigMember* freed) {
         CContigMember* other = s.project.CreateNewSequence();
         other->m_read = freed->m_read;
         freed->m_pNext = other;
         other->m_pPrev = freed;
         s.project.ReleaseMember(freed);
       },
       false},
      {"window edits taken back",
       [](OneContig& s, CContigMember* freed) {
         CTraceSequence doc;
         freed->GetFullSequence(doc);
         doc.SetResidue(0, 1, doc.GetResidueView()[0] == 'T' ? 'G' : 'T');
         freed->UpdateFromDocument(s.project, doc, freed->m_traces, freed->m_name, freed->m_bReversed);
       },
       false},
      {"window closed without edits",
       [](OneContig& s, CContigMember* freed) {
         CTraceSequence doc;
         freed->GetFullSequence(doc);
         freed->UpdateFromDocument(s.project, doc, freed->m_traces, freed->m_name, freed->m_bReversed);
       },
       true},
      {"window open", [](OneContig& s, CContigMember* freed) { s.project.open.insert(freed); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneContig s("ACGT\n AC\n  GTACGT\n");
    const std::string before = s.Dump();
    CContigMember* freed = s.reads[1];
    s.project.DeleteColumns(s.contig(), 0, 3);
    ASSERT_TRUE(freed->IsFree());
    const std::string trimmed = s.Dump();
    c.after(s, freed);
    const std::string now = s.Dump();
    EXPECT_EQ(s.contig().m_history.CanUndo(), c.undoable);
    s.project.ContigUndo(s.contig());
    s.freeKeepBases = false;  // new reads and edited ones have other bases
    s.Check("undo");
    if (!c.undoable) {
      EXPECT_EQ(s.Dump(), now);
      continue;
    }
    EXPECT_EQ(s.Dump(), before);
    s.project.ContigRedo(s.contig());
    EXPECT_EQ(s.Dump(), trimmed);
  }
  // A window open on a read that was trimmed off holds the undo back only
  // while it is open.
  {
    OneContig s("ACGT\n AC\n  GTACGT\n");
    s.project.DeleteColumns(s.contig(), 0, 3);
    s.project.open.insert(s.reads[1]);
    EXPECT_FALSE(s.contig().m_history.CanUndo());
    s.project.open.clear();
    EXPECT_TRUE(s.contig().m_history.CanUndo());
    // Undone, redone (freed again by the redo) and undone once more.
    s.project.ContigUndo(s.contig());
    s.project.ContigRedo(s.contig());
    EXPECT_TRUE(s.contig().m_history.CanUndo());
    s.project.ContigUndo(s.contig());
    EXPECT_FALSE(s.reads[1]->IsFree());
  }
  // Records of a reference member stop once the reference is deleted; the
  // redo side too.
  struct RefCase {
    const char* name;
    Op op;
    bool undoFirst;
  } refCases[] = {
      {"reorder, undo", {kOrder, 0, 0, 5}, false},
      {"reorder, redo", {kOrder, 0, 0, 5}, true},
      {"reference base, undo", {kRead, 0, 2, 1, 'T'}, false},
      {"reference base, redo", {kRead, 0, 2, 1, 'T'}, true},
  };
  for (const RefCase& c : refCases) {
    SCOPED_TRACE(c.name);
    OneContig s("ACGTACGT R\nACGTACGT\n ACGTACG\n");
    RunOp(s, c.op);
    ASSERT_TRUE(s.contig().m_history.CanUndo());
    if (c.undoFirst) s.project.ContigUndo(s.contig());
    s.contig().RemoveReference();
    EXPECT_EQ(s.project.FindRead(s.reads[1]->m_nId), s.reads[1]);
    const std::string now = s.Dump();
    EXPECT_FALSE(s.contig().m_history.CanUndo());
    EXPECT_FALSE(s.contig().m_history.CanRedo());
    s.project.ContigUndo(s.contig());
    s.project.ContigRedo(s.contig());
    EXPECT_EQ(s.Dump(), now);
  }
}

namespace {
// Traces for a read: one clean peak per called base at its peak, and under
// base doubleAt (when not -1) a second letter's peak of 80 per cent of the
// first, a heterozygous position.
void GiveTraces(CContigMember* m, int64_t doubleAt) {
  const CTraceSequence& read = m->m_read;
  const int points = int(read.GetPeaks()[read.GetLength() - 1]) + 10;
  CTraces& t = m->m_traces;
  t.Allocate(4, points);
  const char letters[] = "ACGT";
  for (int k = 0; k < 4; ++k) t.m_channels[k].m_base = letters[k];
  auto peak = [&t](char letter, int at, int height) {
    const int k = int(std::string("ACGT").find(letter));
    const int shape[] = {20, 60, 100, 60, 20};
    for (int d = -2; d <= 2; ++d)
      if (at + d >= 0 && at + d < t.GetPointCount())
        t.m_channels[k].m_samples[size_t(at + d)] += shape[d + 2] * height / 100;
  };
  for (int64_t i = 0; i < read.GetLength(); ++i) {
    const char b = read.GetResidue(i);
    if (b == ' ') continue;
    peak(b, read.GetPeaks()[i], 1000);
    if (i == doubleAt) peak(b == 'A' ? 'G' : 'A', read.GetPeaks()[i], 800);
  }
  t.ComputeMaximum();
}
}  // namespace

TEST(ContigEdit, NextMutation) {
  const uint8_t saved = g_ProjectSettings.nMinMutationQ;
  const int savedNeighbourQ = g_nMinNeighborQ;
  g_ProjectSettings.nMinMutationQ = 20;  // the fixture's bases have quality 30
  g_nMinNeighborQ = 20;
  struct Case {
    const char* text;
    int64_t from, point;
    // With traces on every read, a double peak under base hetBase of read
    // hetRead (counting gaps), and the column the heterozygous search finds.
    int hetRead = -1;
    int64_t hetBase = -1, heterozygous = -1;
  } cases[] = {
      {"ACGTACGT\nACGAACGT\n", 0, 3},
      {"ACGTACGT\nACGAACGT\n", 3, 3},
      {"ACGTACGT\nACGAACGT\n", 4, -1},
      {"ACGTACGT\n    ACGTAAGT\n", 0, -1},
      {"ACGTACGT\n    ACGTAAGT\n", -1, -1},  // before the first read
      {"ACGTACGT\n    TCGTAAGT\n", 2, 4},
      {"ACGT-CGT\nACGTACGT\n", 0, -1},  // a gap against a base is no point mutation of quality
      // The second of three reads disagrees where the first has ended.
      {"ACGTAC\n  GTACGTTA\n     CGTACTA\n", 0, 8},
      {"ACGTACGT\n  GTACGTAC\n", 0, -1, 1, 3, 5},
      {"ACGTACGT\n  GTACGTAC\n", 5, -1, 1, 3, 5},
      {"ACGTACGT\n  GTACGTAC\n", 6, -1, 1, 3, -1},
      {"ACGTACGT\n  GTACGTAC\n", 0, -1, 0, 1, 1},
      // The read's own position counts its gaps.
      {"ACGTTACGT\n  GT-ACGTAC\n", 0, -1, 1, 4, 6},
      // A read starting after the searched column is reached by the walk.
      {"ACGTACGT\n  GTACGTAC\n      GTACGT\n", 3, -1, 2, 2, 8},
      // No double peak at all.
      {"ACGTACGT\n  GTACGTAC\n", 0, -1, 1, -1, -1},
  };
  for (const Case& c : cases) {
    OneContig s(c.text);
    EXPECT_EQ(FindNextPointMutation(s.contig(), c.from), c.point) << c.text << " from " << c.from;
    // Reads without trace samples are never tested for double peaks.
    if (c.hetRead >= 0)
      for (size_t r = 0; r < s.reads.size(); ++r) GiveTraces(s.reads[r], int(r) == c.hetRead ? c.hetBase : -1);
    EXPECT_EQ(FindNextHeterozygous(s.contig(), c.from), c.heterozygous) << c.text << " from " << c.from;
  }
  g_ProjectSettings.nMinMutationQ = saved;
  g_nMinNeighborQ = savedNeighbourQ;
}

// An end deletion may trim the contig, but every column that stays must
// keep a read under it: another read reaching the same end from inside the
// stretch, a reference under it or a second read at column 0 does not
// cover the columns between.
TEST(ContigEdit, EndDeletionsThatWouldUncoverColumnsAreRefused) {
  struct Case {
    const char* name;
    const char* text;
    int read;
    int64_t column, count;
    bool allowed;
  } cases[] = {
      {"another read ends there but starts inside", "ACGTACGTAC\n       TAC\n", 0, 5, 5, false},
      {"a reference does not count", "ACGTACGTAC\nACGTACGTAC R\n       TAC\n", 0, 5, 5, false},
      {"a short read at column 0", "ACGTACGTAC\nACG\n", 0, 0, 5, false},
      {"the gaps before the stretch widen it", "ACGTA--GTAC\n       GTAC\n", 0, 7, 4, false},
      {"the other read covers what stays", "ACGTACGTAC\n     CGTAC\n", 0, 5, 5, true},
      {"the contig's end is trimmed", "ACGTACGTAC\nACGTAC\n", 0, 6, 4, true},
      {"the next read starts inside the trimmed columns", "ACGTACGTAC\n   TACGTACGT\n", 0, 0, 5, true},
      {"a second read at column 0 covers them", "ACGTACGTAC\nACGTACG\n", 0, 0, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneContig s(c.text);
    const std::string before = s.Dump();
    EXPECT_EQ(s.project.TypeInRead(s.contig(), s.reads[size_t(c.read)], c.column, c.count, ' '), c.allowed);
    s.Check("after");
    if (!c.allowed) {
      EXPECT_EQ(s.Dump(), before);
    }
  }
}

// Long random sessions of edits, undos and redos on contigs with reads
// nested at the ends and sometimes a reference: after every step the
// contig is sound (every column covered, one state per column, distinct
// orders), the rows and the chain order are those of the same point in
// the history, and a contig away from its saved mark counts as modified.
TEST(ContigEdit, RandomSessionsKeepEveryColumnCovered) {
  for (unsigned seed = 1; seed <= 1000; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::string genome;
    for (int i = 0; i < 48; ++i) genome += "ACGT"[pick(0, 3)];
    std::vector<std::pair<int, std::string>> lines;
    int end = 0;
    const int reads = pick(2, 6);
    for (int r = 0; r < reads; ++r) {
      // Each read starts inside what the reads before cover; some end
      // together, some lie wholly inside another.
      const int offset = r == 0 ? 0 : pick(std::max(0, end - 12), std::max(0, end - 1));
      const int length = std::min(pick(2, 14), int(genome.size()) - offset);
      std::string read = genome.substr(size_t(offset), size_t(length));
      if (pick(0, 2) == 0) read[size_t(pick(0, length - 1))] = "ACGT"[pick(0, 3)];
      lines.emplace_back(offset, std::string(size_t(offset), ' ') + read + "\n");
      end = std::max(end, offset + length);
    }
    if (pick(0, 3) == 0) {
      const int from = pick(0, end - 1);
      lines.emplace_back(from, std::string(size_t(from), ' ') +
                                   genome.substr(size_t(from), size_t(pick(1, end - from))) + " R\n");
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string text;
    for (const auto& line : lines) text += line.second;
    OneContig s(text);
    s.freeKeepBases = false;
    auto state = [&s]() { return s.Dump(); };
    // Reads that start together: a reversal and its undo keep their order.
    auto chainOf = [&s]() {
      std::vector<uint64_t> ids;
      for (const CContigMember* m = s.contig().m_pFirstMember; m; m = m->m_pNext) ids.push_back(m->m_nId);
      return ids;
    };
    std::vector<std::string> states{state()};
    std::vector<std::vector<uint64_t>> chains{chainOf()};
    size_t at = 0;  // the place in states of the contig now
    for (int step = 0; step < 80; ++step) {
      CContig& c = s.contig();
      const int64_t len = c.m_consensus.GetLength();
      // The window shows no row of the reference to type in.
      std::vector<CContigMember*> rows;
      for (CContigMember* m = c.m_pFirstMember; m; m = m->m_pNext)
        if (!m->m_bReference) rows.push_back(m);
      CContigMember* m = rows[size_t(pick(0, int(rows.size()) - 1))];
      const int64_t column = m->m_nOffset + pick(0, std::max(0, int(m->m_read.GetLength()) - 1));
      const char letter = " ACGT"[pick(0, 4)];
      const CUndo* before = c.m_history.m_pCurrent;
      const std::string was = state();
      const int kind = pick(0, 13);
      SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(kind) + " at " +
                   std::to_string(column) + " on\n" + was);
      bool stepped = false, reversal = false;
      switch (kind) {
        case 0: case 1: case 2: case 3: case 4:
          // Deletions at the ends of reads most of all.
          s.project.TypeInRead(c, m, pick(0, 1) ? column : pick(0, 1) ? m->m_nOffset : column, pick(0, 5),
                               kind < 3 ? ' ' : letter);
          break;
        case 5: s.project.TypeConsensus(c, pick(0, int(len) - 1), pick(0, 2), letter); break;
        case 6: s.project.DeleteColumns(c, pick(0, int(len) - 1), pick(1, 4)); break;
        case 7: s.project.MarkCorrect(c, pick(0, int(len) - 1)); break;
        case 8: s.project.ReverseContig(c); break;
        case 9: s.project.SetNumberingOrigin(c, pick(0, int(len))); break;
        case 10: case 11:
          if (c.CanUndo()) {
            reversal = dynamic_cast<const CContig::CContigRevCompUndo*>(c.m_history.m_pCurrent) != nullptr;
            s.project.ContigUndo(c);
            ASSERT_GT(at, 0u);
            --at;
            stepped = true;
          }
          break;
        default:
          if (c.CanRedo()) {
            s.project.ContigRedo(c);
            reversal = dynamic_cast<const CContig::CContigRevCompUndo*>(c.m_history.m_pCurrent) != nullptr;
            ASSERT_LT(at + 1, states.size());
            ++at;
            stepped = true;
          }
          break;
      }
      s.Check("step " + std::to_string(step));
      for (uint8_t st : c.m_consensus.GetStates()) ASSERT_LE(st, 3) << "column state";
      const std::string now = state();
      if (stepped) {
        ASSERT_EQ(now, states[at]) << "undo or redo to state " << at;
        // Other records may put reads of one start column in another order;
        // a reversal gives back the order the chain last had there.
        if (reversal) {
          ASSERT_EQ(chainOf(), chains[at]) << "chain order after undo or redo of a reversal";
        }
        chains[at] = chainOf();
      } else if (c.m_history.m_pCurrent != before) {
        states.resize(at + 1);
        chains.resize(at + 1);
        states.push_back(now);
        chains.push_back(chainOf());
        ++at;
        if (!c.CanUndo()) states = {now}, chains = {chainOf()}, at = 0;
      } else {
        ASSERT_EQ(now, was) << "a refused edit changed the contig";
      }
      if (!c.m_history.IsAtSaved()) {
        ASSERT_TRUE(s.project.IsProjectModified());
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Reads that start together keep their chain order through Reverse+Complement
// and its undo; the names from the first read follow that order.
TEST(ContigEdit, UndoOfReverseRestoresTheChainOrder) {
  OneContig s("ACGTA\nACGTACGTAC\nACGTACG\n");
  std::vector<const CContigMember*> before;
  for (const CContigMember* m = s.contig().m_pFirstMember; m; m = m->m_pNext) before.push_back(m);
  std::u16string name;
  s.contig().m_nNumber = 1;
  s.contig().GetName(name, 1);
  EXPECT_EQ(name, u"Contig_r0");
  s.project.ReverseContig(s.contig());
  s.project.ContigUndo(s.contig());
  std::vector<const CContigMember*> after;
  for (const CContigMember* m = s.contig().m_pFirstMember; m; m = m->m_pNext) after.push_back(m);
  EXPECT_EQ(after, before);
  s.contig().GetName(name, 1);
  EXPECT_EQ(name, u"Contig_r0");
  // Redo gives the reversed order again, and another round trip changes nothing.
  s.project.ContigRedo(s.contig());
  std::vector<const CContigMember*> reversed;
  for (const CContigMember* m = s.contig().m_pFirstMember; m; m = m->m_pNext) reversed.push_back(m);
  s.project.ContigUndo(s.contig());
  s.project.ContigRedo(s.contig());
  std::vector<const CContigMember*> again;
  for (const CContigMember* m = s.contig().m_pFirstMember; m; m = m->m_pNext) again.push_back(m);
  EXPECT_EQ(again, reversed);
}
