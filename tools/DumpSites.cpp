// seqdump --sites: after each nucleotide record, the cuts of every entry of
// the shipped enzyme database (Tessarin2.reb beside seqdump) that cuts it:
//   sites<TAB>name<TAB>top-strand cuts, ascending, 0-based
// searched over the whole record, circular when the record says so; on a
// circle a cut at the origin is written 0.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "seqdata/RestrictionMap.h"
#include "platform/core/Text.h"
#include "tools/Dump.h"

bool g_bDumpSites = false;

namespace {

std::string ExecutableFolder() {
  std::string path(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return ".";
  path.resize(static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

CREDatabase& ShippedDatabase() {
  static std::unique_ptr<CREDatabase> db;
  if (!db) {
    db = std::make_unique<CREDatabase>();
    std::string path = ExecutableFolder() + "/" + kREDatabaseFileName;
    if (!db->Load(path, false)) {
      std::fprintf(stderr, "seqdump: cannot read the enzyme database %s\n", path.c_str());
      std::exit(2);
    }
  }
  return *db;
}

}  // namespace

void DumpSites(DumpWriter& out, const CSequence& seq) {
  const auto* nuc = dynamic_cast<const CNucSequenceBase*>(&seq);
  if (!g_bDumpSites || !nuc) return;
  CREDatabase& db = ShippedDatabase();
  CRestrictionMap map;
  map.Search(db, *nuc, u"", 0, nuc->GetLength(), u"", 0);
  const int64_t L = map.m_Sequence.GetLength();
  std::map<const CREnzyme*, std::vector<int64_t>> cuts;
  for (const CRESite& s : map.m_Sites) {
    int64_t top = s.m_nTopCut;
    if (s.m_bCircular && L > 0)
      top = ((top % L) + L) % L;
    else if (top <= 0 || top >= L)
      continue;
    cuts[s.m_pEnzyme].push_back(top);
  }
  for (const CREnzyme& e : map.m_Enzymes) {
    auto it = cuts.find(&e);
    if (it == cuts.end()) continue;
    std::sort(it->second.begin(), it->second.end());
    std::string text = Utf16ToUtf8(e.m_strName) + "\t";
    for (size_t i = 0; i < it->second.size(); ++i) text += (i ? " " : "") + std::to_string(it->second[i]);
    out.Line("sites", text);
  }
}
