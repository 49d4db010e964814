// The message log from several threads at once: worker threads append while
// the window side takes the text, as during a project assembly.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Text.h"
#include "appcore/LogDocument.h"

TEST(LogDocumentThreads, EveryEntryArrivesWholeAndOnce) {
  constexpr int kThreads = 6, kEntries = 200;
  CLogDocument log;
  std::atomic<int> notified{0};
  // The handler should run once per entry with show true, so the count must equal the total number
  // of entries.
  log.SetChangeHandler([&](bool show) {
    if (show) ++notified;
  });
  std::atomic<bool> done{false};
  // Takes the text concurrently with the writers until they all finish; GetText still returns
  // every entry afterwards.
  std::thread reader([&] {
    std::u16string text;
    while (!done) log.TakeTextIfModified(text);
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < kEntries; ++i) {
        // Odd entries go through the formatting path and even ones through AppendText, and both
        // must end up as the same line ending in CRLF.
        if (i % 2)
          CLogDocument::AddMessage(&log, u"thread %d entry %d", {int64_t(t), int64_t(i)});
        else
          log.AppendText(Utf8ToUtf16("thread " + std::to_string(t) + " entry " + std::to_string(i)), true);
      }
    });
  for (std::thread& w : writers) w.join();
  done = true;
  reader.join();

  EXPECT_EQ(notified.load(), kThreads * kEntries);
  std::string text = Utf16ToUtf8(log.GetText());
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kEntries; ++i) {
      std::string line = "thread " + std::to_string(t) + " entry " + std::to_string(i) + "\r\n";
      size_t at = text.find(line);
      ASSERT_NE(at, std::string::npos) << line;
      // Each line starts at the beginning or after a newline and appears once, so no entry was
      // split, interleaved or doubled.
      EXPECT_TRUE(at == 0 || text[at - 1] == '\n') << line;
      EXPECT_EQ(text.find(line, at + 1), std::string::npos) << line;
    }
}
