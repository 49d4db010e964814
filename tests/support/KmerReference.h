// The seed index's hits worked out the slow way, k-mer against k-mer, as a
// reference for CKmerIndex: the sources' k-mers numbered one source after
// another, in the order the index numbers its entries.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "assembly/model/KmerIndex.h"

// The hits CKmerIndex::CollectCandidates leaves in search.m_hits for the
// query's k-mers in [from, to) (a whole query pairs only with higher slots),
// in their order: by other sequence, diagonal and position.
std::vector<KmerHit> ReferenceHits(const std::vector<KmerSource>& sources, int k, std::string_view query, int64_t slot,
                                   bool queryFresh, int64_t from, int64_t to);

// Every k-mer of the sources, for the capacity of an index over them.
int64_t KmerCount(const std::vector<KmerSource>& sources, int k);
