// The ".gpj" project file: the read record, the contig record and the
// envelope with its sections, in every layout from version 0x0100 on.
#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_set>

#include "appcore/ActivityMask.h"
#include "appcore/FileExceptions.h"
#include "assembly/model/ProjectModel.h"
#include "platform/core/ByteOrder.h"
#include "platform/core/File.h"
#include "platform/core/ParallelFor.h"
#include "platform/core/TestSeams.h"
#include "platform/core/Text.h"
#include "seqdata/VectorSeqs.h"

namespace {
// Every read record holds at least this many bytes, so a count larger than
// the bytes left allow is refused before anything is made. Current layouts:
// three empty trace records of 19 bytes, an empty traces record of 24, ids,
// flags, offset and two empty strings (23, or 27 with the display order).
// Older layouts: two links, two empty sequence records, trims, flags, the
// skipped bytes, the time stamp and two empty strings.
constexpr uint64_t kMinMemberRecord = 3 * 19 + 24 + 23;
constexpr uint64_t kMinOldMemberRecord = 8 + 2 * 5 + 8 + 1 + 3 + 4 + 8 + 8 + 1 + 2;

uint64_t BytesLeft(const CInputFile& file) {
  uint64_t end = uint64_t(file.m_nStartOffset) + file.m_nLength;
  uint64_t at = file.GetPosition();
  return at < end ? end - at : 0;
}

void Skip(CInputFile& file, uint64_t n) {
  uint8_t buf[16];
  while (n) {
    uint64_t k = std::min<uint64_t>(n, sizeof buf);
    file.ReadBytes(buf, k);
    n -= k;
  }
}

uint8_t ReadByte(CInputFile& file) {
  uint8_t b;
  file.ReadBytes(&b, 1);
  return b;
}

void WriteI32(CFile& file, int32_t v) {
  uint8_t b[4];
  WriteLE32(b, static_cast<uint32_t>(v));
  file.Write(b, 4);
}

void WriteByte(CFile& file, bool v) {
  uint8_t b = v ? 1 : 0;
  file.Write(&b, 1);
}

// A byte written back exactly as it was read.
void WriteRawByte(CFile& file, uint8_t b) { file.Write(&b, 1); }

void WriteWide(CFile& file, const std::u16string& s) {
  WriteI32(file, static_cast<int32_t>(s.size()));
  std::string units(s.size() * 2, '\0');
  for (size_t i = 0; i < s.size(); ++i) WriteLE16(&units[2 * i], s[i]);
  file.Write(units.data(), units.size());
}

bool EndsWithNoCase(const std::u16string& s, std::u16string_view suffix) {
  if (s.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    char16_t a = s[s.size() - suffix.size() + i], b = suffix[i];
    if (a < 128) a = static_cast<char16_t>(std::tolower(a));
    if (a != b) return false;
  }
  return true;
}

// A nucleotide record of the oldest layout read into a trace sequence: no peaks.
void ReadPlainRecord(CTraceSequence& seq, CInputFile& file, int version) {
  seq.CNucSequenceBase::ReadVersioned(file, version);
  std::fill(seq.GetPeakBuffer().begin(), seq.GetPeakBuffer().end(), -1);
}

void ReadConsensus(CConsensusSequence& seq, CInputFile& file, int version) {
  seq.CNucSequenceBase::ReadVersioned(file, version);
  std::vector<uint8_t>& states = seq.GetStateBuffer();
  states.resize(static_cast<size_t>(seq.GetLength()));
  if (!states.empty()) file.ReadBytes(states.data(), states.size());
}
}  // namespace

namespace {
// Runs work(0) .. work(n - 1) spread over the trace threads; work touches
// nothing but its own item. What a worker throws (running out of memory)
// stops the others and is thrown here, as it would be without threads.
template <class Work>
void RunSideBySide(size_t n, const Work& work) {
  const int asked = g_TestSeams.projectTraceThreads.load(std::memory_order_relaxed);
  const int workers = asked > 0 ? asked : WorkerCount();
  ParallelFor(static_cast<int64_t>(n), workers, EWorkerPriority::kNormal,
              [&](int64_t i) { work(static_cast<size_t>(i)); });
}
}  // namespace

// Decoding the range-coded traces is most of a load: the reads' trace blocks
// are read as they come and decoded side by side in batches, which keeps the
// coded bytes held at once small. The reads whose trace block is damaged
// are listed, in the order they were read, those found by decoding once
// their batch is decoded.
class CTraceDecodeQueue {
 public:
  explicit CTraceDecodeQueue(std::vector<std::u16string>& damaged) : m_damaged(damaged) {}
  // Reads m's trace block; a block of the current coding waits in the queue.
  void ReadBlock(CContigMember& m, CInputFile& file, int v, bool* damaged) {
    m_blocks.emplace_back();
    ReadTraceBlock(m.m_traces, file, v, damaged, &m_blocks.back());
    if (!m_blocks.back().pending) {
      m_blocks.pop_back();
      return;
    }
    m_reads.push_back(&m);
    m_bytes += m_blocks.back().coded.size();
    if (m_bytes >= kBatchBytes) Decode();
  }
  void NoteDamaged(const std::u16string& read) { m_damaged.push_back(read); }
  // Decodes what waits.
  void Finish() {
    Decode();
    for (const CContigMember* m : m_failed) m_damaged.push_back(m->m_name);
    m_failed.clear();
  }

 private:
  static constexpr size_t kBatchBytes = size_t(4) << 20;

  void Decode() {
    std::vector<char> ok(m_reads.size());
    RunSideBySide(m_reads.size(), [&](size_t i) { ok[i] = DecodeTraceBlock(m_reads[i]->m_traces, m_blocks[i]); });
    for (size_t i = 0; i < m_reads.size(); ++i)
      if (!ok[i]) m_failed.push_back(m_reads[i]);
    m_reads.clear();
    m_blocks.clear();
    m_bytes = 0;
  }

  std::vector<std::u16string>& m_damaged;
  std::vector<CContigMember*> m_reads;
  std::vector<CCodedTraceBlock> m_blocks;
  std::vector<const CContigMember*> m_failed;
  size_t m_bytes = 0;
};

// Coding the traces is most of a save: the reads' trace blocks are coded
// side by side in batches ahead of the writer, in the order it writes them.
class CTraceEncodeAhead {
 public:
  explicit CTraceEncodeAhead(std::vector<const CContigMember*> order) : m_order(std::move(order)) {}
  // m's coded block when m is the next read in the order, else null.
  const std::vector<uint8_t>* Take(const CContigMember& m) {
    if (m_next >= m_order.size() || m_order[m_next] != &m) return nullptr;
    if (m_next >= m_batchStart + m_blocks.size()) EncodeBatch();
    return &m_blocks[m_next++ - m_batchStart];
  }

 private:
  static constexpr uint64_t kBatchSamples = uint64_t(4) << 20;

  void EncodeBatch() {
    m_batchStart = m_next;
    size_t end = m_next;
    uint64_t samples = 0;
    while (end < m_order.size() && (end == m_next || samples < kBatchSamples)) {
      const CTraces& t = m_order[end++]->m_traces;
      samples += uint64_t(std::max(t.m_nPoints, 0)) * uint64_t(std::max(t.m_nChannels, 0)) + 1;
    }
    m_blocks.resize(end - m_next);
    RunSideBySide(m_blocks.size(), [&](size_t i) { m_order[m_batchStart + i]->m_traces.EncodeCompressed(m_blocks[i]); });
  }

  std::vector<const CContigMember*> m_order;
  std::vector<std::vector<uint8_t>> m_blocks;
  size_t m_next = 0, m_batchStart = 0;
};

void ReadMemberRecord(CContigMember& m, CInputFile& file, int v, COldMemberExtras* extras, CTraceDecodeQueue* queue) {
  CContig* contig = extras ? extras->contig : nullptr;
  bool traceDamaged = false;
  if (v < kProjectNewBody) {
    int32_t prev = file.ReadInt();
    int32_t next = file.ReadInt();
    if (extras) extras->prevIndex = prev, extras->nextIndex = next;
    if (contig && prev < 0 && next >= 0) {
      *contig = CContig(contig->m_pProject);
      contig->m_pFirstMember = &m;
    }
  }
  if (v >= kProjectTraces) {
    m.m_read.ReadVersioned(file, v);
    m.m_leftClip.ReadVersioned(file, v);
    if (v >= kProjectNewBody) m.m_rightClip.ReadVersioned(file, v);
    if (queue) queue->ReadBlock(m, file, v, &traceDamaged);
    else ReadTraceBlock(m.m_traces, file, v, nullptr);
    if (v < kProjectNewBody) {
      int32_t number = file.ReadInt();
      if (contig) contig->m_nNumber = number;
    }
    m.m_nVector5Id = file.ReadInt();
    m.m_nVector3Id = file.ReadInt();
  } else {
    ReadPlainRecord(m.m_read, file, v);
    ReadPlainRecord(m.m_leftClip, file, v);
    int32_t left = file.ReadInt();
    int32_t right = file.ReadInt();
    m.m_read.SetTrimsFromFile(left, right);
    m.m_nVector5Id = m.m_nVector3Id = -1;
  }
  m.m_read.m_nVector5Id = m.m_nVector5Id;
  m.m_read.m_nVector3Id = m.m_nVector3Id;
  if (v < kProjectNewBody) m.SplitOldClip();
  m.m_read.FillMissingPeaks();
  m.m_bReversed = ReadByte(file) != 0;
  if (v < kProjectNewBody) Skip(file, 3);
  m.m_nOffset = file.ReadInt();
  if (v < kProjectNewBody) Skip(file, 8);
  if (v >= kProjectDisplayOrder) m.m_nDisplayOrder = file.ReadInt();
  if (v < kProjectNewBody) {
    uint64_t time = static_cast<uint64_t>(file.ReadInt64());
    if (extras && extras->time) *extras->time = time;
  } else if (extras && extras->time) {
    *extras->time = 0;
  }
  if (v >= kProjectReference) m.m_bReference = ReadByte(file) != 0;
  bool shortRead = false;
  if (v >= kProjectShortRead) shortRead = ReadByte(file) != 0;
  file.ReadString(m.m_name, v, 1);
  if (traceDamaged) queue->NoteDamaged(m.m_name);
  file.ReadString(m.m_path, v, 2);
  if (v < kProjectShortRead)
    shortRead = m.m_path.size() > 4 && (EndsWithNoCase(m.m_path, u".sff") || EndsWithNoCase(m.m_path, u".fastq"));
  if (v >= kProjectContigName && v < kProjectNewBody) {
    std::u16string name;
    file.ReadString(name, v, 1);
    if (contig) contig->m_name = name;
  }
  if (v < kProjectNewBody && ReadByte(file)) {
    CConsensusSequence consensus;
    ReadConsensus(consensus, file, v);
    if (contig) contig->m_consensus = std::move(consensus);
  }
  m.m_read.m_bShortRead = shortRead;
}

void WriteMemberRecord(CFile& file, const CContigMember& m, CTraceEncodeAhead* ahead) {
  // The stream writers only refresh the has-quality flag, which the data decide.
  const_cast<CTraceSequence&>(m.m_read).Write(file);
  const_cast<CTraceSequence&>(m.m_leftClip).Write(file);
  const_cast<CTraceSequence&>(m.m_rightClip).Write(file);
  if (const std::vector<uint8_t>* block = ahead ? ahead->Take(m) : nullptr)
    file.Write(block->data(), block->size());
  else
    m.m_traces.WriteCompressed(file);
  WriteI32(file, m.m_nVector5Id);
  WriteI32(file, m.m_nVector3Id);
  WriteByte(file, m.m_bReversed);
  WriteI32(file, static_cast<int32_t>(m.m_nOffset));
  WriteI32(file, m.m_nDisplayOrder);
  WriteByte(file, m.m_bReference);
  WriteByte(file, m.m_read.m_bShortRead);
  WriteWide(file, m.m_name);
  WriteWide(file, m.m_path);
}

// ------------------------------------------------------------------ CContig record

CContig::CContig(CSeqProjectCore* project, CInputFile& file, int version, CTraceDecodeQueue* queue)
    : m_pProject(project) {
  m_nNumber = file.ReadInt();
  file.ReadString(m_name, 0x163, 4);
  int32_t origin = version >= kProjectOrigin ? file.ReadInt() : 0;
  m_nReservedFlag = ReadByte(file);
  ReadConsensus(m_consensus, file, version);
  m_nOrigin = std::clamp<int64_t>(origin, 0, m_consensus.GetLength() + 1);
  int32_t count = file.ReadInt();
  if (count < 1 || uint64_t(count) > BytesLeft(file) / kMinMemberRecord) file.ThrowInvalid();
  CContigMember* last = nullptr;
  try {
    for (int32_t i = 0; i < count; ++i) {
      auto m = std::make_unique<CContigMember>();
      ReadMemberRecord(*m, file, version, nullptr, queue);
      CContigMember* p = m.release();
      p->m_pPrev = last;
      if (last) last->m_pNext = p;
      else m_pFirstMember = p;
      last = p;
    }
  } catch (...) {
    // The reads are not in the project's list yet: free them here.
    for (CContigMember* p = m_pFirstMember; p;) {
      CContigMember* next = p->m_pNext;
      delete p;
      p = next;
    }
    m_pFirstMember = nullptr;
    throw;
  }
  if (version < kProjectDisplayOrder) RenumberOrders();
}

void CContig::Write(CFile& file, CTraceEncodeAhead* ahead) const {
  WriteI32(file, m_nNumber);
  WriteWide(file, m_name);
  WriteI32(file, static_cast<int32_t>(m_nOrigin));
  WriteRawByte(file, m_nReservedFlag);
  // The writer only refreshes the has-quality flag, which the data decide.
  const_cast<CConsensusSequence&>(m_consensus).Write(file);
  int32_t count = 0;
  for (const CContigMember* m = m_pFirstMember; m; m = m->m_pNext) ++count;
  WriteI32(file, count);
  for (const CContigMember* m = m_pFirstMember; m; m = m->m_pNext) WriteMemberRecord(file, *m, ahead);
}

// ------------------------------------------------------------------ the envelope

void CSeqProjectCore::CheckContig(const CContig& contig, CInputFile& file) const {
  int references = 0;
  int64_t previous = 0;
  const int64_t length = contig.m_consensus.GetLength();
  for (const CContigMember* m = contig.m_pFirstMember; m; m = m->m_pNext) {
    if (m->m_nOffset < 0 || m->m_nOffset < previous) file.ThrowInvalid();
    previous = m->m_nOffset;
    if (m->m_bReference && ++references > 1) file.ThrowInvalid();
    if (!m->m_bReference && m->GetEnd() > length) file.ThrowInvalid();
  }
}

void CSeqProjectCore::LoadFromInputFile(CInputFile& file) {
  CActivityScope activity(ActivityBitMask(kActReadProject));
  if (file.m_nFileType == kFileFastaNuc || file.m_nFileType == kFileFastq || file.m_nFileType == kFileSff) {
    ImportFile(file);
    return;
  }
  if (file.m_nLength < 6) file.ThrowInvalid();
  // A read whose trace block is damaged opens without its trace.
  m_damagedTraceReads.clear();
  CTraceDecodeQueue queue(m_damagedTraceReads);
  file.Seek(uint64_t(file.m_nStartOffset) + 4);
  uint8_t vb[2];
  file.ReadBytes(vb, 2);
  const int v = vb[0] | (vb[1] << 8);
  if (v < kProjectOldest) file.ThrowInvalid();
  if (v > kProjectCurrent) throw CVersionFileException(file.GetFilePath(), static_cast<int16_t>(v));

  std::unordered_map<int32_t, int32_t> idMap;
  if (v >= kProjectVectorRecords) {
    int32_t n = file.ReadInt();
    for (int32_t i = 0; i < n; ++i) g_VectorSeqs.MergeFromProject(file, v, idMap);
  }
  int32_t count = 0;
  if (v < kProjectNewBody) {
    count = file.ReadInt();
    uint64_t limit = std::min<uint64_t>(file.m_nLength / 40, INT32_MAX);
    if (count < 0 || uint64_t(count) >= limit) file.ThrowInvalid();
  }
  if (v >= kProjectReference) {
    if (ReadByte(file)) {
      auto ref = std::make_unique<CContigMember>();
      COldMemberExtras extras;
      extras.time = &m_nReferenceTime;
      ReadMemberRecord(*ref, file, v, v < kProjectNewBody ? &extras : nullptr, &queue);
      ref->m_pPrev = ref->m_pNext = nullptr;
      ref->m_bReference = true;
      m_pReference = std::move(ref);
      if (v >= kProjectNewBody) m_nReferenceTime = static_cast<uint64_t>(file.ReadInt64());
    }
    m_bTrimVector = ReadByte(file) != 0;
    m_bTrimFixed = ReadByte(file) != 0;
    m_nTrim5 = std::max(file.ReadInt(), 0);
    m_nTrim3 = std::max(file.ReadInt(), 10);
    if (v >= kProjectNewBody) {
      m_bTrimByQuality = ReadByte(file) != 0;
      // A damaged file must not bring values the settings never allow.
      m_nTrimWindow = std::clamp(file.ReadInt(), 1, 100);
      m_nTrimQuality = std::clamp(file.ReadInt(), 2, 60);
    }
    m_nMinOverlap = std::max(file.ReadInt(), 10);
    if (v >= kProjectNewBody) {
      m_nMatch = std::clamp(file.ReadInt(), 1, 50);
      m_nMismatch = std::clamp(file.ReadInt(), -200, -10);
      m_nGapOpen = std::clamp(file.ReadInt(), -100, -10);
      m_nGapExtension = std::clamp(file.ReadInt(), -200, -5);
      m_nReferenceMargin = std::max(file.ReadInt(), -1);
    } else {
      int32_t a = file.ReadInt();
      int32_t b = file.ReadInt();
      // In 64 bits: stored values far outside the usual range must not overflow.
      int64_t match = ((int64_t(b) >> 2) + 100) * (100 - int64_t(a)) / 200;
      m_nMatch = static_cast<int32_t>(std::clamp<int64_t>(match, 1, 50));
      m_nMismatch = static_cast<int32_t>(std::clamp<int64_t>((-100 - int64_t(b)) / 2, -200, -10));
      m_nGapOpen = -50;
      m_nGapExtension = -50;
    }
  }
  if (v >= kProjectNewBody) ReadBody(file, v, queue);
  else ReadOldBody(file, v, count, queue);
  queue.Finish();
  // A file written elsewhere may name a read's file by another spelling.
  CanonicaliseReadPaths();
  if (v >= kProjectVectorRecords && BytesLeft(file) >= 4) {
    int32_t naming = file.ReadInt();
    if (naming >= 0 && naming <= 2) m_nContigNaming = naming;
  }
  if (!idMap.empty()) {
    for (CContigMember* m = m_pFirstMember; m; m = m->m_pNextInProject) {
      if (m->m_nVector5Id >= 0)
        if (auto it = idMap.find(m->m_nVector5Id); it != idMap.end()) m->m_nVector5Id = it->second;
      if (m->m_nVector3Id >= 0)
        if (auto it = idMap.find(m->m_nVector3Id); it != idMap.end()) m->m_nVector3Id = it->second;
    }
  }
  const std::string& path = file.GetFilePath();
  m_strLoadedTitle = Utf8ToUtf16(path.substr(path.rfind('/') + 1));
  SendHint(2, nullptr);
}

void CSeqProjectCore::ReadBody(CInputFile& file, int v, CTraceDecodeQueue& queue) {
  int32_t freeCount = file.ReadInt();
  if (freeCount > 0 && uint64_t(freeCount) > BytesLeft(file) / kMinMemberRecord) file.ThrowInvalid();
  for (int32_t i = 0; i < freeCount; ++i) {
    auto m = std::make_unique<CContigMember>();
    ReadMemberRecord(*m, file, v, nullptr, &queue);
    // A free read has no offset in any contig.
    m->m_nOffset = 0;
    AppendMember(m.release());
  }
  int32_t contigs = file.ReadInt();
  if (contigs > 0 && uint64_t(contigs) > BytesLeft(file) / (kMinMemberRecord + 23)) file.ThrowInvalid();
  for (int32_t i = 0; i < contigs; ++i) {
    m_contigs.emplace_back(this, file, v, &queue);
    // Its reads join the project's list at once, so a later refusal frees them.
    for (CContigMember* m = m_contigs.back().m_pFirstMember; m; m = m->m_pNext) AppendMember(m);
    CheckContig(m_contigs.back(), file);
  }
}

void CSeqProjectCore::ReadOldBody(CInputFile& file, int v, int32_t n, CTraceDecodeQueue& queue) {
  if (uint64_t(n) > BytesLeft(file) / kMinOldMemberRecord + 1 && n > 0) file.ThrowInvalid();
  std::vector<CContigMember*> reads;
  std::vector<std::pair<int32_t, int32_t>> links;
  reads.reserve(static_cast<size_t>(n));
  CContig building(this);
  for (int32_t i = 0; i < n; ++i) {
    auto m = std::make_unique<CContigMember>();
    COldMemberExtras extras;
    extras.contig = &building;
    CContigMember* raw = m.get();
    ReadMemberRecord(*m, file, v, &extras, &queue);
    AppendMember(m.release());
    reads.push_back(raw);
    links.emplace_back(extras.prevIndex, extras.nextIndex);
    if (extras.prevIndex < 0 && extras.nextIndex >= 0) {
      if (building.m_pFirstMember != raw) file.ThrowInvalid();
      m_contigs.push_back(std::move(building));
      building = CContig(this);
    }
  }
  // Links: inside the list, agreeing both ways, and without a cycle.
  for (int32_t i = 0; i < n; ++i) {
    auto [prev, next] = links[size_t(i)];
    if (prev >= n || next >= n || prev == i || next == i) file.ThrowInvalid();
    if (prev >= 0 && links[size_t(prev)].second != i) file.ThrowInvalid();
    if (next >= 0 && links[size_t(next)].first != i) file.ThrowInvalid();
  }
  for (int32_t i = 0; i < n; ++i) {
    auto [prev, next] = links[size_t(i)];
    reads[size_t(i)]->m_pPrev = prev >= 0 ? reads[size_t(prev)] : nullptr;
    reads[size_t(i)]->m_pNext = next >= 0 ? reads[size_t(next)] : nullptr;
  }
  // A chain agreeing both ways without a head is a cycle; every placed read
  // must be reached from the head of its contig.
  std::unordered_set<const CContigMember*> reached;
  for (const CContig& c : m_contigs)
    for (const CContigMember* m = c.m_pFirstMember; m; m = m->m_pNext)
      if (!reached.insert(m).second) file.ThrowInvalid();
  for (const CContigMember* m : reads)
    if (!m->IsFree() && !reached.count(m)) file.ThrowInvalid();
  for (CContigMember* m : reads)
    if (m->IsFree()) m->m_nOffset = 0;
  if (v < kProjectVectorIds) {
    for (CContigMember* m : reads) {
      if (m->m_nVector5Id >= 0 && m->m_nVector5Id < g_VectorSeqs.GetCount())
        m->m_nVector5Id = g_VectorSeqs.GetAt(m->m_nVector5Id).m_nId;
      if (m->m_nVector3Id >= 0 && m->m_nVector3Id < g_VectorSeqs.GetCount())
        m->m_nVector3Id = g_VectorSeqs.GetAt(m->m_nVector3Id).m_nId;
    }
  }
  NumberContigs();
  for (CContig& c : m_contigs) {
    if (c.m_consensus.IsEmpty()) {
      c.m_consensus.MakeConsensus(c.m_pFirstMember, false, m_nMinDeltaQ, m_bUseIupac);
      c.m_consensus.ComputeStates(c.m_pFirstMember);
    }
    int32_t order = 0;
    for (CContigMember* m = c.m_pFirstMember; m; m = m->m_pNext)
      if (!m->m_bReference) m->m_nDisplayOrder = order++;
    CheckContig(c, file);
  }
}

void CSeqProjectCore::WriteProject(CFile& file) {
  CActivityScope activity(ActivityBitMask(kActWriteProject));
  SendHint(11, nullptr);
  // The reads in the order they are written, for their traces to be coded ahead.
  std::vector<const CContigMember*> order;
  if (m_pReference) order.push_back(m_pReference.get());
  for (const CContigMember* m = m_pFirstMember; m; m = m->m_pNextInProject)
    if (m->IsFree() && !m->m_bReference) order.push_back(m);
  for (const CContig& c : m_contigs)
    for (const CContigMember* m = c.m_pFirstMember; m; m = m->m_pNext) order.push_back(m);
  CTraceEncodeAhead ahead(std::move(order));
  uint8_t head[6] = {'s', 'p', 'j', '1', uint8_t(kProjectCurrent & 0xFF), uint8_t(kProjectCurrent >> 8)};
  file.Write(head, 6);
  std::vector<int32_t> ids;
  std::unordered_set<int32_t> seen;
  for (const CContigMember* m = m_pFirstMember; m; m = m->m_pNextInProject)
    for (int32_t id : {m->m_nVector5Id, m->m_nVector3Id})
      if (id >= 0 && seen.insert(id).second && g_VectorSeqs.FindById(id)) ids.push_back(id);
  WriteI32(file, static_cast<int32_t>(ids.size()));
  for (int32_t id : ids) CVectorSeqs::WriteProjectRecord(file, *g_VectorSeqs.FindById(id));
  WriteByte(file, m_pReference != nullptr);
  if (m_pReference) {
    WriteMemberRecord(file, *m_pReference, &ahead);
    uint8_t t[8];
    WriteLE64(t, m_nReferenceTime);
    file.Write(t, 8);
  }
  WriteByte(file, m_bTrimVector);
  WriteByte(file, m_bTrimFixed);
  WriteI32(file, m_nTrim5);
  WriteI32(file, m_nTrim3);
  WriteByte(file, m_bTrimByQuality);
  WriteI32(file, m_nTrimWindow);
  WriteI32(file, m_nTrimQuality);
  WriteI32(file, m_nMinOverlap);
  WriteI32(file, m_nMatch);
  WriteI32(file, m_nMismatch);
  WriteI32(file, m_nGapOpen);
  WriteI32(file, m_nGapExtension);
  WriteI32(file, m_nReferenceMargin);
  int32_t freeCount = 0;
  for (const CContigMember* m = m_pFirstMember; m; m = m->m_pNextInProject)
    if (m->IsFree() && !m->m_bReference) ++freeCount;
  WriteI32(file, freeCount);
  for (const CContigMember* m = m_pFirstMember; m; m = m->m_pNextInProject)
    if (m->IsFree() && !m->m_bReference) WriteMemberRecord(file, *m, &ahead);
  WriteI32(file, static_cast<int32_t>(m_contigs.size()));
  for (const CContig& c : m_contigs) c.Write(file, &ahead);
  WriteI32(file, m_nContigNaming);
}
