// The date (and time) of a sequencing run or of a sequence entry.
#pragma once

#include <cstdint>

class CRunDate {
 public:
  uint8_t m_nSecond = 0;
  uint8_t m_nMinute = 0;
  uint8_t m_nHour = 60;  // 60: no time
  uint8_t m_nDay = 0;
  uint8_t m_nMonth = 0;  // 0..11
  int32_t m_nYear = 0;   // 0: no date

  bool HasDate() const { return m_nYear != 0; }
  // A date written day-month-year with the month as a name ("06-JUL-2018").
  // Returns the text after the next line feed, or null when there is none.
  const char* ParseDayMonthYear(const char* text);
  // The word, then month, day, year, hour, minute and second as numbers
  // separated by anything but digits ("creation-date: 5/14/1998 10:03:05").
  void ParseNumbers(const char* text);
};
