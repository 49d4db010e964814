// The weekly update question, against a local HTTP server, with the clock
// and the browser replaced.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QUrlQuery>
#include <memory>

#include "LocalHttpServer.h"
#include "platform/Shell.h"
#include "platform/core/SettingsStore.h"
#include "shell/UpdateCheck.h"
#include "support/TestApp.h"

namespace {
using shelltest::LocalHttpServer;

// The fixed value every check reads from m_clock, so stored times can be set relative to it.
constexpr uint64_t kNow = 134100000000000000ull;  // December 2025
// One interval: a check is due once the time since the stored value reaches it.
constexpr uint64_t kWeek = kUpdateInterval;

class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureTestApp();
    server = std::make_unique<LocalHttpServer>();
    // Each test points the check at its own local server and resets the stored state. The opener
    // is replaced, so a Yes records the address instead of starting a browser.
    g_strUpdateHost = QString::fromStdString(server->Host()).toStdU16String();
    // A fixed id, so the request can be matched against it below.
    g_nUpdateCheckId = 1234567890123456789ull;
    g_nUpdateAnnounced = 0;
    g_UpdateCheckTime = 0;
    AfxSetShellOpener([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
  }
  void TearDown() override {
    AfxSetShellOpener(nullptr);
    g_strUpdateHost.clear();
  }

  // One start's check: whether it asked the host and whether it asked the user.
  struct Outcome {
    bool requested = false;
    bool asked = false;
  };
  // Runs one start's check. The server replies with answer, the clock reads kNow, the elapsed time
  // reads elapsedMs, and m_exit counts exits instead of ending the program. When Start returns
  // true, events are processed until the request ends, then a few more rounds let queued work
  // finish. requested compares the server's request count with the count before the check.
  Outcome Check(const std::string& answer, int64_t elapsedMs = 100, QMessageBox::StandardButton click = QMessageBox::No) {
    server->body = answer;
    size_t before = server->requests.size();
    CUpdateCheck check;
    check.m_clock = [] { return kNow; };
    check.m_elapsed = [elapsedMs] { return elapsedMs; };
    check.m_exit = [this] { ++exits; };
    Outcome o;
    if (check.Start()) {
      while (check.IsRunning()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    o.requested = server->requests.size() > before;
    // Prompt gives a box only when the answer should ask the user. The box must be modeless, and
    // the chosen button is clicked to answer it.
    if (QMessageBox* box = check.Prompt()) {
      o.asked = true;
      EXPECT_FALSE(box->isModal());
      EXPECT_TRUE(box->text().startsWith("A newer version of Tessarin is available"));
      box->button(click)->click();
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    return o;
  }

  std::unique_ptr<LocalHttpServer> server;
  std::vector<std::string> opened;
  int exits = 0;
};

TEST_F(UpdateCheckTest, AWeekAfterTheLastAnswerAndNotBefore) {
  // A check is due from exactly one interval after the stored time: at kNow - kWeek + 1 only kWeek
  // - 1 has passed, so no request is made. A stored 0 (never checked) and a time later than now
  // both lead to a request.
  struct Case { const char* name; uint64_t last; bool requested; } cases[] = {
      {"seven days and one unit ago", kNow - kWeek - 1, true},
      {"exactly seven days ago", kNow - kWeek, true},
      {"one unit short of seven days", kNow - kWeek + 1, false},
      {"never checked", 0, true},
      {"a stored time later than now", kNow + kWeek, true},
  };
  for (const Case& c : cases) {
    g_UpdateCheckTime = c.last;
    EXPECT_EQ(Check("31369 215").requested, c.requested) << c.name;
  }
  ASSERT_FALSE(server->requests.empty());
  // The question: POST of the version, the bitness and the install's random id.
  QUrl url("http://h" + QString::fromStdString(server->requests.back().substr(5)));
  EXPECT_EQ(server->requests.back().substr(0, 5), "POST ");
  EXPECT_EQ(url.path(), "/wp/version.php");
  QUrlQuery q(url);
  // 215 is the number GetVersionNumber gives for kVersionText in the settings test below.
  EXPECT_EQ(q.queryItemValue("v"), "215");
  EXPECT_EQ(q.queryItemValue("w"), "64");
  EXPECT_EQ(q.queryItemValue("xp"), "0");
  EXPECT_EQ(q.queryItemValue("s"), "20251212");  // the day of the check
  EXPECT_EQ(q.queryItemValue("i"), "1234567890123456789");
}

TEST_F(UpdateCheckTest, AnswersDecideWhetherTheUserIsAsked) {
  // announced is the flag that a newer version was already shown. A newer number asks only when
  // the flag is 0, and clicking No (the default here) leaves it at 0; an equal or older number
  // clears it. The answer must start with the exact tag followed by a blank. An answer taking 5000
  // ms is not acted on. A number too large for its type still counts as newer.
  struct Case {
    const char* name;
    std::string answer;
    int64_t elapsedMs;
    uint16_t announcedBefore;
    bool asked;
    uint16_t announcedAfter;
  } cases[] = {
      {"newer version", "31369 216", 100, 0, true, 0},
      {"newer, already announced", "31369 216", 100, 1, false, 1},
      {"same version clears the flag", "31369 215", 100, 1, false, 0},
      {"older version clears the flag", "31369 100\r\n", 100, 1, false, 0},
      {"late answer", "31369 216", 5000, 0, false, 0},
      {"other tag", "31368 216", 100, 0, false, 0},
      {"no blank", "31369", 100, 0, false, 0},
      {"tag with digits after", "313690 216", 100, 0, false, 0},
      {"huge number saturates, never wraps", "31369 99999999999999999999999", 100, 0, true, 0},
      {"wrapping tag", "4294998665 216", 100, 0, false, 0},  // 31369 + 2^32
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset so every case makes a request.
    g_UpdateCheckTime = 0;
    g_nUpdateAnnounced = c.announcedBefore;
    Outcome o = Check(c.answer, c.elapsedMs);
    EXPECT_TRUE(o.requested);
    EXPECT_EQ(o.asked, c.asked);
    EXPECT_EQ(g_nUpdateAnnounced.load(), c.announcedAfter);
    EXPECT_EQ(g_UpdateCheckTime.load(), kNow);  // an answer always counts as the check
  }
  // No case clicks Yes, so nothing is opened and no exit is asked for.
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(exits, 0);
}

TEST_F(UpdateCheckTest, YesOpensOnlyTheConfiguredHostsPageAndEnds) {
  // The answer names an address of its own, but the opener must still get only the configured
  // host's download page.
  server->body = "31369 216 https://elsewhere.example/evil";
  g_UpdateCheckTime = 0;
  EXPECT_TRUE(Check(server->body, 100, QMessageBox::Yes).asked);
  EXPECT_EQ(opened, std::vector<std::string>{"http://" + server->Host() + "/download/"});
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(g_nUpdateAnnounced.load(), 1);
  // A week later the same answer asks nothing; after No it would ask again.
  g_UpdateCheckTime = kNow - kWeek;
  EXPECT_FALSE(Check("31369 216").asked);
  g_nUpdateAnnounced = 0;
  g_UpdateCheckTime = 0;
  EXPECT_TRUE(Check("31369 216", 100, QMessageBox::No).asked);
  g_UpdateCheckTime = kNow - kWeek;
  EXPECT_TRUE(Check("31369 216").asked);
}

TEST_F(UpdateCheckTest, NoAnswerLeavesTheTimeAndNoHostAsksNothing) {
  // A 500 reply means a request was made but no answer came back: the stored time stays 0, so the
  // next start tries again.
  server->status = 500;
  g_UpdateCheckTime = 0;
  EXPECT_TRUE(Check("31369 216").requested);
  EXPECT_EQ(g_UpdateCheckTime.load(), 0u);
  // No server at all.
  std::string gone = server->Host();
  // A new server starts, while the old host string is kept for the next check.
  server.reset();
  server = std::make_unique<LocalHttpServer>();
  g_strUpdateHost = QString::fromStdString(gone).toStdU16String();
  EXPECT_FALSE(Check("31369 216").asked);
  EXPECT_EQ(g_UpdateCheckTime.load(), 0u);
  // The switch off, or a value that is no plain host.
  for (std::u16string host : {u"", u"https://127.0.0.1/", u"user@127.0.0.1", u"127.0.0.1/x", u"a b"}) {
    g_strUpdateHost = host;
    EXPECT_FALSE(Check("31369 216").requested);
  }
  // Only the newest server is counted, and none of these checks reached it.
  EXPECT_TRUE(server->requests.empty());
}

TEST(UpdateSettingsTest, CheckTimeAndVersionText) {
  // earliest and latest bound the times the text form accepts; one past either bound parses as 0.
  constexpr uint64_t earliest = 0x1BF546B731D5801ull, latest = earliest + 0xE039B6D2673FFEull;
  // The text is hexadecimal. A non-hex character or more than 16 digits gives 0, the same value as
  // never checked.
  struct Case { std::u16string text; uint64_t value; } cases[] = {
      {FormatUpdateCheckTime(kNow), kNow},
      {FormatUpdateCheckTime(earliest), earliest},
      {FormatUpdateCheckTime(earliest - 1), 0},
      {FormatUpdateCheckTime(latest), latest},
      {FormatUpdateCheckTime(latest + 1), 0},   // the year 2200 and later
      {u"", 0},
      {u"1DC6C5G00000000", 0},
      {u"FFFFFFFFFFFFFFFFF", 0},  // more than 64 bits
  };
  for (const Case& c : cases) EXPECT_EQ(ParseUpdateCheckTime(c.text), c.value);
  // Written in upper-case hex with no leading zeros.
  EXPECT_EQ(FormatUpdateCheckTime(0x1DC00000001ull), u"1DC00000001");
  // Saved as the settings keep it, never checked included.
  EnsureTestApp();
  const uint64_t before = g_UpdateCheckTime.load();
  // A time of 0 is saved as nine zeros rather than as an empty string, and still parses back to 0.
  for (auto [time, text] : {std::pair<uint64_t, const char16_t*>{0, u"000000000"}, {kNow, nullptr}}) {
    g_UpdateCheckTime = time;
    SaveUpdateSettings();
    const std::u16string saved = AfxGetSettingsStore().GetProfileString(u"Settings2", u"UpdateCheckTime", u"absent");
    EXPECT_EQ(saved, text ? std::u16string(text) : FormatUpdateCheckTime(kNow));
    EXPECT_EQ(ParseUpdateCheckTime(saved), time);
  }
  // Restores the shared value so later tests see what was there before.
  g_UpdateCheckTime = before;
  EXPECT_EQ(GetVersionNumber(kVersionText), 215);
  // 2.1 gives 200 + 10 = 210, with no third part; 3.0.12 gives 300 + 0 + 12 = 312.
  EXPECT_EQ(GetVersionNumber(u"Tessarin 2.1"), 210);
  EXPECT_EQ(GetVersionNumber(u"Tessarin 3.0.12"), 312);
}

}  // namespace
