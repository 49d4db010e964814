// Merging a shared list that two running copies of the program changed: the
// copy that saves later compares its own list ("mine") and the file as the
// other copy left it ("theirs") with the list as it loaded it ("base"), so
// that each side's additions, changes and removals all survive.
#pragma once

#include <map>
#include <utility>
#include <vector>

enum class MergeOutcome {
  kMine,                     // take this side's item (absent: removed here, or on both sides)
  kTheirs,                   // take the other side's (added, changed or removed there only)
  kEditedHereRemovedThere,   // removed there, changed here: kept with this side's change
  kRemovedHereChangedThere,  // removed here, changed there: stays removed
  kChangedOnBothSides,       // present on both sides, different, neither as it was
};

// One item seen from the three sides; null where a side lacks it. same()
// tells whether two present items are equal.
template <typename T, typename Same>
MergeOutcome MergeItem(const T* base, const T* mine, const T* theirs, Same same) {
  auto equal = [&](const T* a, const T* b) { return a && b ? same(*a, *b) : a == b; };
  if (equal(mine, theirs) || equal(base, theirs)) return MergeOutcome::kMine;
  if (equal(base, mine)) return MergeOutcome::kTheirs;
  if (!theirs) return MergeOutcome::kEditedHereRemovedThere;
  if (!mine) return MergeOutcome::kRemovedHereChangedThere;
  return MergeOutcome::kChangedOnBothSides;
}

// Where one item stands in each of the three lists (-1: not there).
struct MergeSlot {
  int base = -1, mine = -1, theirs = -1;
};

// Pairs the items of three lists by key: the n-th item of a key in one list
// meets the n-th item of that key in the others, so that repeated keys pair
// up in order. The slots follow this side's order, then the items only the
// other side has in its order; items only the base has are left out (both
// sides removed them).
template <typename Key>
std::vector<MergeSlot> PairByKey(const std::vector<Key>& base, const std::vector<Key>& mine,
                                 const std::vector<Key>& theirs) {
  using Tagged = std::pair<Key, int>;
  auto index = [](const std::vector<Key>& keys) {
    std::map<Tagged, int> at;
    std::map<Key, int> seen;
    for (int i = 0; i < int(keys.size()); ++i) at.emplace(Tagged(keys[size_t(i)], seen[keys[size_t(i)]]++), i);
    return at;
  };
  const std::map<Tagged, int> inBase = index(base), inTheirs = index(theirs);
  auto find = [](const std::map<Tagged, int>& at, const Tagged& key) {
    auto it = at.find(key);
    return it == at.end() ? -1 : it->second;
  };
  std::vector<MergeSlot> slots;
  std::map<Key, int> seen;
  std::vector<bool> theirsTaken(theirs.size(), false);
  for (int i = 0; i < int(mine.size()); ++i) {
    Tagged key(mine[size_t(i)], seen[mine[size_t(i)]]++);
    MergeSlot s{find(inBase, key), i, find(inTheirs, key)};
    if (s.theirs >= 0) theirsTaken[size_t(s.theirs)] = true;
    slots.push_back(s);
  }
  seen.clear();
  for (int i = 0; i < int(theirs.size()); ++i) {
    Tagged key(theirs[size_t(i)], seen[theirs[size_t(i)]]++);
    if (!theirsTaken[size_t(i)]) slots.push_back(MergeSlot{find(inBase, key), -1, i});
  }
  return slots;
}
