// The message log's text: one program-wide document that every subsystem
// appends its errors, warnings and results to, from any thread. The window
// that shows it connects to the change notification.
#pragma once

#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/core/Text.h"

class CException;

class CLogDocument {
 public:
  // Called after every append, on the appending thread; show is false for
  // quiet entries. The window side posts itself a message from here.
  using ChangeHandler = std::function<void(bool show)>;

  // Appends a formatted entry and asks for the log to be shown; nothing for an empty format.
  static void AddMessage(CLogDocument* log, std::u16string_view format, std::initializer_list<FormatArg> args = {});
  // The same without opening a closed log window.
  static void AddMessageQuiet(CLogDocument* log, std::u16string_view format,
                              std::initializer_list<FormatArg> args = {});

  // Every entry ends a line: "\r\n" is added unless the text already ends in '\n'.
  void AppendMessage(std::u16string_view format, std::initializer_list<FormatArg> args, bool show);
  // Appends text verbatim (no format directives), as one shown entry.
  void AppendText(std::u16string_view text, bool show);

  void SetChangeHandler(ChangeHandler handler);
  std::u16string GetText() const;
  // For the view: the whole text and clears the modified flag, in one locked step.
  // Returns false (and leaves text alone) when nothing new arrived.
  bool TakeTextIfModified(std::u16string& text);
  bool IsModified() const;
  void SetModifiedFlag(bool modified = true);
  // For a view that keeps what it has shown: the text from position `from`
  // on, and clears the modified flag, in one locked step. False when nothing
  // new arrived.
  bool TakeNewText(size_t from, std::u16string& tail);
  // Shut-down began: later appends (from workers still running) are ignored
  // and nobody is told of changes any more.
  void Shutdown();

 private:
  void AppendLocked(std::u16string_view text, bool show);

  mutable std::mutex m_mutex;
  std::u16string m_text;
  bool m_bModified = false;
  ChangeHandler m_onChange;
  bool m_bShutdown = false;
};

// The one log of the program; null until start-up creates it.
extern CLogDocument* g_pLogDoc;

// Writes an exception's text into g_pLogDoc as one shown entry, verbatim.
void LogException(const CException& e);
