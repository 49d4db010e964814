// Restriction Map: the analysis dialog, the search and the map window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class CREDatabase;
class CREMapDoc;
class CNucSequenceBase;

// The Restriction Analysis dialog over the database with the region
// [from, to) (the dialog shows from + 1 and to; negative positions may be
// typed when allowNegative is set). False on Cancel; on OK the region holds
// what was typed, not yet clamped.
using RestrictionDialogStep = std::function<bool(CREDatabase& db, int64_t& from, int64_t& to, bool allowNegative)>;
extern RestrictionDialogStep g_RestrictionDialogStep;

// After the dialog: the region [offset + from, offset + to) clamped to the
// sequence, searched with the database's current group and shown in a new map
// window. Null when the region is empty or no window could be made.
CREMapDoc* SearchAndShowRestrictionMap(CREDatabase& db, const CNucSequenceBase& seq, const std::u16string& name,
                                       int64_t from, int64_t to, int64_t offset);

// Gives the sequence documents and the contigs their Restriction Map.
void InstallRestrictionMapCommand();
