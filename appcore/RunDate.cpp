/*
 * Reads run dates in two text layouts and turns them back into display text. ParseDayMonthYear
 * takes a day, a three-letter month name and a year from one line and returns where the next line
 * starts. ParseNumbers takes six numbers that follow a leading word. Both write the public fields
 * directly. Format builds text from those fields: it leaves the time out while the hour holds the
 * no-time value 60, and writes nothing when the year is zero.
 */
#include "appcore/RunDate.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/core/Text.h"

const char* const g_MonthAbbreviations[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool IsAlpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// The leading decimal integer at *p (an optional '-' first), moving *p past it.
long ReadInteger(const char*& p) {
  // A '-' with no digits after it is consumed and yields 0.
  bool negative = *p == '-';
  if (negative) ++p;
  long v = 0;
  while (IsDigit(*p)) {
    // Accumulation stops once v reaches 100000000, but the loop still consumes every digit:
    // "1234567890" gives 123456789, and p ends past all ten digits.
    if (v < 100000000) v = v * 10 + (*p - '0');
    ++p;
  }
  return negative ? -v : v;
}
}  // namespace

const char* CRunDate::ParseDayMonthYear(const char* text) {
  const char* p = text;
  // The day is read first and narrowed to uint8_t as it is read.
  m_nDay = static_cast<uint8_t>(ReadInteger(p));
  while (*p && *p != '-' && !IsAlpha(*p) && *p != '\n') ++p;
  // Skipping one '-' lets both "04-mar" and "04 mar" arrive at the month name.
  if (*p == '-') ++p;
  // December is the fallback. Only the first eleven names are compared, so any other text, "Dec"
  // included, leaves month 11.
  m_nMonth = 11;
  for (int m = 0; m < 11; ++m) {
    const char* name = g_MonthAbbreviations[m];
    // p[0], p[1] and p[2] are checked for NUL before the comparison, so a short tail is never read
    // past its terminator. Case is ignored, so "mar" matches "Mar".
    if (p[0] && p[1] && p[2] && std::toupper(static_cast<unsigned char>(p[0])) == std::toupper(name[0]) &&
        std::toupper(static_cast<unsigned char>(p[1])) == std::toupper(name[1]) &&
        std::toupper(static_cast<unsigned char>(p[2])) == std::toupper(name[2])) {
      m_nMonth = static_cast<uint8_t>(m);
      break;
    }
  }
  while (*p && !IsDigit(*p) && *p != '\n') ++p;
  // For "04-mar-2015\n..." this gives day 4, month 2 and year 2015, and the return points just
  // past the line feed.
  m_nYear = static_cast<int>(ReadInteger(p));
  // The search starts after the year, so text with no later line feed makes the function return
  // null.
  const char* lf = std::strchr(p, '\n');
  return lf ? lf + 1 : nullptr;
}

// Everything up to the first blank or tab, and the blanks after it, is skipped before any number
// is read.
void CRunDate::ParseNumbers(const char* text) {
  const char* p = text;
  while (*p && *p != ' ' && *p != '\t') ++p;
  while (*p == ' ' || *p == '\t') ++p;
  long v[6] = {};
  // Each of the six values starts at the next digit, or at a '-' directly followed by a digit. A
  // value missing at the end of the text reads as 0.
  for (long& x : v) {
    while (*p && !IsDigit(*p) && !(*p == '-' && IsDigit(p[1]))) ++p;
    x = ReadInteger(p);
  }
  // The month arrives 1-based and is clamped into 0..11. "Run 3/4/2015 10:11:12" gives month 2,
  // day 4, year 2015 and the time 10:11:12.
  long month = v[0] - 1;
  m_nMonth = static_cast<uint8_t>(month < 0 ? 0 : month > 11 ? 11 : month);
  m_nDay = static_cast<uint8_t>(v[1]);
  m_nYear = static_cast<int>(v[2]);
  m_nHour = static_cast<uint8_t>(v[3]);
  m_nMinute = static_cast<uint8_t>(v[4]);
  m_nSecond = static_cast<uint8_t>(v[5]);
}

int CRunDate::Format(std::u16string& out, std::u16string_view prefix) const {
  out.clear();
  // A zero year means no date: out stays empty and 0 is returned.
  if (m_nYear == 0) return 0;
  // The blank after the prefix appears only when the prefix is non-empty. The % 12 keeps the table
  // index in range whatever m_nMonth holds.
  out = FormatText(u"%s%s%s %u, %u", {prefix, std::u16string_view(prefix.empty() ? u"" : u" "),
                                       Utf8ToUtf16(g_MonthAbbreviations[m_nMonth % 12]), uint64_t(m_nDay),
                                       uint64_t(m_nYear)});
  // An hour of 60 or more is the no-time marker, so the time part is left off.
  if (m_nHour < 60)
    out += FormatText(u", %u:%02u:%02u", {uint64_t(m_nHour), uint64_t(m_nMinute), uint64_t(m_nSecond)});
  return static_cast<int>(out.size());
}
