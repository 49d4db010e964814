/*
 * Keeps the program's single message log as one growing UTF-16 string guarded by a mutex, so any
 * thread may append while the window side reads. Every append goes through AppendLocked, which
 * adds a line end, sets the modified flag and copies the change handler, then calls that copy once
 * the lock is released. Readers either copy the whole text or take it with TakeTextIfModified or
 * TakeNewText, which read and clear the modified flag in the same locked step, so an append
 * landing in between is never marked as seen. Shutdown makes later appends do nothing and drops
 * the handler.
 */
#include "appcore/LogDocument.h"

#include "platform/core/Exception.h"

// The static helpers take their log as a parameter, but LogException reads this pointer and does
// nothing while it is still null.
CLogDocument* g_pLogDoc = nullptr;

// A null log or an empty format is ignored, so callers may pass g_pLogDoc before start-up has set
// it.
void CLogDocument::AddMessage(CLogDocument* log, std::u16string_view format, std::initializer_list<FormatArg> args) {
  if (log && !format.empty()) log->AppendMessage(format, args, true);
}

void CLogDocument::AddMessageQuiet(CLogDocument* log, std::u16string_view format,
                                   std::initializer_list<FormatArg> args) {
  if (log && !format.empty()) log->AppendMessage(format, args, false);
}

void CLogDocument::AppendMessage(std::u16string_view format, std::initializer_list<FormatArg> args, bool show) {
  AppendLocked(FormatText(format, args), show);
}

void CLogDocument::AppendText(std::u16string_view text, bool show) { AppendLocked(text, show); }

// The text and the flag change under the mutex, and the handler is copied there too. The copy is
// called after unlocking, so the handler may call GetText or the take methods without locking the
// same mutex twice.
void CLogDocument::AppendLocked(std::u16string_view text, bool show) {
  ChangeHandler notify;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // After Shutdown, neither the text nor the modified flag changes, and no one is notified.
    if (m_bShutdown) return;
    // Room for the text plus a two-unit line end, so the appends below need at most one
    // allocation.
    m_text.reserve(m_text.size() + text.size() + 3);
    m_text += text;
    // The line end is judged on the whole text: appending "abc" gives "abc\r\n", appending "x\n"
    // adds no line end, and an empty append after a finished line adds nothing but still marks the
    // log modified.
    if (!m_text.empty() && m_text.back() != u'\n') m_text += u"\r\n";
    m_bModified = true;
    notify = m_onChange;
  }
  // Outside the lock: the handler may read the text back.
  if (notify) notify(show);
}

void CLogDocument::SetChangeHandler(ChangeHandler handler) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_onChange = std::move(handler);
}

std::u16string CLogDocument::GetText() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_text;
}

bool CLogDocument::TakeTextIfModified(std::u16string& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_bModified) return false;
  text = m_text;
  m_bModified = false;
  return true;
}

bool CLogDocument::IsModified() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_bModified;
}

void CLogDocument::SetModifiedFlag(bool modified) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bModified = modified;
}

void LogException(const CException& e) {
  // Zero-filled, so a message that writes nothing leaves buffer[0] at 0 and no entry is made.
  char16_t buffer[512] = {};
  e.GetErrorMessage(buffer, 512);
  if (g_pLogDoc && buffer[0]) g_pLogDoc->AppendText(buffer, true);
}

// A from at or past the end yields an empty tail, but the call still returns true and clears the
// flag. With 10 units of text and from = 4, tail gets units 4..9.
bool CLogDocument::TakeNewText(size_t from, std::u16string& tail) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_bModified) return false;
  tail = from < m_text.size() ? m_text.substr(from) : std::u16string();
  m_bModified = false;
  return true;
}

// Because the handler is cleared under the lock, no append that takes the lock after this can
// reach it.
void CLogDocument::Shutdown() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bShutdown = true;
  m_onChange = nullptr;
}
