// The run date and time of a chromatogram (run start and run stop).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// "Jan" .. "Dec"
extern const char* const g_MonthAbbreviations[12];

class CRunDate {
 public:
  uint8_t m_nSecond = 0;
  uint8_t m_nMinute = 0;
  uint8_t m_nHour = 60;  // 60: no time
  uint8_t m_nDay = 0;
  uint8_t m_nMonth = 0;  // 0..11
  int m_nYear = 0;       // 0: no date

  bool HasDate() const { return m_nYear != 0; }
  bool HasTime() const { return m_nHour < 60; }

  // day-Mon-year, e.g. "04-mar-2015"; returns the position after the next
  // line feed, or null when there is none.
  const char* ParseDayMonthYear(const char* text);
  // After the first word: month, day, year, hour, minute, second.
  void ParseNumbers(const char* text);
  // "prefix Mar 4, 2015, 10:11:12" (no time when there is none); empty
  // without a date. Returns the length.
  int Format(std::u16string& out, std::u16string_view prefix) const;
};
