/*
 * Reads the key=value comment lines of trace files and writes the lines the program produces
 * itself. FindCommentValue is the common lookup; every reader parses the value it returns only up
 * to the line end, because the value is not terminated there. Each writer returns the number of
 * bytes it wrote, which is zero when it writes nothing. CopyCommentsExceptEdit and
 * GetTraceInfoFromComments pass on the lines whose keys are not in their own lists, matched by
 * KeyInList.
 */
#include "seqdata/TraceComments.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/core/File.h"
#include "platform/core/Text.h"
#include "seqdata/Residues.h"
#include "seqdata/Traces.h"
#include "appcore/RunDate.h"

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLineEnd(char c) { return c == 0 || c == '\r' || c == '\n'; }

size_t LineLength(const char* p) {
  size_t n = 0;
  while (!IsLineEnd(p[n])) ++n;
  return n;
}

// The value up to its line end, at most 79 characters.
std::string ShortValue(const char* value) {
  // Null, which FindCommentValue returns for a missing key, gives an empty string.
  if (!value) return {};
  return std::string(value, std::min<size_t>(LineLength(value), 79));
}

// Moves p past the sign and every digit. Accumulating stops once the value reaches INT32_MAX, so
// further digits are consumed but cannot overflow: "99999999999" gives INT32_MAX. A lone '-' gives
// 0.
int64_t ReadInteger(const char*& p) {
  bool negative = *p == '-';
  if (negative) ++p;
  int64_t v = 0;
  while (IsDigit(*p)) {
    if (v < INT32_MAX) v = v * 10 + (*p - '0');
    ++p;
  }
  v = std::min<int64_t>(v, INT32_MAX);
  return negative ? -v : v;
}

// The number is split into decimal digit groups: 123456 gives year 12 and month field 34, which is
// stored as index 33 and clamped to 11, and day 56, which is not checked.
void ParseRunDate(const char* p, CRunDate& date) {
  int64_t number = ReadInteger(p);
  int64_t year = number / 10000;
  int month = static_cast<int8_t>(number / 100 - year * 100) - 1;
  date.m_nYear = static_cast<int>(year);
  date.m_nMonth = static_cast<uint8_t>(std::clamp(month, 0, 11));
  date.m_nDay = static_cast<uint8_t>(number % 100);
  // The search for '.' stops at a blank or '-', so in a range the stop time is never taken for the
  // start. After '.', 123456 again splits into hour 12, minute 34 and second 56.
  for (; *p && *p != '\n' && *p != ' ' && *p != '-'; ++p) {
    if (*p == '.') {
      ++p;
      int64_t n = ReadInteger(p);
      date.m_nHour = static_cast<uint8_t>(n / 10000);
      date.m_nMinute = static_cast<uint8_t>(n / 100 - (n / 10000) * 100);
      date.m_nSecond = static_cast<uint8_t>(n % 100);
      return;
    }
  }
}

// Returns the lowest m whose g_MonthAbbreviations entry occurs in the value's first 79 characters,
// or -1.
int FieldMonth(const char* text, const char* key) {
  std::string value = ShortValue(FindCommentValue(text, key));
  if (value.empty()) return -1;
  for (int m = 0; m < 12; ++m)
    if (value.find(g_MonthAbbreviations[m]) != std::string::npos) return m;
  return -1;
}

// Whether the line's key is one of the listed ones ('#' matching a digit),
// ending directly before '='.
bool KeyInList(const char* line, const char* const* keys) {
  // keys ends with a null entry. The comparison is case sensitive, unlike FindCommentValue, and a
  // line that ends early fails at its LF or NUL: "CM07=x" matches "CM##", but "CM7=x" and "CMXX=x"
  // do not.
  for (; *keys; ++keys) {
    const char* k = *keys;
    size_t i = 0;
    for (; k[i]; ++i)
      if (k[i] == '#' ? !IsDigit(line[i]) : line[i] != k[i]) break;
    if (!k[i] && line[i] == '=') return true;
  }
  return false;
}

int64_t WriteText(CFile& file, const std::string& text) {
  file.Write(text.data(), text.size());
  return static_cast<int64_t>(text.size());
}
}  // namespace

// A key is matched as a line prefix without regard to case, and '=' must follow it at once, so key
// "CM1" does not find "CM10=a".
const char* FindCommentValue(const char* text, const char* key) {
  if (!text || !key) return nullptr;
  size_t keyLength = std::strlen(key);
  for (const char* line = text; *line;) {
    size_t i = 0;
    while (i < keyLength && line[i] && UpperCase(line[i]) == UpperCase(key[i])) ++i;
    if (i == keyLength && line[i] == '=') {
      const char* v = line + i;
      while (*v == '=' || *v == ' ' || *v == '\t') ++v;
      // The pointer is into text; the value runs to its line end and has no NUL there.
      return v;
    }
    const char* lf = std::strchr(line, '\n');
    if (!lf) break;
    line = lf + 1;
  }
  return nullptr;
}

// start and stop are left as they are when RUND is missing; stop is only set when a '-' follows on
// the same line.
void ReadRunDateComment(const char* text, CRunDate& start, CRunDate& stop) {
  const char* value = FindCommentValue(text, "RUND");
  if (!value) return;
  ParseRunDate(value, start);
  for (const char* p = value; !IsLineEnd(*p); ++p)
    if (*p == '-') {
      ++p;
      while (*p == ' ' || *p == '\t') ++p;
      ParseRunDate(p, stop);
      break;
    }
  // The correction applies only when CONV holds one converter's name. A STRT or STOP month exactly
  // one after the parsed month index replaces it: parsed index 2 with STRT naming index 3 gives 3.
  if (ShortValue(FindCommentValue(text, "CONV")).find("Maravel") == std::string::npos) return;
  int m = FieldMonth(text, "STRT");
  if (m >= 0 && m == start.m_nMonth + 1) ++start.m_nMonth;
  m = FieldMonth(text, "STOP");
  if (m >= 0 && m == stop.m_nMonth + 1) ++stop.m_nMonth;
}

// "10,200" gives (10, 210), and "10" without a comma gives (10, -1). A negative left or length
// makes right the length itself, so "-1,200" gives (-1, 200).
SamplePair ReadClearRangeComment(const char* text) {
  const char* p = FindCommentValue(text, "CLRG");
  if (!p || !(IsDigit(*p) || *p == '-')) return {-1, -1};
  int64_t left = ReadInteger(p), right = -1;
  while (!IsLineEnd(*p) && *p != ',') ++p;
  if (*p == ',') {
    ++p;
    if (IsDigit(*p) || *p == '-') {
      int64_t length = ReadInteger(p);
      right = left >= 0 && length >= 0 ? left + length : length;
    }
  }
  // The sum is at most twice INT32_MAX and fits in int64 before the clamp.
  return {static_cast<int32_t>(std::clamp<int64_t>(left, INT32_MIN, INT32_MAX)),
          static_cast<int32_t>(std::clamp<int64_t>(right, INT32_MIN, INT32_MAX))};
}

// Only the first 1023 characters of the COMM value are read. A backslash followed by n becomes CR
// LF, unless the backslash itself follows a backslash; then both characters are copied as they
// are.
void ReadCommComments(const char* text, std::u16string& out) {
  constexpr size_t kRoom = 1023;
  std::string buffer;
  if (const char* comm = FindCommentValue(text, "COMM")) {
    size_t n = std::min(LineLength(comm), kRoom);
    for (size_t i = 0; i < n; ++i) {
      if (comm[i] == '\\' && i + 1 < n && comm[i + 1] == 'n' && (i == 0 || comm[i - 1] != '\\')) {
        buffer += "\r\n";
        ++i;
      } else {
        buffer += comm[i];
      }
    }
  }
  // CM00, CM01 and so on follow, each cut to the room left and ended by CR LF. The first missing
  // number ends the list, and the COMM text gets no CR LF, so CM00 runs on directly after it.
  for (int k = 0; k < 100 && buffer.size() < kRoom; ++k) {
    char key[16];  // room for any int, so the compiler sees no truncation
    std::snprintf(key, sizeof key, "CM%02d", k);
    const char* value = FindCommentValue(text, key);
    if (!value) break;
    buffer.append(value, std::min(LineLength(value), kRoom - buffer.size()));
    buffer += "\r\n";
  }
  // A cut never leaves half a character behind.
  out = Utf8ToUtf16(CutUtf8(buffer, buffer.size()));
}

std::u16string GetScfSoftwareVersion(const char* text) {
  // A key that is present but has an empty value does not count; the next key is tried.
  for (const char* key : {"BCSW", "TPSW", "VER2"}) {
    const char* value = FindCommentValue(text, key);
    if (!value) continue;
    std::u16string v = Utf8ToUtf16(std::string_view(value, LineLength(value)));
    if (!v.empty()) return v;
  }
  return {};
}

// Every key in kWrittenKeys is left out, not only EDIT. Each remaining line, a last line without
// LF included, is written with an LF after it; null text writes nothing and returns 0.
int64_t CopyCommentsExceptEdit(const char* text, CFile& file) {
  static const char* const kWrittenKeys[] = {"EDIT", "NAME", "SMPL", "CLRG", "RevC", "LANE",
                                             "PRIM", "SPAC", "SIGN", "COMM", "CM##", nullptr};
  if (!text) return 0;
  std::string out;
  for (const char* line = text; *line;) {
    const char* lf = std::strchr(line, '\n');
    size_t n = lf ? static_cast<size_t>(lf - line) : std::strlen(line);
    // Empty lines are other software's too: they stay.
    if (!KeyInList(line, kWrittenKeys)) {
      out.append(line, n);
      out += '\n';
    }
    if (!lf) break;
    line = lf + 1;
  }
  return WriteText(file, out);
}

// 256 - 7 leaves 249 bytes for the name, so with "NAME=" and the LF the line is at most 255 bytes.
int64_t WriteNameComment(CFile& file, std::u16string_view name) {
  if (name.empty()) return 0;
  std::string utf8 = Utf16ToUtf8(name);
  // The line stays within 256 bytes and never ends inside a character.
  return WriteText(file, "NAME=" + std::string(CutUtf8(utf8, 256 - 7)) + "\n");
}

int64_t WriteEditComment(CFile& file) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char line[64];
  // tm_mon % 12 keeps the table index in range; the day and the full year follow as plain numbers.
  std::snprintf(line, sizeof line, "EDIT=%s %u %u\n", g_MonthAbbreviations[local.tm_mon % 12],
                unsigned(local.tm_mday), unsigned(local.tm_year + 1900));
  return WriteText(file, line);
}

// Writes left, with a negative one taken as 0, and a length: right minus left, or length when
// right is negative. (10, 210) gives "CLRG=10,200", (10, -1) with length 500 gives "CLRG=10,490",
// and (-5, 200) gives "CLRG=0,200".
int64_t WriteClearRangeComment(CFile& file, int64_t left, int64_t right, int64_t length) {
  if (left < 0 && right < 0) return 0;
  int64_t l = std::max<int64_t>(left, 0);
  char line[64];
  std::snprintf(line, sizeof line, "CLRG=%lld,%lld\n", static_cast<long long>(l),
                static_cast<long long>((right >= 0 ? right : length) - l));
  return WriteText(file, line);
}

int64_t WriteRevCComment(CFile& file, bool reversed) { return reversed ? WriteText(file, "RevC=1\n") : 0; }

int64_t WriteCommComment(CFile& file, std::u16string_view text) {
  if (text.empty()) return 0;
  // Only the first line is written, without a trailing CR; the min turns a missing LF (npos) into
  // the whole text, so "ab", CR, LF, "cd" gives "COMM=ab".
  std::u16string_view line = text.substr(0, std::min(text.find(u'\n'), text.size()));
  if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
  return WriteText(file, "COMM=" + Utf16ToUtf8(line) + "\n");
}

// Returns where the written text ends: at the NUL snprintf wrote, or at buffer + room - 1 when the
// line was cut. Nothing is written when room is 0 or the first signal strength is 0, and a channel
// without a base letter is written as 'N'.
char* CTraces::FormatSignComment(char* buffer, size_t room) const {
  if (m_nSignalStrength[0] == 0 || room == 0) return buffer;
  char c[4];
  for (int i = 0; i < 4; ++i) c[i] = m_channels[i].m_base ? m_channels[i].m_base : 'N';
  int n = std::snprintf(buffer, room, "SIGN=%c=%d,%c=%d,%c=%d,%c=%d\n", c[0], m_nSignalStrength[0], c[1],
                        m_nSignalStrength[1], c[2], m_nSignalStrength[2], c[3], m_nSignalStrength[3]);
  if (n < 0) return buffer;
  return buffer + std::min<size_t>(static_cast<size_t>(n), room - 1);
}

CTraceInfoTexts GetTraceInfoFromComments(const char* text) {
  static const char* const kShownKeys[] = {"DYEP", "SMPL", "NAME", "CLRG", "RevC", "LANE", "PRIM", "RUND",
                                           "SPAC", "SIGN", "BCSW", "VER2", "MACH", "COMM", "CM##", nullptr};
  CTraceInfoTexts t;
  if (!text) return t;
  t.m_software = GetScfSoftwareVersion(text);
  auto lineText = [](const char* p) { return Utf8ToUtf16(std::string_view(p, LineLength(p))); };
  if (const char* v = FindCommentValue(text, "MACH")) t.m_machine = lineText(v);
  if (const char* v = FindCommentValue(text, "DYEP")) t.m_dyeSet = lineText(v);
  // Every other line, empty ones included, goes into m_other, cut at its CR or LF and followed by
  // CR LF; as in KeyInList, keys are matched case sensitively here.
  for (const char* line = text; *line;) {
    if (!KeyInList(line, kShownKeys)) {
      t.m_other += lineText(line);
      t.m_other += u"\r\n";
    }
    const char* lf = std::strchr(line, '\n');
    if (!lf) break;
    line = lf + 1;
  }
  return t;
}
