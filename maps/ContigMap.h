// The contig map: one bar per read of a contig at its place along the
// contig, its name above it, reads stacked in lanes so that neither bars nor
// names overlap, and a numbered scale along the bottom.
#pragma once

#include <string>

class CContig;
class CGraphicsDoc;

// Fills doc with the map of contig (replacing nothing: doc should be empty).
// False, with nothing added, for a contig whose consensus is empty.
bool BuildContigMap(CGraphicsDoc* doc, const CContig& contig);
// Opens the map in a new graphics window titled "<project> - Sequencing Map".
// Null when the contig is empty or no window could be made.
CGraphicsDoc* ShowContigMap(const CContig& contig);
