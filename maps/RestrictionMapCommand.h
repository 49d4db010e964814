// Restriction Map: the analysis dialog, the search and the map window.
#pragma once

#include <cstdint>
#include <string>

class CREDatabase;
class CREMapDoc;
class CNucSequenceBase;

// After the dialog: the region [from, to) (the caller's positions, clamped to
// the sequence) searched with the group, numbered from offset, and shown in a
// new map window. Null when the region is empty or no window could be made.
CREMapDoc* SearchAndShowRestrictionMap(CREDatabase& db, const CNucSequenceBase& seq, const std::u16string& name,
                                       int64_t from, int64_t to, const std::u16string& group, int64_t offset);

// Gives the sequence documents and the contigs their Restriction Map.
void InstallRestrictionMapCommand();
