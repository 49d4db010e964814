// The vector and adapter list: its text file, the older product's list and
// the records of project files.
#include "seqdata/VectorSeqs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "appcore/ActivityMask.h"
#include "appcore/FileExceptions.h"
#include "platform/core/ByteOrder.h"
#include "platform/core/Exception.h"
#include "platform/core/File.h"
#include "platform/core/FolderLock.h"
#include "platform/core/SafeSave.h"
#include "platform/core/Text.h"
#include "platform/core/ThreeWayMerge.h"
#include "seqdata/Crc32.h"
#include "seqdata/InputFile.h"

CVectorSeqs g_VectorSeqs;
bool g_bCutoffVector = false;

namespace {
constexpr const char* kFileName = "Tessarin.vs";

// Set when a load stopped part-way or could not read an existing file: the
// list in memory is then not the whole file, and the next save keeps the
// file aside before it writes.
bool g_bLoadIncomplete = false;

std::string JoinPath(const std::string& folder, const char* name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// The leading decimal value of a field, as wcstol reads it: blanks, a sign,
// digits; saturated to the int32 range; 0 when there are no digits.
template <typename Char>
int32_t LeadingInt(std::basic_string_view<Char> s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int64_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = std::min<int64_t>(v * 10 + (s[i] - '0'), INT64_C(1) << 32);
  if (negative) v = -v;
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Fields at every ";", empty ones kept where they stand.
std::vector<std::u16string_view> SplitFields(std::u16string_view line) {
  std::vector<std::u16string_view> fields;
  size_t start = 0;
  for (;;) {
    size_t semi = line.find(u';', start);
    if (semi == std::u16string_view::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, semi - start));
    start = semi + 1;
  }
}

std::u16string_view TrimSpaces(std::u16string_view s) {
  while (!s.empty() && s.front() == u' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == u' ') s.remove_suffix(1);
  return s;
}

bool AllEmpty(const std::vector<std::u16string_view>& fields) {
  return std::all_of(fields.begin(), fields.end(), [](std::u16string_view f) { return TrimSpaces(f).empty(); });
}

void ResetSequence(CNucSequence& seq, const std::string& bases) {
  seq = CNucSequence();
  seq.ReplaceRange(0, 0, static_cast<int64_t>(bases.size()));
  if (!bases.empty()) std::memcpy(seq.GetResidueBuffer(), bases.data(), bases.size());
  seq.ResetResidueCache();
  seq.m_nMoleculeType = 1;
}

bool SameBasesIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y && std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

// Lines of text with CR LF, CR and LF all ending a line.
template <typename Char, typename Fn>
void ForEachLine(std::basic_string_view<Char> text, Fn fn) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != Char('\r') && text[end] != Char('\n')) ++end;
    fn(text.substr(start, end - start));
    if (end < text.size() && text[end] == Char('\r') && end + 1 < text.size() && text[end + 1] == Char('\n')) ++end;
    start = end + 1;
  }
}

uint32_t TickCount() {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// Whether a line of the file is an entry. Comments, lines without a ";" and
// lines whose bases hold bytes outside ASCII are none: they are never used for
// trimming, and a save writes them back as they stand.
bool IsEntryLine(std::string_view raw) {
  size_t semi = raw.find(';');
  if (semi == std::string_view::npos) return false;
  size_t end = std::min(raw.find(';', semi + 1), raw.size());
  for (size_t i = semi + 1; i < end; ++i)
    if (static_cast<unsigned char>(raw[i]) >= 0x80) return false;
  std::u16string line = Utf8ToUtf16(raw);
  std::vector<std::u16string_view> f = SplitFields(line);
  return f.size() >= 2 && !AllEmpty(f);
}

// UTF-16 text (with or without a byte-order mark) has zero bytes where ASCII
// has none; read as this file's text it would give garbage entries.
bool LooksLikeUtf16(std::string_view bytes) {
  if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF')))
    return true;
  return bytes.substr(0, 4096).find('\0') != std::string_view::npos;
}

// What the load read, so that the exit save writes only what this run
// changed and keeps what another copy of the program wrote meanwhile.
struct CLoadedList {
  bool userFile = false;     // the user's own file was there
  std::string bytes;         // its bytes as read
  std::string format;        // the list as the load left it, formatted
  CVectorSeqs entries;       // and its entries
} g_loaded;

std::string ReadWholeFile(const std::string& path, bool* missing) {
  *missing = false;
  CFile file;
  CFileException error(CFileException::none, 0, path);
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &error)) {
    if (error.m_lOsError == ENOENT) {
      *missing = true;
      return {};
    }
    throw error;
  }
  uint64_t length = file.GetLength();
  if (length > kMaxInputFileLength) ThrowInvalidFileException(path);
  std::string bytes(static_cast<size_t>(length), '\0');
  if (file.Read(bytes.data(), length) != length) ThrowInvalidFileException(path);
  return bytes;
}
}  // namespace

const CVectorSeq* CVectorSeqs::FindById(int32_t id) const {
  for (const CVectorSeq& e : m_entries)
    if (e.m_nId == id) return &e;
  return nullptr;
}

const CVectorSeq* CVectorSeqs::FindMatch(const CVectorSeq& given) const {
  for (const CVectorSeq& e : m_entries) {
    if (e.m_nId > 0 && e.m_nId == given.m_nId) return &e;
    if (e.m_bAdapter == given.m_bAdapter && e.m_nLocation == given.m_nLocation &&
        SameBasesIgnoringCase(e.m_bases.GetResidueView(), given.m_bases.GetResidueView()))
      return &e;
  }
  return nullptr;
}

int32_t CVectorSeqs::MakeNewId(std::u16string_view description) const {
  std::string bytes(description.size() * 2, '\0');
  for (size_t i = 0; i < description.size(); ++i) WriteLE16(reinterpret_cast<uint8_t*>(&bytes[2 * i]), description[i]);
  uint32_t seed = UpdateCrc32(bytes.data(), bytes.size(), 0xFFFFFFFFu) ^ TickCount();
  // A zero or an id already in the list is stepped past; the odd step visits
  // every 31-bit value before it repeats.
  for (uint32_t k = 0;; ++k) {
    int32_t id = static_cast<int32_t>((seed + k * 0x9E3779B1u) & 0x7FFFFFFFu);
    if (id > 0 && !FindById(id)) return id;
  }
}

void CVectorSeqs::MergeFromProject(CInputFile& file, int version, std::unordered_map<int32_t, int32_t>& idMap) {
  CVectorSeq e;
  e.m_nId = file.ReadInt();
  file.ReadString(e.m_description, 355, 4);  // UTF-16 in every version
  e.m_bases.ReadVersioned(file, version);
  e.m_bEnabled = file.ReadBool();
  e.m_bAdapter = file.ReadBool();
  e.m_nLocation = file.ReadInt();
  if (e.m_nLocation < 0 || e.m_nLocation > 3) ThrowInvalidFileException(file.GetFilePath());
  if (const CVectorSeq* found = FindMatch(e)) {
    idMap.emplace(e.m_nId, found->m_nId);
  } else {
    idMap.emplace(e.m_nId, e.m_nId);
    m_entries.push_back(std::move(e));
  }
}

void CVectorSeqs::WriteProjectRecord(CFile& file, const CVectorSeq& e) {
  uint8_t b[8];
  WriteLE32(b, static_cast<uint32_t>(e.m_nId));
  WriteLE32(b + 4, static_cast<uint32_t>(e.m_description.size()));
  file.Write(b, 8);
  std::string units(e.m_description.size() * 2, '\0');
  for (size_t i = 0; i < e.m_description.size(); ++i)
    WriteLE16(reinterpret_cast<uint8_t*>(&units[2 * i]), e.m_description[i]);
  file.Write(units.data(), units.size());
  CNucSequence bases = e.m_bases;  // Write recomputes the quality flag
  bases.Write(file);
  uint8_t tail[6] = {uint8_t(e.m_bEnabled ? 1 : 0), uint8_t(e.m_bAdapter ? 1 : 0)};
  WriteLE32(tail + 2, static_cast<uint32_t>(e.m_nLocation));
  file.Write(tail, 6);
}

std::string CVectorSeqs::FormatText() const {
  std::string out;
  for (const CVectorSeq& e : m_entries) out += FormatEntry(e);
  return out;
}

std::string CVectorSeqs::FormatEntry(const CVectorSeq& e) {
  std::string out;
  {
    // The file's separators cannot stand inside a field; entries that came
    // from projects may hold them, so they are replaced rather than letting
    // the line fall apart on the next load.
    std::string description = Utf16ToUtf8(e.m_description);
    for (char& c : description)
      if (c == ';') c = ',';
      else if (c == '\r' || c == '\n') c = ' ';
    out += description;
    out += ';';
    out += e.m_bEnabled ? '1' : '0';
    for (char c : e.m_bases.GetResidueView())
      if (c != ';' && c != '\r' && c != '\n') out += c;
    char tail[64];
    int loc = e.m_nLocation;
    std::snprintf(tail, sizeof tail, ";%ld;%d%d%d%d%d\r\n", static_cast<long>(e.m_nId), e.m_bAdapter ? 1 : 0,
                  (loc == 0 || loc == 1) ? 1 : 0, loc == 1 ? 1 : 0, loc == 3 ? 1 : 0, loc);
    out += tail;
  }
  return out;
}

void CVectorSeqs::ParseText(std::string_view text) {
  ForEachLine<char>(text, [&](std::string_view raw) {
    if (!IsEntryLine(raw)) return;
    std::u16string line = Utf8ToUtf16(raw);
    std::vector<std::u16string_view> f = SplitFields(line);
    CVectorSeq e;
    e.m_description = TrimSpaces(f[0]);
    // The flag is the one digit written before the bases: bases that begin
    // with digits must not be read as part of it.
    if (!f[1].empty() && f[1][0] >= u'0' && f[1][0] <= u'9')
      e.m_bEnabled = f[1][0] != u'0';
    else
      e.m_bEnabled = LeadingInt(f[1]) != 0;
    std::string bases;
    for (size_t i = 1; i < f[1].size(); ++i) bases += static_cast<char>(f[1][i] & 0xFF);
    ResetSequence(e.m_bases, bases);
    e.m_nId = -1;
    e.m_bAdapter = false;
    e.m_nLocation = CVectorSeq::kEnd5Or3;
    bool hasId = f.size() > 2 && !TrimSpaces(f[2]).empty();
    if (hasId) {
      e.m_nId = LeadingInt(f[2]);
      if (f.size() > 3 && f[3].size() >= 4) {
        std::u16string_view d = f[3];
        e.m_bAdapter = d[0] > u'0';
        if (d.size() >= 5 && d[4] >= u'0')
          e.m_nLocation = std::min<int32_t>(3, d[4] - u'0');
        else if (d[1] <= u'0')
          e.m_nLocation = 2 + (d[3] > u'0' ? 1 : 0);
        else
          e.m_nLocation = d[2] > u'0' ? 1 : 0;
      }
    }
    if (!hasId || e.m_nId < 0) e.m_nId = MakeNewId(e.m_description);
    m_entries.push_back(std::move(e));
  });
}

void CVectorSeqs::ParseOlderText(std::string_view bytes) {
  std::u16string text = Utf16FromBytes(bytes.data(), bytes.size() / 2, false);
  ForEachLine<char16_t>(text, [&](std::u16string_view line) {
    while (!line.empty() && line.front() == u'\xFEFF') line.remove_prefix(1);
    std::vector<std::u16string_view> f = SplitFields(line);
    if (AllEmpty(f)) return;
    CVectorSeq e;
    e.m_description = TrimSpaces(f[0]);
    if (f.size() < 2) return;  // no bases and no id: never imported
    e.m_bEnabled = LeadingInt(f[1]) != 0;
    ResetSequence(e.m_bases, Utf16ToUtf8(f[1].substr(f[1].empty() ? 0 : 1)));
    e.m_nLocation = CVectorSeq::kEnd5Or3;
    if (f.size() > 2) {
      e.m_nId = LeadingInt(f[2]);
      if (f.size() > 3 && f[3].size() >= 2) {
        e.m_bAdapter = f[3][0] > u'0';
        if (f[3][1] >= u'0') e.m_nLocation = f[3][1] < u'4' ? f[3][1] - u'0' : 3;
      }
    }
    if (e.m_nId > 0 && !FindMatch(e)) m_entries.push_back(std::move(e));
  });
}

std::string OlderVectorListPath() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.local/share";
  } else {
    return {};
  }
  return JoinPath(JoinPath(base, "Maravel"), "Maravel.vs");
}

void LoadVectorFile(const CVectorFilePaths& paths, bool firstRun) {
  CActivityScope activity(ActivityBitMask(kActReadVectorList));
  bool missing = true;
  std::string text;
  const std::string userFile = JoinPath(paths.dataFolder, kFileName);
  g_loaded = CLoadedList();
  try {
    text = ReadWholeFile(userFile, &missing);
  } catch (...) {
    // The user's own list exists but cannot be read: it must not be
    // replaced by the shipped one, nor overwritten by what is in memory.
    g_bLoadIncomplete = true;
    throw;
  }
  g_loaded.userFile = !missing;
  g_loaded.bytes = text;
  if (!missing && LooksLikeUtf16(text)) {
    // Not this file's text: kept as it is (a save that must write moves it
    // aside first), and no entry is taken from it.
    g_bLoadIncomplete = true;
    g_loaded.format = g_VectorSeqs.FormatText();
    g_loaded.entries = g_VectorSeqs;
    throw CInvalidFileException(userFile, u"The vector list \"%s\" is saved as UTF-16 text, which it cannot be read "
                                          u"from. No vectors were taken from it; the file is kept as it is.");
  }
  if (missing && !paths.programFolder.empty()) text = ReadWholeFile(JoinPath(paths.programFolder, kFileName), &missing);
  if (!missing) g_VectorSeqs.ParseText(text);
  g_loaded.format = g_VectorSeqs.FormatText();
  g_loaded.entries = g_VectorSeqs;
  if (missing) return;
  if (firstRun && !paths.olderList.empty()) {
    bool olderMissing = false;
    std::string older;
    try {
      older = ReadWholeFile(paths.olderList, &olderMissing);
    } catch (const CException&) {
      olderMissing = true;  // an older list that cannot be read is simply not imported
    }
    if (!olderMissing) g_VectorSeqs.ParseOlderText(older);
  }
}

namespace {
// The line an entry gives, without its line end, for the log.
std::string EntryText(const CVectorSeq& e) {
  std::string line = CVectorSeqs::FormatEntry(e);
  return line.substr(0, line.size() - 2);
}

// Another copy of the program saved the list since this one read it: the
// list becomes the three-way merge of what this run loaded (the base), what
// it holds now and what the other copy left in the file. Each side's
// additions, changes and removals stay; where both changed one entry, this
// run's change wins and the log keeps the other's. Entries are known by
// their id, which an edit keeps.
void MergeWithOtherCopy(const std::string& userFile, const CVectorSeqs& outside) {
  const CVectorSeqs& base = g_loaded.entries;
  auto ids = [](const CVectorSeqs& list) {
    std::vector<int32_t> keys;
    for (int64_t i = 0; i < list.GetCount(); ++i) keys.push_back(list.GetAt(i).m_nId);
    return keys;
  };
  auto at = [](const CVectorSeqs& list, int i) { return i < 0 ? nullptr : &list.GetAt(i); };
  auto same = [](const CVectorSeq& a, const CVectorSeq& b) {
    return CVectorSeqs::FormatEntry(a) == CVectorSeqs::FormatEntry(b);
  };
  auto note = [&](const CVectorSeq& e, const char* what) {
    std::fprintf(stderr, "tessarin: the vector list entry \"%s\" %s\n", Utf16ToUtf8(e.m_description).c_str(), what);
  };
  CVectorSeqs merged;
  int added = 0, removed = 0, changed = 0;
  for (const MergeSlot& s : PairByKey(ids(base), ids(g_VectorSeqs), ids(outside))) {
    const CVectorSeq *was = at(base, s.base), *mine = at(g_VectorSeqs, s.mine), *theirs = at(outside, s.theirs);
    switch (MergeItem(was, mine, theirs, same)) {
      case MergeOutcome::kMine:
        if (mine) merged.Add(*mine);
        break;
      case MergeOutcome::kTheirs:
        if (theirs) merged.Add(*theirs);
        added += !was && theirs;
        removed += was && !theirs;
        changed += was && theirs;
        break;
      case MergeOutcome::kEditedHereRemovedThere:
        note(*mine, "was removed by another copy of the program and changed in this one; it is kept with this "
                    "run's change");
        merged.Add(*mine);
        break;
      case MergeOutcome::kRemovedHereChangedThere:
        note(*theirs, ("was changed by another copy of the program and removed in this one; it stays removed. "
                       "The other copy's entry: " + EntryText(*theirs)).c_str());
        break;
      case MergeOutcome::kChangedOnBothSides:
        note(*mine, ("was changed by another copy of the program as well; this run's is kept. The other copy's "
                     "entry: " + EntryText(*theirs)).c_str());
        merged.Add(*mine);
        break;
    }
  }
  std::fprintf(stderr,
               "tessarin: the vector list %s changed since it was read; %d entries added there are kept, %d removed "
               "there stay removed, %d changed there are taken\n",
               userFile.c_str(), added, removed, changed);
  g_VectorSeqs = std::move(merged);
}

// The file's text for this run's list, the lines of file that are no entries
// staying where they stand among the entries.
std::string ListText(const std::string& file) {
  std::string text;
  int64_t next = 0;
  ForEachLine<char>(file, [&](std::string_view raw) {
    if (!IsEntryLine(raw)) {
      text.append(raw);
      text += "\r\n";
    } else if (next < g_VectorSeqs.GetCount()) {
      text += CVectorSeqs::FormatEntry(g_VectorSeqs.GetAt(next++));
    }
  });
  for (; next < g_VectorSeqs.GetCount(); ++next) text += CVectorSeqs::FormatEntry(g_VectorSeqs.GetAt(next));
  return text;
}
}  // namespace

void SaveVectorFile(const CVectorFilePaths& paths) {
  const std::string userFile = JoinPath(paths.dataFolder, kFileName);
  // A run that changed nothing leaves the file as it is, byte for byte.
  if (g_VectorSeqs.FormatText() == g_loaded.format) return;
  // Copies of the program ending together (a logout) take turns from the
  // look at the file to the end of the write; without that, both see the
  // file as they read it and the later write drops the other's entries.
  CFolderLock lock(paths.dataFolder);
  if (g_bLoadIncomplete) {
    // Keep the file the load could not take whole; without that copy the
    // save would replace the user's list by the part of it that was read.
    struct stat st;
    if (::lstat(userFile.c_str(), &st) == 0) {
      std::string backup = userFile + ".bak";
      if (::rename(userFile.c_str(), backup.c_str()) != 0)
        throw CFileException(CFileException::CauseFromErrno(errno), errno, userFile);
    }
    g_bLoadIncomplete = false;
  }
  std::string text;
  const bool saved = SaveMergedFile(userFile, [&](const std::string* disk) -> std::optional<std::string> {
    if (disk && LooksLikeUtf16(*disk)) {
      std::fprintf(stderr,
                   "tessarin: the vector list %s is not text this program writes; it is kept, the list of "
                   "this run is not saved\n",
                   userFile.c_str());
      return std::nullopt;
    }
    // A file gone since the load (taken away by hand, or kept aside above)
    // has nothing to merge: the list is written as this run holds it.
    if (disk && (!g_loaded.userFile || *disk != g_loaded.bytes)) {
      CVectorSeqs outside;
      outside.ParseText(*disk);
      MergeWithOtherCopy(userFile, outside);
      // Should another copy replace the file again before this one does,
      // the next merge starts from what this one took in.
      g_loaded.userFile = true;
      g_loaded.bytes = *disk;
      g_loaded.entries = std::move(outside);
    }
    text = ListText(disk ? *disk : std::string());
    return text;
  });
  if (!saved) return;
  g_loaded.userFile = true;
  g_loaded.bytes = text;
  g_loaded.format = g_VectorSeqs.FormatText();
  g_loaded.entries = g_VectorSeqs;
}
