// The help window: the contents page's links as a list on the left, the
// pages in a text browser on the right.
#include "shell/HelpWindow.h"

#include <QAction>
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QScreen>
#include <QSplitter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QToolBar>
#include <QVBoxLayout>

#include "platform/Wnd.h"
#include "shell/MainFrame.h"

namespace {

// Set by the first ShowContents and cleared by the destructor, so at most one help window exists
// at a time.
CHelpWindow* g_helpWindow = nullptr;

// Lets "page.html#part" match the contents entry "page.html".
QUrl WithoutFragment(const QUrl& url) { return url.adjusted(QUrl::RemoveFragment); }

}  // namespace

QString CHelpBrowser::MissingPage(const QUrl& name) {
  // A local page is named by its file name only, and the name is HTML-escaped so that it is shown
  // as text rather than read as markup.
  const QString page = name.isLocalFile() ? QFileInfo(name.toLocalFile()).fileName() : name.toString();
  return QStringLiteral(
             "<html><head><title>Page not found</title></head><body><h1>Page not found</h1>"
             "<p>The help page \"%1\" could not be found.</p>"
             "<p>Choose a page from the contents on the left.</p></body></html>")
      .arg(page.toHtmlEscaped());
}

QVariant CHelpBrowser::loadResource(int type, const QUrl& name) {
  // Relative links and images are resolved against the page now shown.
  const QUrl resolved = name.isRelative() ? source().resolved(name) : name;
  // Only the help's own files are shown here; a page that is not there (or
  // an address outside the help) says so rather than leaving the last page.
  const bool readable = resolved.isLocalFile() && QFileInfo(resolved.toLocalFile()).isFile() &&
                        QFileInfo(resolved.toLocalFile()).isReadable();
  if (readable) return QTextBrowser::loadResource(type, resolved);
  // Only a missing HTML page is replaced by the notice; a missing image or style sheet yields an
  // empty QVariant, and so nothing is shown for it.
  if (type == QTextDocument::HtmlResource) return MissingPage(resolved);
  return {};
}

CHelpWindow* CHelpWindow::Current() { return g_helpWindow; }

CHelpWindow* CHelpWindow::ShowContents(const std::string& folder) {
  if (!g_helpWindow) {
    CMainFrame* main = CMainFrame::Get();
    g_helpWindow = new CHelpWindow(main ? main->GetMainWindow() : nullptr);
    // Placement happens only when the window is created; later calls reopen the window where the
    // user left it.
    g_helpWindow->PlaceOverClientArea(main ? main->GetMdiArea() : nullptr);
  }
  g_helpWindow->Open(folder);
  // Chosen again, the window comes back from where it was, minimised too.
  if (g_helpWindow->isMinimized()) g_helpWindow->setWindowState(g_helpWindow->windowState() & ~Qt::WindowMinimized);
  g_helpWindow->show();
  g_helpWindow->raise();
  g_helpWindow->activateWindow();
  return g_helpWindow;
}

void CHelpWindow::PlaceOverClientArea(const QWidget* client) {
  // With no main window the primary screen is used; with no screen at all, the window keeps its
  // default place.
  const QScreen* screen = client ? client->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect room = screen->availableGeometry();
  // The window manager's frame: the main window's stands in for this one's
  // until it is shown.
  const QMargins frame = client ? AfxFrameMargins(client->window()) : QMargins();
  // The top-left corner is the client area's global origin when the client is visible, otherwise
  // the screen's top-left corner; the size is the window's own size plus the frame, cut to the
  // screen's size.
  QRect outer(client && client->isVisible() ? client->mapToGlobal(QPoint(0, 0)) : room.topLeft(),
              size().grownBy(frame).boundedTo(room.size()));
  // hi is never below lo because the width was bounded by the room: in a 1920-pixel room, a
  // 1000-pixel window at left 1500 moves to 920.
  outer.moveLeft(std::clamp(outer.left(), room.left(), room.left() + room.width() - outer.width()));
  outer.moveTop(std::clamp(outer.top(), room.top(), room.top() + room.height() - outer.height()));
  // setGeometry takes the inner rectangle, so the frame is taken off again.
  setGeometry(outer.marginsRemoved(frame));
}

CHelpWindow::CHelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("Tessarin Help"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* bar = new QToolBar(this);
  layout->addWidget(bar);
  auto* split = new QSplitter(Qt::Horizontal, this);
  layout->addWidget(split, 1);
  m_contents = new QListWidget(split);
  m_browser = new CHelpBrowser(split);
  m_browser->setOpenExternalLinks(false);
  split->addWidget(m_contents);
  split->addWidget(m_browser);
  split->setStretchFactor(1, 1);
  // The two panes add up to the 920-pixel width set next.
  split->setSizes({230, 690});
  resize(920, 680);

  m_back = bar->addAction(QStringLiteral("Back"), m_browser, &QTextBrowser::backward);
  m_back->setShortcut(QKeySequence::Back);
  m_forward = bar->addAction(QStringLiteral("Forward"), m_browser, &QTextBrowser::forward);
  m_forward->setShortcut(QKeySequence::Forward);
  bar->addAction(QStringLiteral("Contents"), this, [this] { m_browser->setSource(m_index); });
  m_back->setEnabled(false);
  m_forward->setEnabled(false);
  QObject::connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QAction::setEnabled);
  QObject::connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QAction::setEnabled);
  // Every navigation, whether by link, Back, Forward or Contents, moves the highlight in the list.
  QObject::connect(m_browser, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) { MarkCurrentEntry(url); });
  QObject::connect(m_contents, &QListWidget::currentRowChanged, this, [this](int row) {
    // Only the user moves the list: the browser's own moves are marked quietly.
    if (row >= 0 && size_t(row) < m_entries.size()) m_browser->setSource(m_entries[size_t(row)].second);
  });
}

CHelpWindow::~CHelpWindow() {
  if (g_helpWindow == this) g_helpWindow = nullptr;
}

void CHelpWindow::Open(const std::string& folder) {
  const QUrl index = QUrl::fromLocalFile(QString::fromStdString(folder) + QStringLiteral("/index.html"));
  // Opening the same folder again keeps the list and the history; a new folder rebuilds the list
  // and clears the history, so Back cannot lead into the old folder's pages.
  if (index != m_index) {
    m_index = index;
    ReadContents(index);
    m_browser->clearHistory();
  }
  m_browser->setSource(index);
  // Marks the row directly as well, so the highlight is right even when setting the same source
  // again changes nothing.
  MarkCurrentEntry(m_browser->source());
}

void CHelpWindow::ReadContents(const QUrl& index) {
  m_entries.clear();
  // Row 0 always leads back to the index itself, even when the index cannot be read.
  m_entries.emplace_back(QStringLiteral("Contents"), index);
  QFile file(index.toLocalFile());
  if (file.open(QIODevice::ReadOnly)) {
    QTextDocument page;
    page.setHtml(QString::fromUtf8(file.readAll()));
    for (QTextBlock block = page.begin(); block.isValid(); block = block.next()) {
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment part = it.fragment();
        const QString href = part.charFormat().anchorHref();
        // Text that is not a link, and links within the same page, are not contents entries.
        if (href.isEmpty() || href.startsWith(QLatin1Char('#'))) continue;
        // Links are resolved against the index, so "a/b.html" becomes a file under the folder's
        // "a" subfolder.
        const QUrl target = index.resolved(QUrl(href));
        const QString title = part.text().simplified();
        // A link split into pieces by its formatting is one entry.
        if (!m_entries.empty() && m_entries.back().second == target) {
          // Only consecutive fragments with the same target merge; the same page linked twice
          // further apart gives two entries.
          m_entries.back().first += QLatin1Char(' ') + title;
          m_entries.back().first = m_entries.back().first.simplified();
          continue;
        }
        m_entries.emplace_back(title, target);
      }
    }
  }
  // Keeps clear and addItem from firting currentRowChanged, which would otherwise navigate the
  // browser.
  QSignalBlocker quiet(m_contents);
  m_contents->clear();
  for (const auto& entry : m_entries) m_contents->addItem(entry.first);
  // The list as wide as its longest title, but never more than half the window.
  const int wanted = std::min(m_contents->sizeHintForColumn(0) + 2 * m_contents->frameWidth() + 12, width() / 2);
  // max(1, ...) keeps the page pane from being given a zero or negative width.
  if (auto* split = qobject_cast<QSplitter*>(m_contents->parentWidget()))
    split->setSizes({wanted, std::max(1, width() - wanted)});
}

void CHelpWindow::MarkCurrentEntry(const QUrl& page) {
  int row = -1;
  // The first matching entry wins; a page that is not in the contents leaves row -1, which clears
  // the highlight.
  for (size_t i = 0; i < m_entries.size() && row < 0; ++i)
    if (WithoutFragment(m_entries[i].second) == WithoutFragment(page)) row = int(i);
  QSignalBlocker quiet(m_contents);
  m_contents->setCurrentRow(row);
}
