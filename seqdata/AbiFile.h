// ABIF chromatogram files: the tagged, big-endian format of capillary
// sequencers. CAbiRead holds a whole file and answers typed questions about
// its entries; CAbiWrite builds a file entry by entry and finishes it with the
// sorted directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/SafeSave.h"
#include "seqdata/TraceSequence.h"

class CInputFile;
class CRunDate;
class CTraces;

// Skip the sample names stored in files ("IgnoreSeqNames").
extern bool g_bIgnoreSeqNames;

// One directory entry, numbers in host order. The data-offset field keeps the
// file's byte order: data of 4 bytes or less lives there, left-aligned.
struct CAbifEntry {
  char m_tag[4] = {};
  uint32_t m_nNumber = 0;
  uint16_t m_nElementType = 0;
  uint16_t m_nElementSize = 0;
  uint32_t m_nElementCount = 0;
  uint32_t m_nDataSize = 0;
  uint8_t m_dataOffset[4] = {};
  uint32_t m_nDataHandle = 0;

  bool IsInline() const { return m_nDataSize <= 4; }
  uint32_t GetDataOffset() const;
  bool HasTag(const char* tag) const;
};

enum AbifElementType : uint16_t {
  kAbifByte = 1,
  kAbifChar = 2,
  kAbifWord = 3,
  kAbifShort = 4,
  kAbifLong = 5,
  kAbifFloat = 7,
  kAbifDate = 10,
  kAbifTime = 11,
  kAbifBool = 13,
  kAbifPString = 18,
};

class CAbiRead {
 public:
  enum LoadResult { kLoaded, kCorrupt, kUnsupportedVersion };

  CAbiRead() = default;
  CAbiRead(const CAbiRead&) = default;
  CAbiRead(CAbiRead&&) = default;
  CAbiRead& operator=(const CAbiRead&) = default;
  CAbiRead& operator=(CAbiRead&&) = default;
  // The file image's memory goes to the thread's spares, for the next file.
  ~CAbiRead();

  // Loads the whole file; throws CInvalidFileException naming the file when
  // it is malformed or of an unsupported version.
  void ReadDirectory(CInputFile& file);
  // Loads a file image already in memory (ABIF data from its first byte).
  LoadResult LoadImage(std::vector<uint8_t> bytes, std::string fileName);

  // Index of the entry with the tag and number, or -1. Lookups in directory
  // order are cheap; an entry is found wherever it lies.
  int FindEntry(const char* tag, uint32_t number);
  // Up to n values as 32-bit ints; returns the number copied.
  unsigned GetInts(int32_t* destination, unsigned n, int index) const;
  int GetInt(int index) const;
  float GetFloat(int index) const;
  // Up to n characters (the low byte of wider elements); returns the count. No NUL.
  unsigned GetBytes(char* destination, unsigned n, int index) const;
  bool GetString(std::u16string& out, int index) const;
  void GetRunDateTime(int number, CRunDate& date);
  // DATA first .. first + 3, the indexes found in order; returns how many.
  int FindDataChannels(int indexes[4]);

  // The chromatogram document's load: comment (CMNT), traces, both sets of
  // calls and the sample name; each output optional.
  void ReadFile(CInputFile& file, std::u16string* sampleName, std::u16string* comment, CTraceSequence* edited,
                CTraceSequence* unedited, CTraces* traces);
  // One sequence (the edited calls) with its name and traces.
  void ImportSequence(CInputFile& file, CTraceSequence* sequence, std::u16string* name, CTraces* traces);
  // Traces of the loaded file; a file with raw data only gets a note in the message log.
  void ReadTraces(CTraces* traces);
  void ReadBaseCalls(CTraceSequence* edited, CTraceSequence* unedited, SamplePair sampleCut, SamplePair clearRange);
  SamplePair GetClearRange();
  SamplePair GetSampleCut();

  // Writes the opened file again with the calls, traces, comment and sample
  // name replaced; every other entry is copied.
  void SaveEditedCopy(const std::string& path, const std::u16string& sampleName, const std::u16string& comment,
                      const CTraceSequence& edited, const CTraceSequence& unedited, const CTraces& traces,
                      bool reversed);

  int GetEntryCount() const { return static_cast<int>(m_entries.size()); }
  const CAbifEntry& GetEntry(int index) const { return m_entries[static_cast<size_t>(index)]; }
  int GetFirstDataNumber() const { return m_nFirstData; }
  uint64_t GetBytesHeld() const { return m_bytes.size(); }
  const std::string& GetFileName() const { return m_fileName; }
  // The entry's data and how many bytes of it lie inside the file.
  const uint8_t* GetEntryData(int index, uint64_t* available = nullptr) const;

 private:
  LoadResult ParseDirectory();
  unsigned GetPStringLength(const CAbifEntry& e, const uint8_t* data, uint64_t available) const;

  int m_nCursor = 0;
  int m_nFirstData = 9;
  std::vector<CAbifEntry> m_entries;
  std::vector<uint8_t> m_bytes;
  std::string m_fileName;
};

// The file is saved safely: everything goes to a temporary file beside the
// target, and only WriteDirectory, once the file is complete, puts it in the
// target's place. A writer destroyed before that leaves the target as it was.
class CAbiWrite : public CSaveFile {
 public:
  // Prepares the save (throws CFileException), writes the 128-byte header
  // space and reserves room for the entries.
  CAbiWrite(const std::string& path, int expectedEntries);
  ~CAbiWrite() override = default;

  // An entry in host order; inline data (4 bytes or less) in its data-offset
  // field in file order, longer data given here.
  void AddEntry(const CAbifEntry& entry, const void* data, uint64_t size);
  // Element type 4: the low 16 bits of each value.
  void WriteShortTag(const char* tag, int32_t number, const int32_t* values, size_t count);
  // Element type 5.
  void WriteLongTag(const char* tag, int32_t number, const int32_t* values, size_t count);
  // Element type 2 (characters) or 18 (pString of at most 255 characters).
  void WriteByteTag(const char* tag, int32_t number, uint16_t type, const void* bytes, size_t count);
  // Text as a UTF-8 pString with number 1, cut without splitting a character.
  void WriteTextTag(const char* tag, std::u16string_view text);
  void WriteRevCTag(const uint8_t* reversed);
  // Writes the sorted directory and the header, and commits the file.
  void WriteDirectory();

  const std::vector<CAbifEntry>& GetEntries() const { return m_entries; }

 private:
  void AddWithData(CAbifEntry entry, const void* data, uint64_t size);

  std::vector<CAbifEntry> m_entries;
};

// The three entries of an ABIF file the information dialog shows; -1 = absent.
struct CAbiInfoEntries {
  int m_nMachine = -1;   // MCHN 1
  int m_nDyeSet = -1;    // DySN 1, else PDMF 1
  int m_nSoftware = -1;  // SVER 2, else SVER 1
};
void FindAbiInfoEntries(CAbiInfoEntries& info, CAbiRead& reader);

// Sets control id of the dialog to the entry's text; nothing for index -1 or
// empty text. Dialog is any window with SetDlgItemText(int, std::u16string).
template <class Dialog>
void SetDlgItemTextFromAbiEntry(Dialog& dialog, const CAbiRead& reader, int id, int index) {
  std::u16string text;
  if (index >= 0 && reader.GetString(text, index)) dialog.SetDlgItemText(id, text);
}
