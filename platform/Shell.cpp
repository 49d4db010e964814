/*
 * Turns a path or an address into a URL and hands it to the one opener, which is the test's
 * replacement when set and the desktop otherwise; a missing file, an invalid address or another
 * verb fails before anything is opened.
 */
#include "platform/Shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <cstring>

namespace {
ShellOpener& Opener() {
  static ShellOpener opener;
  return opener;
}

// "C:" or "/x" is no scheme; "https:" or "mailto:" is.
bool HasScheme(const std::string& s) {
  const size_t colon = s.find(':');
  // A colon at index 0 or 1 is no scheme, so a drive letter like "C:" stays a path.
  if (colon == std::string::npos || colon < 2) return false;
  for (size_t i = 0; i < colon; ++i) {
    const char c = s[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))))
      return false;
  }
  return true;
}
}  // namespace

void AfxSetShellOpener(ShellOpener opener) { Opener() = std::move(opener); }

intptr_t ShellExecute(CWnd*, const char* verb, const std::string& file, const char*, const char*, int) {
  // A null or empty verb counts as "open".
  if (verb && *verb && std::strcmp(verb, "open") != 0) return SE_ERR_NOASSOC;
  if (file.empty()) return SE_ERR_FNF;
  QUrl url;
  if (HasScheme(file)) {
    url = QUrl(QString::fromStdString(file), QUrl::StrictMode);
    if (!url.isValid()) return SE_ERR_FNF;
  } else {
    QFileInfo info(QString::fromStdString(file));
    if (!info.exists()) return SE_ERR_FNF;
    url = QUrl::fromLocalFile(info.absoluteFilePath());
  }
  const std::string text = url.toString(QUrl::FullyEncoded).toStdString();
  const bool opened = Opener() ? Opener()(text) : QDesktopServices::openUrl(url);
  // Any value above 32 reports success.
  return opened ? 42 : SE_ERR_NOASSOC;
}
