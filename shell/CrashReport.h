// When the program faults inside its own code it starts a second copy of
// itself ("/report <query>") and then crashes as it would have. That copy
// sends the short report to the host a site configured ("CrashReportHost"
// in "Settings2", empty by default: no report at all), and only after the
// user agreed in a dialog that shows the address and the exact text.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The configured report host, "" when none.
std::u16string CrashReportHost();

// Installs the fault handler (SIGSEGV, SIGBUS, SIGILL, SIGFPE) on an
// alternate signal stack, for this thread and every thread AfxBeginThread
// starts. Call once, early, with the executable to start for the report.
void InstallCrashHandler(const std::string& programPath);
// Gives the calling thread its alternate signal stack (freed when the thread
// ends). Threads AfxBeginThread starts get one by themselves.
void PrepareThreadForCrashHandler();

// A report query as the handler writes it: letters, digits, '=', '&' and
// ',' only, 1 to 511 characters.
bool IsValidCrashQuery(std::string_view query);

// Asks the user, showing the address and the text that would be sent; no
// without a display.
bool AskCrashReportConsent(const QString& host, const QString& text);
// The report as the consent box shows it: free to wrap after each separator.
QString WrappableReportText(const QString& text);
using CrashReportConsent = std::function<bool(const QString& host, const QString& text)>;
// The report run: reads "CrashReportHost" (and writes no setting), asks,
// POSTs the query and, when that got no answer, tries one GET. Returns
// whether something was sent.
bool SendCrashReport(const std::string& query, const CrashReportConsent& consent);
