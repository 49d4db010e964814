/*
 * Keeps the program's settings in memory as named sections of typed values and reads and writes
 * them as a text file. Section and value names match without regard to ASCII case. Open loads the
 * file and keeps a copy of what it read as the base; the Get, Write and Delete calls work only on
 * the in-memory sections. Save compares the sections with that base and applies only the
 * differences to the file as it is on disk now, under the folder's lock and through
 * SaveMergedFile. Values that other running copies wrote meanwhile survive, and so do comments and
 * lines this code cannot parse. CRegKey reads the values of one section through a store.
 */
#include "platform/core/SettingsStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/core/Exception.h"
#include "platform/core/FolderLock.h"
#include "platform/core/SafeSave.h"
#include "platform/core/Text.h"

// The file format is close to a registry export, so that a person can read and
// mend it:
//
//   [Settings2]
//   "Setup"=dword:000000d2
//   "Project Dir"="/home/ann/projects"
//   "Path"=expand:"$HOME/x"
//   "Blob"=hex:01,02,ff
//   "Odd"=hex(1):41,00          <- a value whose bytes are not clean text
//
// Every value is written in one canonical form, so reading a file we wrote and
// writing it again gives the same bytes.

namespace {

// Folds only ASCII letters, so "abc" matches "ABC" but an accented letter still differs from its
// capital.
char16_t FoldAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

// Backslash, quote and the three common control characters get letter escapes; other control bytes
// become \x and two lowercase hex digits (0x01 gives "\x01"). Bytes from 0x80 up pass through
// unchanged, so UTF-8 text stays readable.
void AppendEscaped(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  for (unsigned char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += char(c);
        }
    }
  }
}

// Accepts either case, so hand-edited values in capitals still parse; -1 marks anything that is
// not a hex digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Unescapes text written by AppendEscaped. False on a malformed escape.
bool Unescape(std::string_view in, std::string& out) {
  // Fails on a lone trailing backslash, on an unknown escape letter and on \x without two hex
  // digits after it.
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= in.size()) return false;
    switch (in[i]) {
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x': {
        // i is on the 'x', so both digits must lie before the end: "\x4" fails, "\x41" passes.
        if (i + 2 >= in.size()) return false;
        int hi = HexDigit(in[i + 1]), lo = HexDigit(in[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += char(hi * 16 + lo);
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

// Reads a quoted string starting at text[pos] == '"'; pos ends after the
// closing quote.
bool ReadQuoted(std::string_view text, size_t& pos, std::string& out) {
  if (pos >= text.size() || text[pos] != '"') return false;
  size_t start = ++pos;
  while (pos < text.size() && text[pos] != '"') {
    // Skips the character after a backslash so that an escaped quote does not end the string; the
    // escapes themselves are checked only later by Unescape.
    if (text[pos] == '\\') ++pos;
    ++pos;
  }
  if (pos >= text.size()) return false;
  std::string_view raw = text.substr(start, pos - start);
  ++pos;
  return Unescape(raw, out);
}

// Produces UTF-16LE with a two-byte NUL at the end, the layout REG_SZ values have: u"A" becomes 41
// 00 00 00.
std::vector<uint8_t> TextToData(std::u16string_view text) {
  std::vector<uint8_t> data;
  data.reserve((text.size() + 1) * 2);
  for (char16_t c : text) {
    data.push_back(uint8_t(c & 0xFF));
    data.push_back(uint8_t(c >> 8));
  }
  data.push_back(0);
  data.push_back(0);
  return data;
}

// Clean text: UTF-16LE units, exactly one NUL and that one last, surrogates
// paired. Only such values are written as quoted text.
bool DataToCleanText(const std::vector<uint8_t>& data, std::u16string& text) {
  // An odd byte count or fewer than two bytes can never be clean text, and such values are written
  // as hex instead.
  if (data.size() < 2 || data.size() % 2 != 0) return false;
  size_t units = data.size() / 2;
  text.clear();
  for (size_t i = 0; i < units; ++i) {
    char16_t c = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
    if (c == 0) {
      // A NUL before the last unit (41 00 00 00 42 00 00 00) makes the value unclean, so it is
      // written as hex(type) and its bytes survive a round trip.
      if (i != units - 1) return false;
      break;
    }
    text += c;
  }
  if (units == 0 || data[data.size() - 2] != 0 || data[data.size() - 1] != 0) return false;
  // An unpaired surrogate could not be converted to UTF-8 and back unchanged, so it too sends the
  // value to the hex form.
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

// An empty or blank list gives zero bytes. Each byte needs exactly two digits, blanks may surround
// the commas, and a trailing comma fails: "01, ff" gives two bytes, "01," fails.
bool ParseHexBytes(std::string_view text, std::vector<uint8_t>& data) {
  data.clear();
  size_t i = 0;
  auto skipBlanks = [&] { while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i; };
  skipBlanks();
  if (i == text.size()) return true;
  for (;;) {
    skipBlanks();
    if (i + 2 > text.size()) return false;
    int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    data.push_back(uint8_t(hi * 16 + lo));
    i += 2;
    skipBlanks();
    if (i == text.size()) return true;
    if (text[i] != ',') return false;
    ++i;
  }
}

// Sets type and data from the text after '='. The whole text must be consumed, so anything after a
// closing quote fails the line.
bool ParseValue(std::string_view text, uint32_t& type, std::vector<uint8_t>& data) {
  std::string s;
  if (!text.empty() && text[0] == '"') {
    size_t pos = 0;
    if (!ReadQuoted(text, pos, s) || pos != text.size()) return false;
    type = REG_SZ;
    data = TextToData(Utf8ToUtf16(s));
    return true;
  }
  if (text.substr(0, 7) == "expand:") {
    size_t pos = 7;
    if (!ReadQuoted(text, pos, s) || pos != text.size()) return false;
    type = REG_EXPAND_SZ;
    data = TextToData(Utf8ToUtf16(s));
    return true;
  }
  if (text.substr(0, 6) == "dword:") {
    std::string_view digits = text.substr(6);
    // One to eight hex digits, so the value always fits in 32 bits; the bytes are stored least
    // significant first, as in a registry DWORD.
    if (digits.empty() || digits.size() > 8) return false;
    uint32_t v = 0;
    for (char c : digits) {
      int d = HexDigit(c);
      if (d < 0) return false;
      v = v * 16 + uint32_t(d);
    }
    type = REG_DWORD;
    data = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return true;
  }
  if (text.substr(0, 4) == "hex:") {
    type = REG_BINARY;
    return ParseHexBytes(text.substr(4), data);
  }
  if (text.substr(0, 4) == "hex(") {
    size_t close = text.find("):");
    // close == 4 means empty parentheses, and close > 12 means more than eight digits, which would
    // overflow the 32-bit type.
    if (close == std::string_view::npos || close == 4 || close > 12) return false;
    uint32_t t = 0;
    for (char c : text.substr(4, close - 4)) {
      int d = HexDigit(c);
      if (d < 0) return false;
      t = t * 16 + uint32_t(d);
    }
    type = t;
    return ParseHexBytes(text.substr(close + 2), data);
  }
  return false;
}

void AppendHexBytes(std::string& out, const std::vector<uint8_t>& data) {
  char buf[4];
  for (size_t i = 0; i < data.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02x", data[i]);
    if (i) out += ',';
    out += buf;
  }
}

// Picks the canonical form. dword needs exactly four bytes; quoted text needs clean text. Anything
// else, including a DWORD of another length, falls through to hex(type) so that no bytes are lost.
void AppendValue(std::string& out, uint32_t type, const std::vector<uint8_t>& data) {
  std::u16string text;
  if (type == REG_DWORD && data.size() == 4) {
    char buf[16];
    uint32_t v = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    std::snprintf(buf, sizeof buf, "dword:%08x", v);
    out += buf;
  } else if ((type == REG_SZ || type == REG_EXPAND_SZ) && DataToCleanText(data, text)) {
    if (type == REG_EXPAND_SZ) out += "expand:";
    out += '"';
    AppendEscaped(out, Utf16ToUtf8(text));
    out += '"';
  } else if (type == REG_BINARY) {
    out += "hex:";
    AppendHexBytes(out, data);
  } else {
    char buf[24];
    std::snprintf(buf, sizeof buf, "hex(%x):", type);
    out += buf;
    AppendHexBytes(out, data);
  }
}

std::string ValueLine(std::u16string_view name, uint32_t type, const std::vector<uint8_t>& data) {
  std::string out = "\"";
  AppendEscaped(out, Utf16ToUtf8(name));
  out += "\"=";
  AppendValue(out, type, data);
  return out;
}

std::string HeaderLine(std::u16string_view name) {
  std::string out = "[";
  AppendEscaped(out, Utf16ToUtf8(name));
  return out + "]";
}

// One line of the file, without its line end.
struct ParsedLine {
  // kBrokenHeader marks a line that starts with '[' but cannot be read; it still ends the section
  // before it.
  enum Kind { kOther, kHeader, kBrokenHeader, kValue } kind = kOther;
  std::u16string name;  // of the section (header) or of the value
  uint32_t type = 0;
  std::vector<uint8_t> data;
};

// Gives kOther for blank lines, ';' comments and any line not in the exact form "name"=value with
// no blanks around '='.
ParsedLine ParseLine(std::string_view line) {
  ParsedLine p;
  // Files edited on systems with CRLF line ends still parse; MergeInto keeps those ends on lines
  // it rewrites.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty() || line[0] == ';') return p;
  std::string name;
  if (line[0] == '[') {
    p.kind = ParsedLine::kBrokenHeader;
    if (line.back() != ']' || line.size() < 2 || !Unescape(line.substr(1, line.size() - 2), name)) return p;
    p.kind = ParsedLine::kHeader;
    p.name = Utf8ToUtf16(name);
    return p;
  }
  size_t pos = 0;
  if (line[0] != '"' || !ReadQuoted(line, pos, name) || pos >= line.size() || line[pos] != '=' ||
      !ParseValue(line.substr(pos + 1), p.type, p.data))
    return p;
  p.kind = ParsedLine::kValue;
  p.name = Utf8ToUtf16(name);
  return p;
}

// Splits text into lines that keep their line ends.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    end = end == std::string_view::npos ? text.size() : end + 1;
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end;
  }
  return lines;
}

std::string_view WithoutLineEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return line;
}

// Creates the folder and its parents (mode 0700 for new ones).
bool MakeFolders(const std::string& dir) {
  // Called recursively on each parent. An existing non-folder fails with ENOTDIR. EEXIST from
  // mkdir counts as success, which covers a folder created by another process between the stat and
  // the mkdir.
  if (dir.empty()) return true;
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(dir.substr(0, slash))) return false;
  return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

bool CSettingsStore::NamesEqual(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

const CSettingsStore::Section* CSettingsStore::FindSection(std::u16string_view name) const {
  return FindIn(m_sections, name);
}

CSettingsStore::Section& CSettingsStore::GetOrAddSection(std::u16string_view name) {
  if (const Section* s = FindSection(name)) return const_cast<Section&>(*s);
  m_sections.push_back(Section{std::u16string(name), {}});
  return m_sections.back();
}

const CSettingsStore::Value* CSettingsStore::FindValue(std::u16string_view section, std::u16string_view entry) const {
  return FindIn(m_sections, section, entry);
}

// A missing file is not an error: the store starts empty and Save creates the file. Any other read
// error is kept in m_nOpenError, and Save then refuses to write, so the unreadable file is not
// replaced.
bool CSettingsStore::Open(const std::string& path) {
  m_path = path;
  m_sections.clear();
  m_base.clear();
  m_bModified = false;
  m_nOpenError = 0;
  std::string text;
  if (int err = ReadFileBytes(path, text)) {
    if (err == ENOENT) return true;
    m_nOpenError = err;
    return false;
  }
  LoadFromText(text);
  // The base records what was on disk; MergeInto compares against it to tell what this run
  // changed.
  m_base = m_sections;
  return true;
}

// Values before the first header, and values after a broken header, belong to no section and are
// dropped. A name repeated within a section keeps its last value: "A"=dword:1 and later
// "a"=dword:2 give one value of 2, under the spelling seen first.
void CSettingsStore::LoadFromText(std::string_view text) {
  m_sections.clear();
  Section* current = nullptr;
  for (const std::string& raw : SplitLines(text)) {
    ParsedLine line = ParseLine(WithoutLineEnd(raw));
    if (line.kind == ParsedLine::kHeader || line.kind == ParsedLine::kBrokenHeader) {
      current = line.kind == ParsedLine::kHeader ? &GetOrAddSection(line.name) : nullptr;
      continue;
    }
    if (line.kind != ParsedLine::kValue || !current) continue;
    Value* found = nullptr;
    for (Value& v : current->values)
      if (NamesEqual(v.name, line.name)) found = &v;
    if (found) {
      found->type = line.type;
      found->data = std::move(line.data);
    } else {
      current->values.push_back(Value{std::move(line.name), line.type, std::move(line.data)});
    }
  }
}

// Used only when no file exists yet. Each section is preceded by a blank line.
std::string CSettingsStore::SaveToText() const {
  std::string out = "; Tessarin settings, rewritten by the program when it exits.\n";
  for (const Section& s : m_sections) {
    out += "\n" + HeaderLine(s.name) + "\n";
    for (const Value& v : s.values) out += ValueLine(v.name, v.type, v.data) + "\n";
  }
  return out;
}

const CSettingsStore::Section* CSettingsStore::FindIn(const std::vector<Section>& sections,
                                                      std::u16string_view name) {
  for (const Section& s : sections)
    if (NamesEqual(s.name, name)) return &s;
  return nullptr;
}

const CSettingsStore::Value* CSettingsStore::FindIn(const std::vector<Section>& sections,
                                                    std::u16string_view section, std::u16string_view entry) {
  const Section* s = FindIn(sections, section);
  if (!s) return nullptr;
  for (const Value& v : s->values)
    if (NamesEqual(v.name, entry)) return &v;
  return nullptr;
}

// Applies this run's changes (m_sections against m_base) to fileText, the file as it is now. It
// leaves every other line as it stands: comments, unparsable lines, and values other copies of the
// program wrote.
std::string CSettingsStore::MergeInto(std::string_view fileText) const {
  struct Line {
    std::string text;  // with its line end
    ParsedLine::Kind kind;
    std::u16string section, name;  // the section a header opens or a value belongs to
    bool inSection;
  };
  std::vector<Line> lines;
  std::u16string section;
  bool inSection = false;
  for (std::string& raw : SplitLines(fileText)) {
    ParsedLine p = ParseLine(WithoutLineEnd(raw));
    if (p.kind == ParsedLine::kHeader || p.kind == ParsedLine::kBrokenHeader) {
      inSection = p.kind == ParsedLine::kHeader;
      section = inSection ? p.name : std::u16string();
    }
    // A value line before any header, or after a broken one, is stored as kOther, so no removal or
    // update below ever touches it.
    bool value = p.kind == ParsedLine::kValue && inSection;
    lines.push_back(Line{std::move(raw), value || p.kind == ParsedLine::kHeader ? p.kind : ParsedLine::kOther,
                         section, value ? p.name : std::u16string(), inSection});
  }
  // New lines end as the file's first line does.
  std::string eol = !lines.empty() && lines[0].text.size() >= 2 && lines[0].text.ends_with("\r\n") ? "\r\n" : "\n";
  auto isValue = [](const Line& l, std::u16string_view s, std::u16string_view n) {
    return l.kind == ParsedLine::kValue && NamesEqual(l.section, s) && NamesEqual(l.name, n);
  };
  // The removals below match only header and value lines; kOther lines carry a section name but
  // never match, so comments inside a removed section stay.
  auto erase = [&](auto pred) { std::erase_if(lines, pred); };

  // Sections and values this run removed.
  for (const Section& b : m_base) {
    // A whole section this run deleted removes its header and every value line under that name,
    // including values another copy added since.
    if (!FindSection(b.name)) {
      erase([&](const Line& l) { return l.kind != ParsedLine::kOther && NamesEqual(l.section, b.name); });
      continue;
    }
    for (const Value& v : b.values)
      if (!FindValue(b.name, v.name)) erase([&](const Line& l) { return isValue(l, b.name, v.name); });
  }
  // Values this run set to something other than what it read.
  for (const Section& s : m_sections) {
    for (const Value& v : s.values) {
      const Value* was = FindIn(m_base, s.name, v.name);
      // Unchanged values are skipped, so a value another copy changed on disk keeps that copy's
      // change unless this run changed it too.
      if (was && was->type == v.type && was->data == v.data) continue;
      std::string text = ValueLine(v.name, v.type, v.data) + eol;
      // The line that counts is the last one of that name; a new value goes
      // after the last line of its section, a new section at the end.
      auto it = std::find_if(lines.rbegin(), lines.rend(), [&](const Line& l) { return isValue(l, s.name, v.name); });
      // Overwrites the last line of that name, the one LoadFromText would read, and keeps that
      // line's own ending. An old "\"A\"=dword:00000001\r\n" set to 2 in a "\n" file becomes
      // "\"A\"=dword:00000002\r\n".
      if (it != lines.rend()) {
        std::string_view old = it->text;
        it->text = text.substr(0, text.size() - eol.size()) +
                   std::string(old.ends_with("\r\n") ? "\r\n" : old.ends_with("\n") ? "\n" : "");
        continue;
      }
      auto last = std::find_if(lines.rbegin(), lines.rend(), [&](const Line& l) {
        return l.kind != ParsedLine::kOther && NamesEqual(l.section, s.name);
      });
      // No header or value of the section exists: it is appended as a blank line and a header,
      // after giving an unterminated last line its line end so the header does not join it.
      if (last == lines.rend()) {
        if (!lines.empty() && !lines.back().text.ends_with("\n")) lines.back().text += eol;
        lines.push_back(Line{eol, ParsedLine::kOther, {}, {}, false});
        lines.push_back(Line{HeaderLine(s.name) + eol, ParsedLine::kHeader, s.name, {}, true});
        last = lines.rbegin();
      }
      // base() of a reverse iterator points one past its element, so the new value goes right
      // after the section's last header or value line, before any comments that follow it.
      auto at = last.base();  // just after the section's last line
      if (at != lines.begin() && !std::prev(at)->text.ends_with("\n")) std::prev(at)->text += eol;
      lines.insert(at, Line{text, ParsedLine::kValue, s.name, v.name, true});
    }
  }
  std::string out;
  for (const Line& l : lines) out += l.text;
  return out;
}

// Returns false with the reason in *error when error is given; it never throws.
bool CSettingsStore::Save(std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = what;
    return false;
  };
  if (m_path.empty()) return fail("no settings file");
  if (m_nOpenError)
    return fail(CFileException(CFileException::CauseFromErrno(m_nOpenError), m_nOpenError, m_path).what() +
                std::string(" It is left as it is."));
  try {
    std::string target = ResolveSaveTarget(m_path);
    std::string dir = FolderOfPath(target);
    if (!MakeFolders(dir)) throw CFileException(CFileException::CauseFromErrno(errno), errno, dir);
    // The lock is held for the rest of the try block, across the whole merged save, so copies of
    // the program that honour the lock do not merge at the same time.
    CFolderLock lock(dir);
    struct stat st;
    // A folder or other non-file at the target is refused before any merge, and the error names
    // the caller's path.
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      throw CFileException(CFileException::invalidFile, S_ISDIR(st.st_mode) ? EISDIR : 0, m_path);
    std::string merged;
    SaveMergedFile(m_path, [&](const std::string* now) -> std::optional<std::string> {
      // With no file on disk the full text is written; otherwise the changes are merged into what
      // is there. When the merge changes nothing, nullopt leaves the file untouched.
      merged = now ? MergeInto(*now) : SaveToText();
      if (now && merged == *now) return std::nullopt;
      return merged;
    });
    // Reloads from the last text merge produced, the text written or the file left as it was, and
    // makes it the new base, so a later Save applies only changes made after this one.
    LoadFromText(merged);
    m_base = m_sections;
  } catch (const CException& e) {
    return fail(e.what());
  }
  m_bModified = false;
  return true;
}

// Writes only when something changed. A file that could not be read counts as a failure without
// any attempt to write; any other failure is reported on stderr.
bool CSettingsStore::SaveAtExit() {
  if (!m_bModified || m_nOpenError) return !m_nOpenError;
  std::string error;
  if (Save(&error)) return true;
  std::fprintf(stderr, "tessarin: settings not saved: %s\n", error.c_str());
  return false;
}

int CSettingsStore::GetProfileInt(std::u16string_view section, std::u16string_view entry, int nDefault) const {
  const Value* v = FindValue(section, entry);
  // Only a four-byte REG_DWORD counts; any other type gives nDefault. The bytes are read back as
  // unsigned and converted, so a stored ffffffff returns -1.
  if (!v || v->type != REG_DWORD || v->data.size() != 4) return nDefault;
  uint32_t u = uint32_t(v->data[0]) | uint32_t(v->data[1]) << 8 | uint32_t(v->data[2]) << 16 |
               uint32_t(v->data[3]) << 24;
  return int(u);
}

std::u16string CSettingsStore::GetProfileString(std::u16string_view section, std::u16string_view entry,
                                                std::u16string_view defaultText) const {
  const Value* v = FindValue(section, entry);
  // Only REG_SZ is read: an expand: value returns defaultText here, even though QueryValue finds
  // it.
  if (!v || v->type != REG_SZ) return std::u16string(defaultText);
  // Text ends at its first NUL, like a registry string read.
  std::u16string text;
  // The loop stops before an odd trailing byte, so no read goes past the data.
  for (size_t i = 0; i + 1 < v->data.size(); i += 2) {
    char16_t c = char16_t(v->data[i] | (v->data[i + 1] << 8));
    if (c == 0) break;
    text += c;
  }
  return text;
}

bool CSettingsStore::GetProfileBinary(std::u16string_view section, std::u16string_view entry,
                                      std::vector<uint8_t>& data) const {
  const Value* v = FindValue(section, entry);
  if (!v || v->type != REG_BINARY) return false;
  data = v->data;
  return true;
}

// Creates the section when it is missing and marks the store modified even when the value is
// unchanged. A name that matches an existing value without regard to case replaces that value and
// keeps its old spelling.
void CSettingsStore::WriteProfileValue(std::u16string_view section, std::u16string_view entry, uint32_t type,
                                       const void* data, size_t size) {
  Section& s = GetOrAddSection(section);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  std::vector<uint8_t> copy(bytes, bytes + size);
  m_bModified = true;
  for (Value& v : s.values) {
    if (NamesEqual(v.name, entry)) {
      v.type = type;
      v.data = std::move(copy);
      return;
    }
  }
  s.values.push_back(Value{std::u16string(entry), type, std::move(copy)});
}

void CSettingsStore::WriteProfileInt(std::u16string_view section, std::u16string_view entry, int value) {
  uint32_t u = uint32_t(value);
  uint8_t data[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
  WriteProfileValue(section, entry, REG_DWORD, data, 4);
}

void CSettingsStore::WriteProfileString(std::u16string_view section, std::u16string_view entry,
                                        std::u16string_view value) {
  // The text is stored with its terminating NUL, so it passes DataToCleanText and is written back
  // as quoted text.
  std::vector<uint8_t> data = TextToData(value);
  WriteProfileValue(section, entry, REG_SZ, data.data(), data.size());
}

void CSettingsStore::WriteProfileBinary(std::u16string_view section, std::u16string_view entry, const void* data,
                                        size_t size) {
  WriteProfileValue(section, entry, REG_BINARY, data, size);
}

bool CSettingsStore::QueryValue(std::u16string_view section, std::u16string_view entry, uint32_t* type,
                                std::vector<uint8_t>* data) const {
  const Value* v = FindValue(section, entry);
  if (!v) return false;
  if (type) *type = v->type;
  if (data) *data = v->data;
  return true;
}

// Names are kept unique by every path that adds them, so removing the first match removes the
// value.
bool CSettingsStore::DeleteValue(std::u16string_view section, std::u16string_view entry) {
  const Section* cs = FindSection(section);
  if (!cs) return false;
  Section& s = const_cast<Section&>(*cs);
  for (auto it = s.values.begin(); it != s.values.end(); ++it) {
    if (NamesEqual(it->name, entry)) {
      s.values.erase(it);
      m_bModified = true;
      return true;
    }
  }
  return false;
}

bool CSettingsStore::DeleteSection(std::u16string_view section) {
  for (auto it = m_sections.begin(); it != m_sections.end(); ++it) {
    if (NamesEqual(it->name, section)) {
      m_sections.erase(it);
      m_bModified = true;
      return true;
    }
  }
  return false;
}

bool CSettingsStore::HasSection(std::u16string_view section) const { return FindSection(section) != nullptr; }

std::vector<std::u16string> CSettingsStore::GetSectionNames() const {
  std::vector<std::u16string> names;
  for (const Section& s : m_sections) names.push_back(s.name);
  return names;
}

std::vector<std::u16string> CSettingsStore::GetValueNames(std::u16string_view section) const {
  std::vector<std::u16string> names;
  if (const Section* s = FindSection(section))
    for (const Value& v : s->values) names.push_back(v.name);
  return names;
}

// XDG_CONFIG_HOME is used only when it is an absolute path; otherwise the folder is .config under
// HOME.
std::string DefaultSettingsPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : "") + "/.config";
  }
  return base + "/Qorventa/Tessarin.conf";
}

// The store is created and opened on the first call only; a read error at that point stays in the
// store, which then refuses to save.
CSettingsStore& AfxGetSettingsStore() {
  static CSettingsStore* store = [] {
    auto* s = new CSettingsStore;
    s->Open(DefaultSettingsPath());
    return s;
  }();
  return *store;
}

// Opens only an existing section. The key keeps a pointer to the store, so the store must outlive
// it.
bool CRegKey::Open(const CSettingsStore& store, std::u16string_view section) {
  Close();
  if (!store.HasSection(section)) return false;
  m_pStore = &store;
  m_section = section;
  return true;
}

// A key that is not open finds nothing.
bool CRegKey::QueryValue(std::u16string_view entry, uint32_t* type, std::vector<uint8_t>* data) const {
  return m_pStore && m_pStore->QueryValue(m_section, entry, type, data);
}
