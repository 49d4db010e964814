/*
 * Reads compiled-in id tables, then builds Qt toolbars, a single-row rebar and fixed-size dialog
 * bars over them, hosted by a frame window. Each bar's widget is attached through
 * CControlBar::AttachBar, which puts it into the owner's main window or widget and keeps it hidden
 * until it is shown, for example by CReBar::SetBandChild. A toolbar is created with CreateEx
 * before its buttons are set. Each button's action carries its command id, gets its icon from the
 * icon table and its text from the string table, and sends the owner frame the id it holds when
 * clicked. A dialog bar's template must be registered before Create looks it up by id.
 */
#include "platform/Bars.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QToolBar>
#include <map>

#include "platform/App.h"

// ---------------------------------------------------------------- resource tables

namespace {
// Lines "id<TAB>value" of a compiled-in table; # starts a comment.
std::map<UINT, QString> ReadTable(const QString& path) {
  std::map<UINT, QString> t;
  QFile f(path);
  // An unreadable table gives an empty map, so every lookup in it fails.
  if (!f.open(QIODevice::ReadOnly)) return t;
  const QList<QByteArray> lines = f.readAll().split('\n');
  for (const QByteArray& line : lines) {
    if (line.isEmpty() || line.startsWith('#')) continue;
    qsizetype tab = line.indexOf('\t');
    // Lines with no tab, or with the tab first, are skipped.
    if (tab <= 0) continue;
    bool ok = false;
    UINT id = line.left(tab).toUInt(&ok);
    // Ids that do not parse are dropped, and a repeated id keeps its last value. trimmed() also
    // strips a trailing carriage return.
    if (ok) t[id] = QString::fromUtf8(line.mid(tab + 1)).trimmed();
  }
  return t;
}

const std::map<UINT, QString>& ToolBarTable() {
  // The file is read once, on first use, and then kept for the life of the process.
  static const std::map<UINT, QString> t = ReadTable(QStringLiteral(":/tessarin/toolbars.txt"));
  return t;
}

const std::map<UINT, QString>& IconTable() {
  static const std::map<UINT, QString> t = ReadTable(QStringLiteral(":/tessarin/icons.txt"));
  return t;
}

// The prompt and the tooltip of a command: "prompt\ntooltip" in the string table.
std::pair<QString, QString> PromptAndTip(UINT id) {
  // "Open a file\nOpen" splits into the prompt "Open a file" and the tip "Open". A text with no
  // newline is all prompt, and an id with no string gives two empty parts.
  QString s = QString::fromStdU16String(AfxLoadString(id));
  qsizetype nl = s.indexOf(u'\n');
  if (nl < 0) return {s, QString()};
  return {s.left(nl), s.mid(nl + 1)};
}

// Null when the window is null or is not a frame.
CFrameWnd* FrameOf(CWnd* w) { return dynamic_cast<CFrameWnd*>(w); }
}  // namespace

std::vector<UINT> AfxLoadToolBarResource(UINT id) {
  std::vector<UINT> ids;
  auto it = ToolBarTable().find(id);
  if (it == ToolBarTable().end()) return ids;
  // Words that are not numbers are dropped; zeros are kept and become separators in SetButtons.
  // For example, "100 0 x 101" gives {100, 0, 101}.
  for (const QString& word : it->second.split(u' ', Qt::SkipEmptyParts)) {
    bool ok = false;
    UINT v = word.toUInt(&ok);
    if (ok) ids.push_back(v);
  }
  return ids;
}

void AfxSelectIconTheme() {
  static bool done = false;
  if (done) return;
  // Set before the work, so each later call returns at once.
  done = true;
  QStringList paths = QIcon::themeSearchPaths();
  for (const QString& dir : {QStringLiteral("/usr/share/icons"), QStringLiteral("/usr/local/share/icons")})
    if (!paths.contains(dir) && QDir(dir).exists()) paths << dir;
  QIcon::setThemeSearchPaths(paths);
  // The theme the set-up installs; Qt looks there for what the desktop's lacks.
  const QString ours = QStringLiteral("Adwaita");
  QIcon::setFallbackThemeName(ours);
  QString name = QIcon::themeName();
  // The desktop's theme is replaced when it is empty, is hicolor, or lacks document-open.
  if (name.isEmpty() || name == QStringLiteral("hicolor") || !QIcon::hasThemeIcon(QStringLiteral("document-open")))
    QIcon::setThemeName(ours);
}

QIcon AfxLoadCommandIcon(UINT id) {
  auto it = IconTable().find(id);
  if (it == IconTable().end()) return QIcon();
  // A value starting with ':' is a Qt resource path used as is; anything else is a theme icon
  // name, and the theme is set up first.
  if (it->second.startsWith(u':')) return QIcon(it->second);
  AfxSelectIconTheme();
  return QIcon::fromTheme(it->second);
}

// ---------------------------------------------------------------- control bars

IMPLEMENT_DYNAMIC(CControlBar, CWnd)

bool CControlBar::AttachBar(CWnd* parent, QWidget* widget, DWORD style, UINT id) {
  auto* frame = dynamic_cast<CMDIFrameWnd*>(parent);
  // An MDI frame hosts the bar in its main window; any other parent hosts it in its own widget.
  QWidget* host = frame ? frame->GetMainWindow() : parent ? parent->GetWidget() : nullptr;
  if (!host) {
    // AttachBar owns the widget: on failure it deletes it, so callers must not touch it
    // afterwards.
    delete widget;
    return false;
  }
  widget->setParent(host);
  // Hidden until placed, for example by CReBar::SetBandChild.
  widget->hide();
  AttachWidget(widget);
  m_pOwner = parent;
  m_nID = id;
  m_dwBarStyle = style;
  return true;
}

// ---------------------------------------------------------------- toolbar

IMPLEMENT_DYNAMIC(CToolBar, CControlBar)

namespace {
// Keeps a toolbar's buttons from showing tooltips while its style has none.
class CToolTipGate : public QObject {
 public:
  CToolTipGate(CToolBar* bar, QObject* parent) : QObject(parent), m_bar(bar) {}

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    // Returning true swallows the tooltip event. The style is read at each event, so SetBarStyle
    // switches tooltips on and off without reinstalling the filter.
    return e->type() == QEvent::ToolTip && !(m_bar->GetBarStyle() & CBRS_TOOLTIPS);
  }

 private:
  CToolBar* m_bar;
};
}  // namespace

CToolBar::CToolBar() = default;
CToolBar::~CToolBar() = default;

BOOL CToolBar::CreateEx(CWnd* parent, DWORD, DWORD style, CRect, UINT id) {
  // A toolbar is created only once.
  if (m_pWidget) return FALSE;
  auto* bar = new QToolBar;
  bar->setObjectName(QStringLiteral("ToolBar%1").arg(id));
  bar->setMovable(false);
  bar->setFloatable(false);
  bar->setIconSize(QSize(16, 16));
  bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  return AttachBar(parent, bar, style, id);
}

// Valid only after CreateEx has made m_pWidget a QToolBar.
QToolBar* CToolBar::GetToolBar() const { return static_cast<QToolBar*>(m_pWidget); }

BOOL CToolBar::LoadToolBar(UINT resourceId) {
  std::vector<UINT> ids = AfxLoadToolBarResource(resourceId);
  // An unknown or empty resource returns FALSE and leaves the current buttons in place.
  if (ids.empty()) return FALSE;
  return SetButtons(ids.data(), int(ids.size()));
}

BOOL CToolBar::SetButtons(const UINT* ids, int count) {
  QToolBar* bar = GetToolBar();
  if (!bar) return FALSE;
  // All old actions, buttons and images go, so image indexes start again at 0.
  bar->clear();
  m_buttons.clear();
  m_images.clear();
  for (int i = 0; i < count; ++i) {
    Button b;
    b.id = ids[i];
    if (b.id == 0) {
      b.style = TBBS_SEPARATOR;
      b.action = bar->addSeparator();
    } else {
      // The image index equals the number of non-separator buttons before this one, since each
      // gets exactly one new image.
      b.image = int(m_images.size());
      m_images.push_back(AfxLoadCommandIcon(b.id));
      b.action = bar->addAction(QString());
      QAction* a = b.action;
      // The id is read from the action's data at click time. An owner that is not a frame makes
      // the click do nothing.
      QObject::connect(a, &QAction::triggered, a, [this, a] {
        // The button's current command (SetButtonInfo may have changed it).
        if (CFrameWnd* f = FrameOf(m_pOwner)) f->DispatchCommand(a->data().toUInt());
      });
      // The frame's idle pass enables and checks the buttons.
      if (auto* main = dynamic_cast<CMDIFrameWnd*>(m_pOwner)) main->AddToolbarCommand(a);
      // The gate is parented to the button widget, so it is deleted with the button.
      if (QWidget* button = bar->widgetForAction(a)) button->installEventFilter(new CToolTipGate(this, button));
    }
    // Separators pass through here too and return at once.
    ApplyButton(b);
    m_buttons.push_back(b);
  }
  return TRUE;
}

void CToolBar::ApplyButton(Button& b) {
  if (!b.action || b.style == TBBS_SEPARATOR) return;
  b.action->setData(b.id);
  b.action->setIcon(b.image >= 0 && b.image < int(m_images.size()) ? m_images[size_t(b.image)] : QIcon());
  auto [prompt, tip] = PromptAndTip(b.id);
  // A button with no picture still shows something to click.
  QString label = !tip.isEmpty() ? tip : !prompt.isEmpty() ? prompt : QString::number(b.id);
  b.action->setText(label);
  // The label doubles as the tooltip only under CBRS_TOOLTIPS, and the prompt becomes the status
  // tip only under CBRS_FLYBY.
  b.action->setToolTip((m_dwBarStyle & CBRS_TOOLTIPS) ? label : QString());
  b.action->setStatusTip((m_dwBarStyle & CBRS_FLYBY) ? prompt : QString());
}

void CToolBar::SetBarStyle(DWORD style) {
  CControlBar::SetBarStyle(style);
  // Re-applied so that existing buttons follow the new tooltip and fly-by flags.
  for (Button& b : m_buttons) ApplyButton(b);
}

int CToolBar::CommandToIndex(UINT id) const {
  for (size_t i = 0; i < m_buttons.size(); ++i)
    if (m_buttons[i].style != TBBS_SEPARATOR && m_buttons[i].id == id) return int(i);
  return -1;
}

UINT CToolBar::GetItemID(int index) const {
  // Out of range gives 0.
  return index >= 0 && index < GetCount() ? m_buttons[size_t(index)].id : 0;
}

void CToolBar::GetButtonInfo(int index, UINT& id, UINT& style, int& image) const {
  if (index < 0 || index >= GetCount()) {
    id = 0, style = 0, image = -1;
    return;
  }
  const Button& b = m_buttons[size_t(index)];
  id = b.id, style = b.style, image = b.image;
}

void CToolBar::SetButtonInfo(int index, UINT id, UINT style, int image) {
  if (index < 0 || index >= GetCount()) return;
  Button& b = m_buttons[size_t(index)];
  // Outside that case the style argument is not stored, and an image index beyond m_images leaves
  // the button with no icon.
  if (b.style == TBBS_SEPARATOR || style == TBBS_SEPARATOR) return;  // a button stays a button
  b.id = id;
  b.image = image;
  ApplyButton(b);
}

int CToolBar::AddBitmap(int count, UINT bitmapId) {
  QIcon icon = AfxLoadCommandIcon(bitmapId);
  // A missing icon or a count of zero or less adds nothing and returns -1.
  if (icon.isNull() || count <= 0) return -1;
  int first = int(m_images.size());
  // The same icon is added count times. With 5 images and a count of 3, the result is 5 and the
  // new slots are 5..7.
  for (int i = 0; i < count; ++i) m_images.push_back(icon);
  return first;
}

QAction* CToolBar::GetButtonAction(int index) const {
  return index >= 0 && index < GetCount() ? m_buttons[size_t(index)].action : nullptr;
}

// ---------------------------------------------------------------- rebar

IMPLEMENT_DYNAMIC(CReBar, CControlBar)

BOOL CReBar::Create(CWnd* parent, DWORD, DWORD style, UINT id) {
  auto* frame = dynamic_cast<CMDIFrameWnd*>(parent);
  // Needs an MDI frame that has a main window, and refuses a second creation.
  if (m_pWidget || !frame || !frame->GetMainWindow()) return FALSE;
  QMainWindow* win = frame->GetMainWindow();
  // The rebar is the frame's one top tool area; bars are laid out inside it.
  auto* area = new QToolBar(win);
  area->setObjectName(QStringLiteral("ReBar"));
  area->setMovable(false);
  area->setFloatable(false);
  auto* strip = new QWidget(area);
  // The strip takes the whole width of the area, so that each band can have
  // the room its buttons need: the area's own layout would keep it at the
  // size it first asked for and push later buttons into the overflow.
  strip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  m_pLayout = new QHBoxLayout(strip);
  m_pLayout->setContentsMargins(0, 0, 0, 0);
  m_pLayout->setSpacing(4);
  // The closing stretch stays last, so bands pack left in the order they are added.
  m_pLayout->addStretch(1);
  area->addWidget(strip);
  win->addToolBar(Qt::TopToolBarArea, area);
  AttachWidget(area);
  m_pOwner = parent;
  m_nID = id;
  m_dwBarStyle = style;
  return TRUE;
}

BOOL CReBar::AddBar(CWnd* bar, const char16_t*, void*, DWORD) {
  if (!m_pLayout || !bar || !bar->GetWidget()) return FALSE;
  auto* slot = new QWidget;
  slot->setObjectName(QStringLiteral("Band%1").arg(m_bands.size()));
  auto* l = new QHBoxLayout(slot);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  // Inserting at count-1 keeps the stretch last. With two bands the layout holds band0, band1 and
  // the stretch, so the new band goes at index 2.
  m_pLayout->insertWidget(m_pLayout->count() - 1, slot);
  m_bands.push_back(slot);
  // The band starts empty, so SetBandChild sees a change and shows the bar.
  m_children.emplace_back();
  SetBandChild(int(m_bands.size()) - 1, bar->GetWidget());
  return TRUE;
}

BOOL CReBar::SetBandChild(int band, QWidget* child) {
  if (band < 0 || band >= GetBandCount()) return FALSE;
  QWidget* slot = m_bands[size_t(band)];
  // Setting the current child again does nothing.
  if (m_children[size_t(band)] == child) return TRUE;
  // The old child is hidden, not deleted, so it can be set back later.
  if (QWidget* old = m_children[size_t(band)]) old->hide();
  if (child) {
    // The child is reparented and laid out only the first time it enters this band.
    if (child->parentWidget() != slot) {
      child->setParent(slot);
      slot->layout()->addWidget(child);
    }
    // Undoes the hide from AttachBar.
    child->show();
  }
  m_children[size_t(band)] = child;
  return TRUE;
}

QWidget* CReBar::GetBandChild(int band) const {
  return band >= 0 && band < GetBandCount() ? m_children[size_t(band)].data() : nullptr;
}

void CReBar::MaximizeBand(int band) {
  if (!m_pLayout || band < 0 || band >= GetBandCount()) return;
  // Only the chosen band stretches; an out-of-range band or a rebar that was never created changes
  // nothing.
  for (int i = 0; i < GetBandCount(); ++i) m_pLayout->setStretchFactor(m_bands[size_t(i)], i == band ? 1 : 0);
  // The maximised band takes all the room the others leave: sharing it with
  // the strip's closing stretch would cut the band below what its buttons
  // need and push them into the overflow while the row still has room.
  m_pLayout->setStretch(m_pLayout->count() - 1, 0);
}

// ---------------------------------------------------------------- dialog bars

namespace {
std::map<UINT, DialogBarTemplate>& DialogBarTemplates() {
  static std::map<UINT, DialogBarTemplate> t;
  return t;
}
}  // namespace

// Registering an id again replaces its template.
void AfxRegisterDialogBarTemplate(UINT id, DialogBarTemplate tmpl) { DialogBarTemplates()[id] = std::move(tmpl); }

IMPLEMENT_DYNAMIC(CDialogBar, CControlBar)

CSize CDialogBar::DluToPixels(int cx, int cy) {
  QFont f(QStringLiteral("Sans"));
  f.setPointSize(8);
  QFontMetrics m(f);
  // The 52-letter width over 26 is the width of two average characters, so +1 and /2 round it to
  // one. A width of 312 px gives 312/26 = 12, then (12+1)/2 = 6.
  int baseX = std::max(1, m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2;
  int baseY = m.height();
  // With baseX 6 and baseY 15, 100 x 48 units give 150 x 90 pixels.
  return CSize(MulDiv(cx, baseX, 4), MulDiv(cy, baseY, 8));
}

BOOL CDialogBar::Create(CWnd* parent, UINT templateId, UINT style, UINT id) {
  auto it = DialogBarTemplates().find(templateId);
  // An unknown template or a bar that already has a widget returns FALSE.
  if (m_pWidget || it == DialogBarTemplates().end()) return FALSE;
  auto* w = new QWidget;
  w->setObjectName(QStringLiteral("DialogBar%1").arg(templateId));
  CSize size = DluToPixels(it->second.cxDlu, it->second.cyDlu);
  w->setFixedSize(size.cx, size.cy);
  // The template's build callback fills the widget before it is attached.
  if (it->second.build) it->second.build(w);
  // On failure AttachBar has already deleted the widget.
  if (!AttachBar(parent, w, style, id)) return FALSE;
  AfxWireControls(w);
  return TRUE;
}

// Null before Create.
QWidget* CDialogBar::GetDlgItem(int id) const { return m_pWidget ? AfxFindControl(m_pWidget, UINT(id)) : nullptr; }

BOOL CDialogBar::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The bar's controls speak to the frame that owns the bar.
  if (m_pOwner) m_pOwner->SendMessage(WM_COMMAND, wParam, lParam);
  // The command is reported as handled even when the bar has no owner to pass it to.
  return TRUE;
}
