/*
 * Checks that ShellExecute hands web addresses and existing files to the one opener set by
 * AfxSetShellOpener, counting a result above 32 as success. A file reaches the opener as a
 * percent-encoded file URL. A missing file, the print verb and an empty target fail without asking
 * the opener, and the opener refusing is a failure as well.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/Shell.h"
#include "support/TestApp.h"

namespace {

TEST(ShellExecute, OneReplaceableOpenerForFilesAndAddresses) {
  EnsureTestApp();
  QTemporaryDir dir;
  // The space and # in this name must reach the opener as %20 and %23, as the expected URL shows.
  const QString pdfPath = dir.filePath(QStringLiteral("My Report #1.pdf"));
  QFile f(pdfPath);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  std::vector<std::string> opened;
  bool accept = true;
  AfxSetShellOpener([&](const std::string& url) {
    opened.push_back(url);
    return accept;
  });
  const std::string blast = "https://blast.example.org/Blast.cgi?CMD=Put&QUERY=%3Eseq_1%0D%0AACGT";
  struct Case {
    const char* verb;
    std::string file;
    bool ok;
    std::string url;  // what the opener gets; empty: it is not asked
  };
  const Case cases[] = {
      {"open", blast, true, blast},
      {nullptr, pdfPath.toStdString(), true, "file://" + dir.path().toStdString() + "/My%20Report%20%231.pdf"},
      {"open", dir.filePath(QStringLiteral("missing.pdf")).toStdString(), false, ""},
      {"print", pdfPath.toStdString(), false, ""},
      {"open", "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    opened.clear();
    intptr_t r = ShellExecute(nullptr, c.verb, c.file, nullptr, nullptr, 1);
    EXPECT_EQ(r > 32, c.ok);
    EXPECT_EQ(opened.size(), c.url.empty() ? 0u : 1u);
    if (!c.url.empty() && !opened.empty()) {
      EXPECT_EQ(opened[0], c.url);
    }
  }
  // The desktop refusing is a failure too.
  accept = false;
  EXPECT_LE(ShellExecute(nullptr, "open", blast, nullptr, nullptr, 1), 32);
  // Clears the opener, whose lambda holds references to this test's locals, so later calls cannot
  // reach them.
  AfxSetShellOpener(nullptr);
}

}  // namespace
