// The vector searches in their plain form: every row of the walk over every
// read position, without the bound that stops the program's searches early
// and one row at a time. The program's searches must give the same answers.
#pragma once

#include <cstdint>
#include <string_view>

#include "seqdata/Alignment.h"
#include "seqdata/Sequence.h"
#include "seqdata/VectorSeqs.h"

CVectorMatch MatchVectorAt5PrimeEveryRow(const CNucSequenceBase& read, std::string_view vector,
                                         int64_t lastUsefulEnd = INT64_MAX);
CVectorMatch MatchVectorAt3PrimeEveryRow(const CNucSequenceBase& read, int64_t from, std::string_view vector);

// The trims FindVectorTrim5 and FindVectorTrim3 choose, from these searches.
CVectorTrim VectorTrim5EveryRow(const CNucSequenceBase& read, const CVectorSeqs& list);
CVectorTrim VectorTrim3EveryRow(const CNucSequenceBase& read, int64_t from, const CVectorSeqs& list);
