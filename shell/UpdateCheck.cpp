/*
 * Decides whether to ask a configured web host about a newer version, sends the request, and
 * offers the download page when the answer names one. Load and save move four settings into and
 * out of globals that CUpdateCheck reads and updates. Start checks the host and the weekly
 * interval, then posts the query; the manager's finished signal calls OnFinished with the time
 * Start read. OnFinished records that time, parses the reply and calls Ask only when the newer
 * version has not been announced. Ask shows a non-modal box, and Yes opens the page, sets the
 * announced flag and exits.
 */
#include "shell/UpdateCheck.h"

#include <QDateTime>
#include <QTimeZone>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <chrono>
#include <random>

#include "appcore/AppSettings.h"
#include "platform/Shell.h"
#include "platform/Wnd.h"
#include "platform/App.h"
#include "platform/Doc.h"
#include "platform/core/Text.h"
#include "shell/SiteQuery.h"

std::atomic<uint16_t> g_nUpdateAnnounced{0};
std::atomic<uint64_t> g_UpdateCheckTime{0};
uint64_t g_nUpdateCheckId = 0;
std::u16string g_strUpdateHost;

namespace {
constexpr uint64_t kEarliestCheck = 0x1BF546B731D5801ull;          // about 2000
constexpr uint64_t kLatestCheck = kEarliestCheck + 0xE039B6D2673FFEull;  // about 2200
// The Unix epoch in FILETIME units: 100-nanosecond steps between 1601-01-01 and 1970-01-01 UTC.
constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ull;
constexpr uint32_t kAnswerTag = 31369;
constexpr qint64 kMaxAnswer = 1023;

// Digits at the start of text as a number that stops growing at the top.
uint32_t LeadingNumber(std::string_view text) {
  uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // Clamping at each step keeps n from overflowing, so a long run of digits gives UINT32_MAX.
    n = std::min<uint64_t>(n * 10 + uint64_t(c - '0'), UINT32_MAX);
  }
  return uint32_t(n);
}

uint64_t RandomId() {
  std::random_device device;
  uint64_t id = 0;
  while (id == 0) id = (uint64_t(device()) << 32) ^ device();
  return id;
}
}  // namespace

int GetVersionNumber(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && !(text[i] >= u'1' && text[i] <= u'9')) ++i;
  auto number = [&](size_t& at) {
    int n = 0;
    while (at < text.size() && text[at] >= u'0' && text[at] <= u'9' && n < 100000) n = n * 10 + (text[at++] - u'0');
    return n;
  };
  int major = number(i);
  // Skips one character without checking it is a dot.
  i += 1;  // the '.' between major and minor
  int minor = number(i);
  int patch = 0;
  if (i < text.size() && text[i] == u'.') {
    ++i;
    patch = number(i);
  }
  // Equals 100 x major + 10 x minor + patch: "Tessarin 2.1.5" gives (100 + 5) x 2 + 5 = 215.
  return (50 * major + 5 * minor) * 2 + patch;
}

uint64_t FileTimeNow() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  return kUnixEpochAsFileTime + uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100);
}

uint64_t ParseUpdateCheckTime(std::u16string_view text) {
  if (text.empty() || text.size() > 31) return 0;
  uint64_t value = 0;
  for (char16_t c : text) {
    int digit = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'A' && c <= u'F' ? c - u'A' + 10
                : c >= u'a' && c <= u'f' ? c - u'a' + 10 : -1;
    // A set top nibble means one more shift would lose bits, so the text is rejected, not wrapped.
    if (digit < 0 || value >> 60) return 0;
    value = value << 4 | uint64_t(digit);
  }
  return value >= kEarliestCheck && value <= kLatestCheck ? value : 0;
}

std::u16string FormatUpdateCheckTime(uint64_t time) {
  char text[32];
  std::snprintf(text, sizeof text, "%X%08X", unsigned(time >> 32), unsigned(time & 0xFFFFFFFFu));
  return Utf8ToUtf16(text);
}

bool UpdateCheckDue(uint64_t now, uint64_t lastCheck) {
  // The first test comes first so that now - lastCheck cannot underflow. A lastCheck of 0 (never
  // checked) is always due.
  return lastCheck > now || now - lastCheck >= kUpdateInterval;
}

CUpdateAnswer ParseUpdateAnswer(std::string_view answer, int64_t elapsedMs) {
  CUpdateAnswer a;
  size_t blank = answer.find(' ');
  // Example: "31369 215" within 5000 ms qualifies with newest 215. A missing space, a slow reply
  // or another leading number leaves qualifies false.
  if (blank == std::string_view::npos || elapsedMs >= 5000 || LeadingNumber(answer) != kAnswerTag) return a;
  a.qualifies = true;
  a.newest = LeadingNumber(answer.substr(blank + 1));
  return a;
}

void LoadUpdateSettings() {
  // The stored value holds the flag shifted left by 7; SaveUpdateSettings writes it back times
  // 128.
  g_nUpdateAnnounced = uint16_t(unsigned(CDalvicAppSettings::GetSettingInt(u"UpdateCheck", 0)) >> 7);
  std::u16string text;
  CDalvicAppSettings::GetSettingString(u"UpdateCheckTime", u"", text);
  g_UpdateCheckTime = ParseUpdateCheckTime(text);
  text.clear();
  CDalvicAppSettings::GetSettingString(u"UpdateCheckId", u"", text);
  g_nUpdateCheckId = 0;
  // At most 20 digits fit a uint64_t. toULongLong still fails above its maximum, and that failure,
  // like a zero, gets a fresh random id.
  if (!text.empty() && text.size() <= 20 && text.find_first_not_of(u"0123456789") == std::u16string::npos) {
    bool ok = false;
    g_nUpdateCheckId = QString::fromStdU16String(text).toULongLong(&ok);
    if (!ok) g_nUpdateCheckId = 0;
  }
  if (g_nUpdateCheckId == 0) g_nUpdateCheckId = RandomId();
  g_strUpdateHost.clear();
  CDalvicAppSettings::GetSettingString(u"UpdateHost", u"", g_strUpdateHost);
}

void SaveUpdateSettings() {
  CSettingsStore& store = AfxGetSettingsStore();
  store.WriteProfileInt(kSettingsSection, u"UpdateCheck", int(g_nUpdateAnnounced.load()) * 128);
  uint64_t time = g_UpdateCheckTime.load();
  // Never checked is written as a time too ("000000000"); it reads back as 0.
  store.WriteProfileString(kSettingsSection, u"UpdateCheckTime", FormatUpdateCheckTime(time));
  store.WriteProfileString(kSettingsSection, u"UpdateCheckId", Utf8ToUtf16(std::to_string(g_nUpdateCheckId)));
}

CUpdateCheck::CUpdateCheck() {
  m_exit = [] {
    if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, ID_APP_EXIT, 0);
  };
}

CUpdateCheck::~CUpdateCheck() {
  if (m_reply) m_reply->abort();
  delete m_prompt.data();
}

bool CUpdateCheck::IsRunning() const { return m_reply && m_reply->isRunning(); }

QMessageBox* CUpdateCheck::Prompt() const { return m_prompt.data(); }

bool CUpdateCheck::Start() {
  QString host = QString::fromStdU16String(g_strUpdateHost).trimmed();
  if (host.isEmpty()) return false;
  uint64_t now = m_clock();
  if (!UpdateCheckDue(now, g_UpdateCheckTime.load())) return false;
  // Converts FILETIME to Unix seconds for the "s" date. The std::min keeps a clock before 1970
  // from underflowing to a huge value.
  QDateTime day = QDateTime::fromSecsSinceEpoch(qint64((now - std::min(now, kUnixEpochAsFileTime)) / 10000000), Qt::UTC);
  QUrlQuery query;
  query.addQueryItem("v", QString::number(GetVersionNumber(kVersionText)));
  query.addQueryItem("w", QString::number(int(sizeof(void*) * 8)));
  query.addQueryItem("xp", "0");
  query.addQueryItem("s", day.toString(QStringLiteral("yyyyMMdd")));
  query.addQueryItem("t", "0");
  query.addQueryItem("i", QString::number(g_nUpdateCheckId));
  QUrl url = SiteUrl(host, QStringLiteral("/wp/version.php"), query);
  if (!url.isValid()) return false;
  // Made only when a test has not set it. The shared_ptr lets the copyable lambda share one timer,
  // so elapsed time counts from this first Start.
  if (!m_elapsed) {
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    m_elapsed = [clock] { return int64_t(clock->elapsed()); };
  }
  m_manager = std::make_unique<QNetworkAccessManager>();
  m_reply = StartSiteRequest(*m_manager, "POST", url);
  // Told by the manager, not by the reply: the reply is also connected to
  // the manager's network thread, which may be the one to free the reply's
  // handlers when the reply goes; the manager's handler stays on this thread.
  QObject::connect(m_manager.get(), &QNetworkAccessManager::finished, m_manager.get(),
                   [this, now](QNetworkReply* reply) {
                     if (reply == m_reply) OnFinished(now);
                   });
  return true;
}

void CUpdateCheck::OnFinished(uint64_t now) {
  QNetworkReply* reply = m_reply.data();
  if (!reply) return;
  // deleteLater rather than delete, because the reply is still emitting its finished signal.
  reply->deleteLater();
  int status = SiteStatus(reply);
  if (status < 200 || status >= 300) return;  // no answer: the next start tries again
  // Recorded before the body is parsed, so a 2xx reply that does not qualify still waits a full
  // interval.
  g_UpdateCheckTime = now;
  QByteArray body = reply->read(kMaxAnswer);
  CUpdateAnswer answer = ParseUpdateAnswer(std::string_view(body.constData(), size_t(body.size())), m_elapsed());
  if (!answer.qualifies) return;
  // Being up to date clears the flag, so a later newer version is offered again. Otherwise the
  // user is asked only while the flag is 0.
  if (uint32_t(GetVersionNumber(kVersionText)) >= answer.newest) g_nUpdateAnnounced = 0;
  else if (g_nUpdateAnnounced == 0) Ask();
}

void CUpdateCheck::Ask() {
  CWnd* main = AfxGetMainWnd();
  auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Tessarin"),
                              QStringLiteral("A newer version of Tessarin is available from the Qorventa web site. "
                                             "Do you want to open the download page now? Tessarin must be closed to "
                                             "install the new version."),
                              QMessageBox::Yes | QMessageBox::No, main ? main->GetWidget() : nullptr);
  // The box deletes itself on close, and m_prompt, a QPointer, becomes null then, so the
  // destructor deletes only a box still open.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  m_prompt = box;
  QObject::connect(box, &QMessageBox::finished, box, [this, box] {
    if (box->clickedButton() != box->button(QMessageBox::Yes)) return;
    // Only the download page of the host the site configured.
    QUrl page = SiteUrl(QString::fromStdU16String(g_strUpdateHost).trimmed(), QStringLiteral("/download/"));
    if (page.isValid()) ShellExecute(nullptr, "open", page.toString().toStdString(), nullptr, "..", 1);
    // Set only on Yes, so No leaves the question to come back after the next check.
    g_nUpdateAnnounced = 1;
    if (m_exit) m_exit();
  });
  box->show();
}
