// Restriction Map from a sequence window or a contig: the analysis dialog,
// the search over the chosen region and the map window.
#include "maps/RestrictionMapCommand.h"

#include <algorithm>
#include <memory>

#include "appcore/ActivityMask.h"
#include "assembly/model/ProjectModel.h"
#include "maps/REMapWindow.h"
#include "seqdata/REDatabase.h"
#include "seqdata/RestrictionMap.h"

RestrictionDialogStep g_RestrictionDialogStep;

CREMapDoc* SearchAndShowRestrictionMap(CREDatabase& db, const CNucSequenceBase& seq, const std::u16string& name,
                                       int64_t from, int64_t to, int64_t offset) {
  const int64_t L = seq.GetLength();
  from = std::max<int64_t>(0, std::min(L, offset + from));
  to = std::max<int64_t>(0, std::min(L, offset + to));
  if (from >= to) return nullptr;
  auto record = std::make_unique<CRestrictionMap>();
  {
    CActivityScope activity(ActivityBitMask(kActRestrictionMap));
    record->Search(db, seq, name, from, to, db.m_strCurrentGroup, offset);
  }
  return OpenRestrictionMapWindow(std::move(record), name);
}

void CREDatabase::ShowRestrictionMap(const CNucSequenceBase& seq, const std::u16string& name, int64_t from,
                                     int64_t to, int64_t offset) {
  CActivityScope activity(ActivityBitMask(kActRestrictionEnzymes));
  int64_t dialogFrom = from - offset, dialogTo = to - offset;
  if (!g_RestrictionDialogStep || !g_RestrictionDialogStep(*this, dialogFrom, dialogTo, offset > 0)) return;
  CActivityScope searching(ActivityBitMask(kActRestrictionMap));
  SearchAndShowRestrictionMap(*this, seq, name, dialogFrom, dialogTo, offset);
}

namespace {
void ShowForContig(const CNucSequenceBase& seq, const std::u16string& name, int64_t from, int64_t to, int64_t offset) {
  if (g_pREDatabase) g_pREDatabase->ShowRestrictionMap(seq, name, from, to, offset);
}
}  // namespace

void InstallRestrictionMapCommand() { g_pfnContigRestrictionMap = ShowForContig; }
