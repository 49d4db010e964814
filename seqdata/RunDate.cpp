/*
 * Fills a CRunDate from a date line, either day-month-year with the month as a name or with every
 * field as a number; both parsers stop at the line's end.
 */
#include "seqdata/RunDate.h"

#include <cstdlib>
#include <cstring>

#include "seqdata/Residues.h"

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

long ReadNumber(const char*& p) {
  char* end = nullptr;
  long v = std::strtol(p, &end, 10);
  p = end;
  return v;
}
}  // namespace

const char* CRunDate::ParseDayMonthYear(const char* text) {
  const char* p = text;
  // atoi reads the leading day, so "06-JUL-2018" gives day 6, then month 6 (0-based) and year
  // 2018.
  m_nDay = static_cast<uint8_t>(std::atoi(p));
  while (*p && *p != '-' && *p != '\n' && !IsLetter(*p)) ++p;
  if (*p == '-') ++p;
  static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV"};
  // A name matching none of the eleven listed leaves the month at 11.
  m_nMonth = 11;
  for (int m = 0; m < 11; ++m)
    if (p[0] && p[1] && UpperCase(p[0]) == kMonths[m][0] && UpperCase(p[1]) == kMonths[m][1] &&
        UpperCase(p[2]) == kMonths[m][2]) {
      m_nMonth = static_cast<uint8_t>(m);
      break;
    }
  while (*p && *p != '\n' && !IsDigit(*p)) ++p;
  // No digit before the line feed leaves the year 0, meaning no date.
  m_nYear = IsDigit(*p) ? static_cast<int32_t>(ReadNumber(p)) : 0;
  const char* lf = std::strchr(p, '\n');
  return lf ? lf + 1 : nullptr;
}

void CRunDate::ParseNumbers(const char* text) {
  const char* p = text;
  while (*p && *p != ' ' && *p != '\t' && *p != '\n') ++p;
  while (*p == ' ' || *p == '\t') ++p;
  // The hour defaults to 60, meaning no time, when the line holds fewer than four numbers.
  long v[6] = {0, 0, 0, 60, 0, 0};
  for (int i = 0; i < 6; ++i) {
    while (*p && *p != '\n' && !IsDigit(*p) && *p != '-') ++p;
    if (!*p || *p == '\n') break;
    // A '-' may start a number, so strtol reads "-14" as negative; labs restores it and the skip
    // after it keeps separators out of the next number.
    v[i] = std::labs(ReadNumber(p));
    if (*p == '-') ++p;
  }
  // Months come 1-based: 5 becomes 4, 13 wraps to 0, and 0 stays 0.
  m_nMonth = static_cast<uint8_t>(v[0] > 0 ? (v[0] - 1) % 12 : 0);
  m_nDay = static_cast<uint8_t>(v[1]);
  m_nYear = static_cast<int32_t>(v[2]);
  m_nHour = static_cast<uint8_t>(v[3] < 60 ? v[3] : 60);
  m_nMinute = static_cast<uint8_t>(v[4]);
  m_nSecond = static_cast<uint8_t>(v[5]);
}
