// The assembler: greedy passes that index every cluster's working consensus
// by k-mers, compare the clusters on worker threads, record each cluster's
// best overlap and join the best pairs, then orient the clusters and hand
// them to the project as contigs. Results do not depend on the number of
// workers: equal scores are always resolved by slot and column.
#pragma once

#include <atomic>
#include <functional>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "assembly/model/KmerIndex.h"
#include "assembly/model/ProjectModel.h"
#include "seqdata/Alignment.h"

class CAssemblyJob;

class CAssemblyCluster {
 public:
  using ContigPos = std::list<CContig>::iterator;
  CAssemblyCluster(ContigPos contig, ContigPos listEnd, CContigMember* first)
      : m_contig(contig), m_listEnd(listEnd), m_pFirstMember(first) {}

  bool StandsForContig() const { return m_contig != m_listEnd; }
  int64_t ColumnExtent() const;
  const CNucSequence& BuildConsensus();
  // The consensus of a cluster that joined, from its members.
  void MakeJoinedConsensus();
  void RecordBestPair(CAssemblyCluster* partner, int64_t score, int64_t partnerStart, int64_t partnerEnd,
                      int64_t ownStart, int64_t ownEnd, int64_t partnerSlot, bool reversed);
  // This cluster absorbs root; true when joined.
  bool Join(CAssemblyCluster* root, const CAssemblyJob& job);
  void Reverse();
  // Pads the members with the gap columns an alignment places after each column.
  void InsertGaps(const std::vector<uint32_t>& counts);
  CContigMember* FindReference() const;
  CAssemblyCluster* Root();

  ContigPos m_contig;
  ContigPos m_listEnd;
  CContigMember* m_pFirstMember;
  CAssemblyCluster* m_pMergedInto = nullptr;
  CNucSequence m_consensus;
  std::vector<int64_t> m_basePositions;  // gapped column of each ungapped base
  std::string m_ungapped;
  bool m_bReversedInPass = false;
  bool m_bJoined = false;
  bool m_bFresh = true;
  bool m_bConsensusStale = false;  // joined; its consensus not made yet

  // The best pair of the pass.
  CAssemblyCluster* m_pPartner = nullptr;
  int64_t m_nPartnerSlot = -1;
  CContigMember* m_pStartMember = nullptr;
  CContigMember* m_pEndMember = nullptr;
  int64_t m_nStartCount = 0;
  int64_t m_nOwnStart = 0;
  int64_t m_nEndCount = 0;
  int64_t m_nOwnEnd = 0;
  int64_t m_nPartnerStart = 0;
  int64_t m_nPartnerEnd = 0;
  std::atomic<int64_t> m_nBestScore{-1};
  bool m_bPairReversed = false;
  std::mutex m_lock;
};

struct AssemblyWorkerArgs {
  CAssemblyJob* job;
  const CKmerIndex* index8;
  const CKmerIndex* first30;
  const CKmerIndex* last30;
};

// One overlap candidate of a query and the alignment that tests it.
struct CandidateAlignment {
  int64_t other = 0;  // the other cluster's slot
  int64_t otherColumn = 0, queryColumn = 0;  // the anchor, gapped
  bool reversed = false;  // the query reverse-complemented
  int64_t score = CBandedAlignment::kFailed;
  int64_t otherStart = 0, otherEnd = 0, queryStart = 0, queryEnd = 0;
};

// A query's candidates of both strands, in the order the index gave them.
struct QueryCandidates {
  std::vector<CandidateAlignment> items;
  std::string reversed;  // the query's consensus reverse-complemented
  // Room for the ungapped query and the column of each of its bases.
  std::string work;
  std::vector<int64_t> positions;
};

class CAssemblyJob {
 public:
  CAssemblyJob(std::atomic<bool>& cancel, std::atomic<int>& percent) : m_cancel(cancel), m_percent(percent) {}

  // Scores, minimum overlap, quality difference and IUPAC flag of the project.
  void TakeSettings(const CSeqProjectCore& project);
  void AddCluster(CAssemblyCluster::ContigPos contig, CAssemblyCluster::ContigPos listEnd, CContigMember* first);
  // Runs the passes and hands the clusters over as contigs. An exception of
  // any phase or worker (memory running out) ends the passes; the joins
  // made so far are handed over before it reaches the caller.
  void Assemble(CSeqProjectCore& project);

  // The phases, open for tests.
  void BuildIndexes(CKmerIndex& index8, CKmerIndex& first30, CKmerIndex& last30);
  void CompareClusters(const AssemblyWorkerArgs& args, int base);
  // The candidates of the cluster in slot q, both strands; the alignments of
  // each, which record the other cluster's best pair; then the query's own.
  void CollectCandidates(const AssemblyWorkerArgs& args, int64_t q, CKmerSearch& search, QueryCandidates& out);
  void AlignCandidate(int64_t q, const QueryCandidates& query, CandidateAlignment& item);
  void RecordQueryBest(int64_t q, const QueryCandidates& query);
  void MergeBestPairs();
  void FixOrientation();
  void HandOver(CSeqProjectCore& project);
  void HandOverChain(CSeqProjectCore& project, CContigMember* head);
  CAssemblyCluster::ContigPos FindReusableContig(CSeqProjectCore& project, CContigMember* head);
  void FitReference(CSeqProjectCore& project, CAssemblyCluster& cluster);

  std::vector<std::unique_ptr<CAssemblyCluster>> m_clusters;
  std::vector<CAssemblyCluster::ContigPos> m_mergedAway;
  CNucScoreMatrix m_matrix{};
  int32_t m_nMatch = 18;
  int32_t m_nMismatch = -99;
  int32_t m_nGapOpen = -50;
  int32_t m_nGapExtension = -100;
  int32_t m_nMinOverlap = 40;
  int32_t m_nMinDeltaQ = 20;
  bool m_bUseIupac = false;
  int m_nWorkers = 1;      // clamped to 1..kMostWorkers
  int m_nPasses = 0;       // passes run, for tests
  std::vector<int> m_progressBases;
  // Called on the job thread at the start of each phase ("index", "compare",
  // "merge") and after each join ("join"); tests stop the run from here.
  std::function<void(const char*)> m_phaseHook;
  // Called on a worker before each candidate's alignment; tests make one fail.
  std::function<void()> m_alignHook;

 private:
  void Phase(const char* name);
  void RunPasses(CKmerIndex& index8, CKmerIndex& first30, CKmerIndex& last30);
  // Progress only rises, whichever worker reports it.
  void RaisePercent(int percent);
  std::atomic<bool>& m_cancel;
  std::atomic<int>& m_percent;
};

// Progress over the passes: each pass's comparison takes 45 percent of what
// is left; the next pass starts from NextProgressBase. Within a comparison,
// counter of clusters taken (it can run past clusters at the very end).
int NextProgressBase(int base);
int ComparisonProgress(int base, int64_t counter, int64_t clusters);
