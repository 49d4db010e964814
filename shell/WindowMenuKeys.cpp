#include "shell/WindowMenuKeys.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <algorithm>
#include <utility>
#include <vector>

#include "shell/MainFrame.h"

namespace {
std::vector<QPointer<QMenu>> s_shown;
// What was changed for the shown menus, to be given back.
std::vector<std::pair<QPointer<QAction>, QString>> s_titles;
std::vector<std::pair<QPointer<QAction>, QKeySequence>> s_keys;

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
      TakeKeys(a->menu(), keys);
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
}  // namespace

void ShowWindowMenu(QMenu* menu, bool show) {
  if (!menu) return;
  GiveBack();
  QAction* title = menu->menuAction();
  title->setVisible(show);
  if (menu->property("tessarinSection").toBool()) {
    for (QAction* a : menu->actions()) a->setVisible(show);
  } else {
    // A hidden title keeps no mnemonic: Qt's menu bar would still claim its
    // Alt+letter and make it ambiguous with the active window's own keys.
    if (!title->property("tessarinTitle").isValid()) title->setProperty("tessarinTitle", title->text());
    const QString full = title->property("tessarinTitle").toString();
    title->setText(show ? full : QString(full).remove(QLatin1Char('&')));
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
  for (QAction* top : bar->actions()) {
    // Hidden titles count too: Qt's menu bar keeps their mnemonics.
    const QKeySequence mnemonic = QKeySequence::mnemonic(top->text());
    if (!mnemonic.isEmpty() && keys.contains(mnemonic)) {
      s_titles.emplace_back(top, top->text());
      top->setText(top->text().remove(QLatin1Char('&')));
    }
    if (top->menu() && !IsShown(top->menu())) TakeKeys(top->menu(), keys);
  }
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
