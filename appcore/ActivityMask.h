// A record of which tracked operations are running, sent with crash reports.
// Written from any thread without a lock: the value is diagnostic only.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<uint64_t> g_ActivityMask;

// Bit numbers of the tracked operations.
enum ActivityBit : unsigned {
  kActFileDialog = 0,
  kActAssembly1 = 1,
  kActAssembly2 = 2,
  kActReadProject = 3,
  kActReadAbif = 4,
  kActReadScf = 5,
  kActReadFastaRecord = 6,
  kActReadSff = 7,
  kActSplitContig = 8,
  kActRemoveRead = 9,
  kActDrawContig = 10,
  kActDisassemble = 11,
  kActWriteAbif = 12,
  kActWriteProject = 13,
  kActWriteSeqFile = 14,
  kActWriteScf = 15,
  kActExportProject = 16,
  kActReplaceResidues = 18,
  kActSpliceTrace = 19,
  kActEditConsensus = 20,
  kActCopyResidues = 21,
  kActDrawSequence = 22,
  kActFindPattern = 23,
  kActVector5 = 24,
  kActVector3 = 25,
  kActAssembly27 = 27,
  kActMakeConsensus = 28,
  kActTranslate = 31,
  kActDrawChromatogram = 32,
  kActDrawContig33 = 33,
  kActReadGraphics = 34,
  kActDrawGraphics = 35,
  kActRestrictionMap = 36,
  kActRestrictionEnzymes = 37,
  kActRebaseImport = 38,
  kActReadVectorList = 39,
  kActVectorListDialog = 40,
  kActProjectAddFiles = 41,
  kActDrawContig42 = 42,
  kActRevCompContig = 43,
  kActCopyChromatogram = 46,
  kActBlast = 47,
  kActPrintChromatogram = 48,
  kActPrintContig = 49,
  kActApproxSearch = 50,
  kActRestrictionReport = 51,
  kActHelpContents = 52,
  kActOpenOneFile = 53,
  kActAssembleProject = 54,
  kActHelpEverRun = 55,
};

constexpr uint64_t ActivityBitMask(unsigned bit) { return uint64_t(1) << bit; }

// Sets its bits for its lifetime and puts the mask it found back on exit,
// on normal return and on unwinding alike.
class CActivityScope {
 public:
  explicit CActivityScope(uint64_t bits) : m_saved(g_ActivityMask.load(std::memory_order_relaxed)) {
    g_ActivityMask.store(m_saved | bits, std::memory_order_relaxed);
  }
  ~CActivityScope() { g_ActivityMask.store(m_saved, std::memory_order_relaxed); }
  CActivityScope(const CActivityScope&) = delete;
  CActivityScope& operator=(const CActivityScope&) = delete;

  uint64_t GetSaved() const { return m_saved; }

 private:
  uint64_t m_saved;
};
