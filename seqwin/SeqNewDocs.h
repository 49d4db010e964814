// New sequence windows made from existing sequences: a stretch of
// nucleotides, the translation of a stretch, the reverse translation of a
// protein.
#pragma once

#include <cstdint>
#include <string>

class CNucSequenceBase;
class CNucSeqDoc;

// A stretch [from, to) (to < 0: the end; to < from: the reverse strand) in a
// new nucleotide window, marked modified; null when none could be made. The
// caller sets the title.
CNucSeqDoc* OpenSelectionInNewDocument(const CNucSequenceBase& seq, int64_t from, int64_t to);
// The translation of [from, to) (to < 0: the end; to < from: the reverse
// strand) in a new protein window named after sourceName (may be null).
// Returns the number of bases covered; below 3 nothing is made.
int64_t OpenTranslationInNewDocument(const CNucSequenceBase& seq, int geneticCode, int64_t from, int64_t to,
                                     const char16_t* sourceName);
// name less the extension of its last path component when that extension is
// empty or one of the listed ones (case ignored).
std::u16string DropSeqExtension(const std::u16string& name, const char* const* extensions);
