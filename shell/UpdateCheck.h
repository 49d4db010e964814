// At most once a week, in the first instance, the program asks the web host
// a site configured ("UpdateHost" in "Settings2"; empty, the default, means
// never) whether a newer version exists, and offers its download page.
#pragma once

#include <QPointer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Version.h"

class QMessageBox;
class QNetworkAccessManager;
class QNetworkReply;

inline constexpr const char16_t* kVersionText = kTessarinProductText;
// 100 x major + 10 x minor + patch of a version text ("Tessarin 2.1.5": 215).
int GetVersionNumber(std::u16string_view text);

// Times are FILETIMEs: 100-nanosecond units since 1601-01-01 UTC.
inline constexpr uint64_t kUpdateInterval = 6048000000000ull;  // seven days
uint64_t FileTimeNow();
// "UpdateCheckTime": hexadecimal; 0 (never checked) unless it lies in the
// years 2000 to 2200.
uint64_t ParseUpdateCheckTime(std::u16string_view text);
std::u16string FormatUpdateCheckTime(uint64_t time);  // "%X%08X"
// A check is due seven days after the last one, or when the last one lies
// in the future (a clock that was wrong).
bool UpdateCheckDue(uint64_t now, uint64_t lastCheck);

// The answer "31369 <newest version>", counted only when it came within
// five seconds of the check's start. Numbers saturate instead of wrapping.
struct CUpdateAnswer {
  bool qualifies = false;
  uint32_t newest = 0;
};
CUpdateAnswer ParseUpdateAnswer(std::string_view answer, int64_t elapsedMs);

extern std::atomic<uint16_t> g_nUpdateAnnounced;  // "UpdateCheck" >> 7
extern std::atomic<uint64_t> g_UpdateCheckTime;   // "UpdateCheckTime"
extern uint64_t g_nUpdateCheckId;                  // "UpdateCheckId": random, made once per install
extern std::u16string g_strUpdateHost;             // "UpdateHost", read only

void LoadUpdateSettings();
void SaveUpdateSettings();

// One check, asynchronous on the interface thread. Deleting it aborts a
// request still under way.
class CUpdateCheck {
 public:
  CUpdateCheck();
  ~CUpdateCheck();
  // Asks the host when one is set and a check is due; returns whether a
  // request went out.
  bool Start();
  bool IsRunning() const;
  QMessageBox* Prompt() const;

  // Replaceable for tests: the clock, the milliseconds since the start,
  // and what "Yes" does after opening the download page (posts File/Exit
  // to the main window).
  std::function<uint64_t()> m_clock = FileTimeNow;
  std::function<int64_t()> m_elapsed;
  std::function<void()> m_exit;

 private:
  void OnFinished(uint64_t now);
  void Ask();

  std::unique_ptr<QNetworkAccessManager> m_manager;
  QPointer<QNetworkReply> m_reply;
  QPointer<QMessageBox> m_prompt;
};
