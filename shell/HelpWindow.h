// The program's help pages, shown in a window of their own: the table of
// contents on the left and the page on the right, with Back and Forward.
// Needs nothing outside the program: no web browser is asked.
#pragma once

#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

class QListWidget;
class QAction;

// The page pane. A page that is missing shows a page saying so instead of
// leaving the last one in place without a word.
class CHelpBrowser : public QTextBrowser {
 public:
  explicit CHelpBrowser(QWidget* parent = nullptr) : QTextBrowser(parent) {}
  QVariant loadResource(int type, const QUrl& name) override;
  // The text shown for a page that could not be read.
  static QString MissingPage(const QUrl& name);
};

class CHelpWindow : public QWidget {
 public:
  // Shows the run's one help window over the main window, opened at the
  // contents page "index.html" of the folder.
  static CHelpWindow* ShowContents(const std::string& folder);
  // The run's help window, or null while none was opened.
  static CHelpWindow* Current();
  ~CHelpWindow() override;

  CHelpBrowser* Browser() const { return m_browser; }
  QListWidget* ContentsList() const { return m_contents; }
  // The table of contents: each entry's title and page, in the order of the
  // links of the contents page.
  const std::vector<std::pair<QString, QUrl>>& Entries() const { return m_entries; }

 private:
  explicit CHelpWindow(QWidget* parent);
  void Open(const std::string& folder);
  // Over the main window's client area (below its menus and bars), whole on
  // the screen: smaller than its own size where the screen is.
  void PlaceOverClientArea(const QWidget* client);
  void ReadContents(const QUrl& index);
  void MarkCurrentEntry(const QUrl& page);

  CHelpBrowser* m_browser = nullptr;
  QListWidget* m_contents = nullptr;
  QAction* m_back = nullptr;
  QAction* m_forward = nullptr;
  QUrl m_index;
  std::vector<std::pair<QString, QUrl>> m_entries;
};
