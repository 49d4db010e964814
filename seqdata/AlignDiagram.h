// The layout of an alignment's shaded diagram for publication: sixty columns
// a line, each row's name, its residues in runs of one shade (black boxes
// with white letters for matches, grey boxes for similar residues, plain
// letters for mismatches), and the identity and similarity of a pair. The
// graphics document turns the items into its objects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CAlignRows;

struct AlignDiagramItem {
  enum Kind { kName, kBox, kResidues, kSummary };
  Kind kind;
  int64_t x, y;
  int64_t width;     // boxes and residue runs
  int64_t height;    // boxes
  uint32_t colour;   // box fill or letter colour, 0x00BBGGRR
  std::u16string text;  // names and summary lines
  std::string residues;
};

struct AlignDiagram {
  std::vector<AlignDiagramItem> items;  // in drawing order
  int64_t nameWidth = 0;
  int64_t pitch16 = 0;  // column pitch in sixteenths of a unit
  int64_t pageWidth = 0, pageHeight = 0;
};

constexpr int kAlignDiagramColumns = 60;
constexpr int64_t kAlignDiagramPageWidth = 3400;

// Lays the alignment out for a font of average character width W and line
// height H (document units). The pitch never drops below one character per
// column: long names widen the page instead.
AlignDiagram LayoutAlignDiagram(const CAlignRows& rows, int64_t W, int64_t H);
