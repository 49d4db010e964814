// Restriction Map from a sequence window or a contig: the analysis dialog,
// the search over the chosen region and the map window.
#include "maps/RestrictionMapCommand.h"

#include <algorithm>
#include <memory>

#include "appcore/ActivityMask.h"
#include "assembly/model/ProjectModel.h"
#include "maps/EnzymeDialogs.h"
#include "maps/REMapWindow.h"
#include "seqdata/REDatabase.h"
#include "seqdata/RestrictionMap.h"
#include "shell/UiWindows.h"

CREMapDoc* SearchAndShowRestrictionMap(CREDatabase& db, const CNucSequenceBase& seq, const std::u16string& name,
                                       int64_t from, int64_t to, const std::u16string& group, int64_t offset) {
  const int64_t L = seq.GetLength();
  from = std::max<int64_t>(0, std::min(L, from));
  to = std::max<int64_t>(0, std::min(L, to));
  if (from >= to) return nullptr;
  // The search, the measuring of the labels and the layout keep the user waiting.
  CWaitCursor wait;
  auto record = std::make_unique<CRestrictionMap>();
  {
    CActivityScope activity(ActivityBitMask(kActRestrictionMap));
    record->Search(db, seq, name, from, to, group, offset);
  }
  return OpenRestrictionMapWindow(std::move(record), name);
}

void CREDatabase::ShowRestrictionMap(const CNucSequenceBase& seq, const std::u16string& name, int64_t from,
                                     int64_t to, int64_t offset) {
  CActivityScope activity(ActivityBitMask(kActRestrictionEnzymes));
  const auto choice = RunRestrictionAnalysisDialog(*this, seq.GetLength(), from, to, offset);
  if (!choice) return;
  SearchAndShowRestrictionMap(*this, seq, name, choice->from, choice->to, choice->group, offset);
}

namespace {
void ShowForContig(const CNucSequenceBase& seq, const std::u16string& name, int64_t from, int64_t to, int64_t offset) {
  if (g_pREDatabase) g_pREDatabase->ShowRestrictionMap(seq, name, from, to, offset);
}
}  // namespace

void InstallRestrictionMapCommand() { g_pfnContigRestrictionMap = ShowForContig; }
