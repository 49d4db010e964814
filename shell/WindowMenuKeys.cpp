#include "shell/WindowMenuKeys.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>
#include <map>
#include <utility>

#include "shell/MainFrame.h"

namespace {
std::vector<QPointer<QMenu>> s_shown;
// What was changed for the shown menus, to be given back.
std::vector<std::pair<QPointer<QAction>, QString>> s_titles;
std::vector<std::pair<QPointer<QAction>, QKeySequence>> s_keys;

// Per section: the host menu and the host's own items it hides while shown.
struct SectionHost {
  QPointer<QMenu> host;
  std::vector<QPointer<QAction>> hidden;
};
std::map<const QMenu*, SectionHost>& Sections() {
  static std::map<const QMenu*, SectionHost> sections;
  return sections;
}

void CollectKeys(const QMenu* menu, QList<QKeySequence>& keys) {
  for (QAction* a : menu->actions()) {
    if (a->menu()) CollectKeys(a->menu(), keys);
    else if (!a->shortcut().isEmpty()) keys.push_back(a->shortcut());
  }
}

bool IsShownItem(const QAction* action);

void TakeKeys(QMenu* menu, const QList<QKeySequence>& keys) {
  for (QAction* a : menu->actions()) {
    if (a->menu()) {
      if (!IsShownItem(a)) TakeKeys(a->menu(), keys);
    } else if (!a->shortcut().isEmpty() && keys.contains(a->shortcut()) && !IsShownItem(a)) {
      s_keys.emplace_back(a, a->shortcut());
      a->setShortcut(QKeySequence());
    }
  }
}

bool IsShown(const QMenu* menu) {
  return std::any_of(s_shown.begin(), s_shown.end(), [menu](const QPointer<QMenu>& m) { return m == menu; });
}

// An item of a shown menu section lent to one of the main menus.
bool IsShownItem(const QAction* action) {
  return std::any_of(s_shown.begin(), s_shown.end(),
                     [action](const QPointer<QMenu>& m) { return m && m->actions().contains(action); });
}

void GiveBack() {
  for (auto& [action, key] : s_keys)
    if (action) action->setShortcut(key);
  for (auto& [action, text] : s_titles)
    if (action) action->setText(text);
  s_keys.clear();
  s_titles.clear();
}

QAction* TitleAction(QMenuBar* bar, const char* title) {
  const QString plain = QString::fromUtf8(title).remove(QLatin1Char('&'));
  for (QAction* a : bar->actions())
    if (a->menu() && QString(a->text()).remove(QLatin1Char('&')) == plain) return a;
  return nullptr;
}

// A title shown or hidden; a hidden title keeps no mnemonic: Qt's menu bar
// would still claim its Alt+letter and make it ambiguous with the active
// window's own keys.
void SetTitleShown(QAction* title, bool show) {
  title->setVisible(show);
  if (!title->property("tessarinTitle").isValid()) title->setProperty("tessarinTitle", title->text());
  const QString full = title->property("tessarinTitle").toString();
  title->setText(show ? full : QString(full).remove(QLatin1Char('&')));
}

// The letters of the Alt+letter and Alt+Shift+letter keys that the shown
// actions (and those of their shown submenus) take.
void CollectAltLetters(const QList<QAction*>& actions, QString& letters) {
  for (QAction* a : actions) {
    if (!a->isVisible()) continue;
    if (a->menu()) {
      CollectAltLetters(a->menu()->actions(), letters);
      continue;
    }
    for (const QKeySequence& key : a->shortcuts()) {
      if (key.isEmpty()) continue;
      const QKeyCombination k = key[0];
      const QChar letter = k.key() < 0x80 ? QChar(char16_t(k.key())).toUpper() : QChar();
      if ((k.keyboardModifiers() & ~Qt::ShiftModifier) == Qt::AltModifier && letter.isLetterOrNumber())
        letters += letter;
    }
  }
}

QChar MnemonicLetter(const QString& text) {
  const QKeySequence mnemonic = QKeySequence::mnemonic(text);
  return mnemonic.isEmpty() ? QChar() : QChar(char16_t(mnemonic[0].key())).toUpper();
}

// A title whose letter a shown item's Alt key takes gives it up (Qt would
// otherwise take Alt+letter as ambiguous and run neither, or open the menu)
// and takes the first other letter of its text that neither such a key nor
// another title claims; without one it has no mnemonic (F10 still reaches
// it). The texts before are kept to be given back.
void MoveTitleLetters(QMenuBar* bar) {
  // The main window's own keys (those of no menu) count too.
  QString taken;
  CollectAltLetters(bar->parentWidget() ? bar->parentWidget()->actions() : QList<QAction*>(), taken);
  for (QAction* top : bar->actions())
    if (top->menu()) CollectAltLetters(top->menu()->actions(), taken);
  std::vector<QAction*> moving;
  for (QAction* top : bar->actions()) {
    const QChar own = MnemonicLetter(top->text());
    if (own.isNull()) continue;
    if (taken.contains(own)) moving.push_back(top);
    else taken += own;
  }
  auto isFree = [&taken](QChar c) {
    const QChar letter = c.toUpper();
    return letter.unicode() < 0x80 && letter.isLetterOrNumber() && !taken.contains(letter);
  };
  auto freeCount = [&isFree](const QAction* title) {
    const QString text = title->text();
    return std::count_if(text.begin(), text.end(), isFree);
  };
  for (QAction* title : moving) {
    s_titles.emplace_back(title, title->text());
    title->setText(QString(title->text()).remove(QLatin1Char('&')));
  }
  std::erase_if(moving, [](const QAction* title) { return !title->isVisible(); });
  // The title with the fewest letters to choose from chooses first, so that
  // one with a choice does not take another's only letter.
  std::stable_sort(moving.begin(), moving.end(),
                   [&freeCount](const QAction* a, const QAction* b) { return freeCount(a) < freeCount(b); });
  for (QAction* title : moving) {
    const QString plain = title->text();
    const auto at = std::find_if(plain.begin(), plain.end(), isFree);
    if (at == plain.end()) continue;
    const qsizetype i = at - plain.begin();
    taken += plain[i].toUpper();
    title->setText(plain.left(i) + QLatin1Char('&') + plain.mid(i));
  }
}

bool HasShownItem(const QMenu* menu) {
  const QList<QAction*> actions = menu->actions();
  return std::any_of(actions.begin(), actions.end(),
                     [](const QAction* a) { return a->isVisible() && !a->isSeparator(); });
}
}  // namespace

QMenu* BuildMenuSection(CMainFrame* main, const char* host, std::initializer_list<FrameMenuItem> items) {
  // The carrier holds the items for their keys and their update; the host
  // menu shows the same actions below a separator while the section is shown.
  auto* carrier = new QMenu(QString::fromUtf8(host), main->GetMainWindow());
  carrier->setProperty("tessarinSection", true);
  QAction* hostTitle = TitleAction(main->GetMainWindow()->menuBar(), host);
  QMenu* target = hostTitle ? hostTitle->menu() : nullptr;
  SectionHost& section = Sections()[carrier];
  section.host = target;
  QObject::connect(carrier, &QObject::destroyed, [carrier] { Sections().erase(carrier); });
  // The host's own item of an id, not one lent by another section.
  auto hostItem = [target](UINT id) -> QAction* {
    if (!target) return nullptr;
    for (QAction* a : target->actions())
      if (!a->menu() && !a->isSeparator() && a->data().toUInt() == id && a->parent() == target)
        return a;
    return nullptr;
  };
  QMenu* sub = nullptr;
  const char* subTitle = nullptr;
  for (const FrameMenuItem& m : items) {
    if (m.id && !m.text) {
      if (QAction* own = hostItem(m.id)) section.hidden.emplace_back(own);
      continue;
    }
    if (!m.sub) {
      sub = nullptr;
    } else if (!sub || std::string_view(subTitle) != m.sub) {
      sub = carrier->addMenu(QString::fromUtf8(m.sub));
      subTitle = m.sub;
    }
    QMenu* into = sub ? sub : carrier;
    if (!m.id) {
      into->addSeparator();
      continue;
    }
    main->AddCommand(into, m.id, QString::fromUtf8(m.text), QKeySequence(QString::fromUtf8(m.key)))->setCheckable(false);
    if (QAction* own = sub ? nullptr : hostItem(m.id)) section.hidden.emplace_back(own);
  }
  if (target) {
    QAction* separator = carrier->actions().value(0);
    if (!separator || !separator->isSeparator()) {
      separator = new QAction(carrier);
      separator->setSeparator(true);
      carrier->insertAction(carrier->actions().value(0), separator);
    }
    // The host's own update (when it opens) covers them as its items.
    auto* anchor = qobject_cast<QAction*>(target->property("tessarinSectionAnchor").value<QObject*>());
    if (anchor)
      target->insertActions(anchor, carrier->actions());
    else
      target->addActions(carrier->actions());
  }
  for (QAction* a : carrier->actions()) a->setVisible(false);
  return carrier;
}

void WindowMenuSections::Show(bool show) const {
  for (const QPointer<QMenu>& m : menus) ShowWindowMenu(m, show);
}

void ShowWindowMenu(QMenu* menu, bool show) {
  if (!menu) return;
  GiveBack();
  if (menu->property("tessarinSection").toBool()) {
    for (QAction* a : menu->actions()) a->setVisible(show);
    auto it = Sections().find(menu);
    if (it != Sections().end()) {
      for (const QPointer<QAction>& own : it->second.hidden)
        if (own) own->setVisible(!show);
      QMenu* host = it->second.host;
      if (host && host->property("tessarinSectionsOnly").toBool()) SetTitleShown(host->menuAction(), HasShownItem(host));
    }
  } else {
    SetTitleShown(menu->menuAction(), show);
  }
  s_shown.erase(std::remove_if(s_shown.begin(), s_shown.end(),
                               [menu](const QPointer<QMenu>& m) { return !m || m == menu; }),
                s_shown.end());
  if (show) s_shown.emplace_back(menu);

  CMainFrame* main = CMainFrame::Get();
  QMenuBar* bar = main ? main->GetMainWindow()->menuBar() : nullptr;
  if (!bar) return;
  QList<QKeySequence> keys;
  for (const QPointer<QMenu>& m : s_shown) CollectKeys(m, keys);
  if (keys.isEmpty()) return;
  for (QAction* top : bar->actions())
    if (top->menu() && !IsShown(top->menu())) TakeKeys(top->menu(), keys);
  MoveTitleLetters(bar);
}

void EndWindowMenuOnClose(CMDIChildWnd* closing, const std::function<bool(CMDIChildWnd*)>& sameKind,
                          const std::function<void(bool)>& showMenu) {
  CMainFrame* main = CMainFrame::Get();
  if (!main) return;
  CMDIChildWnd* active = main->MDIGetActive();
  if (active == closing || !active || !sameKind(active)) showMenu(false);
  bool othersLeft = false;
  for (CMDIChildWnd* child : main->GetChildren()) othersLeft |= child != closing;
  if (!othersLeft) {
    main->SetToolBarBand(nullptr);
    main->SetDialogBarBand(nullptr);
  }
}
