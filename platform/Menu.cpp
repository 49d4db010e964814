/*
 * Popup menus are built over a QMenu: each item is a QAction whose data holds its command id, with
 * 0 for separators. A submenu's QMenu is handed to the menu it is appended to, so one destroy or
 * destructor releases the whole tree. TrackPopupMenu reads the chosen action's id and then either
 * returns it or posts it to the owner.
 */
#include "platform/Menu.h"

#include <QMenu>

CMenu::CMenu() = default;
// m_pMenu is a QPointer, so a menu that Qt has already deleted reads as null here and is not
// deleted twice.
CMenu::~CMenu() { DestroyMenu(); }

BOOL CMenu::CreatePopupMenu() {
  // A second create fails rather than dropping the menu already held.
  if (m_pMenu) return FALSE;
  m_pMenu = new QMenu;
  return TRUE;
}

BOOL CMenu::DestroyMenu() {
  if (!m_pMenu) return FALSE;
  delete m_pMenu.data();
  m_pMenu = nullptr;
  return TRUE;
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const char16_t* text) {
  if (!m_pMenu) return FALSE;
  if (flags & MF_SEPARATOR) {
    // A separator's id of 0 is what GetMenuItemID reports for it.
    m_pMenu->addSeparator()->setData(0u);
    return TRUE;
  }
  QAction* a = m_pMenu->addAction(QString::fromUtf16(text ? text : u""));
  a->setData(UINT(id));
  a->setEnabled(!(flags & (MF_GRAYED | MF_DISABLED)));
  a->setCheckable((flags & MF_CHECKED) != 0);
  a->setChecked((flags & MF_CHECKED) != 0);
  return TRUE;
}

BOOL CMenu::AppendMenu(UINT, CMenu* popup, const char16_t* text) {
  if (!m_pMenu || !popup || !popup->m_pMenu || popup == this) return FALSE;
  QMenu* sub = popup->m_pMenu;
  // Clearing the popup's pointer keeps its destructor from deleting the submenu, which now belongs
  // to this menu.
  popup->m_pMenu = nullptr;
  // The submenu's own window flags are passed back in, because setParent would otherwise reset
  // them and the submenu would stop being a popup.
  sub->setParent(m_pMenu, sub->windowFlags());
  sub->setTitle(QString::fromUtf16(text ? text : u""));
  m_pMenu->addMenu(sub);
  return TRUE;
}

int CMenu::GetMenuItemCount() const { return m_pMenu ? int(m_pMenu->actions().size()) : -1; }

UINT CMenu::GetMenuItemID(int pos) const {
  if (!m_pMenu || pos < 0 || pos >= m_pMenu->actions().size()) return 0;
  QAction* a = m_pMenu->actions()[pos];
  return a->menu() ? UINT(-1) : a->data().toUInt();
}

QAction* CMenu::Find(UINT id, UINT flags) const {
  if (!m_pMenu) return nullptr;
  const QList<QAction*> actions = m_pMenu->actions();
  // By position, the id is an index over every action, separators and submenus included.
  if (flags & MF_BYPOSITION) return id < UINT(actions.size()) ? actions[qsizetype(id)] : nullptr;
  for (QAction* a : actions)
    if (!a->isSeparator() && !a->menu() && a->data().toUInt() == id) return a;
  return nullptr;
}

UINT CMenu::EnableMenuItem(UINT id, UINT flags) {
  QAction* a = Find(id, flags);
  if (!a) return UINT(-1);
  UINT was = a->isEnabled() ? MF_ENABLED : MF_GRAYED;
  a->setEnabled(!(flags & (MF_GRAYED | MF_DISABLED)));
  return was;
}

UINT CMenu::CheckMenuItem(UINT id, UINT flags) {
  QAction* a = Find(id, flags);
  if (!a) return UINT(-1);
  UINT was = a->isChecked() ? MF_CHECKED : MF_UNCHECKED;
  // The item is made checkable first, so checking works on an item that was appended without
  // MF_CHECKED.
  a->setCheckable(true);
  a->setChecked((flags & MF_CHECKED) != 0);
  return was;
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT*) {
  if (!m_pMenu || !owner) return FALSE;
  if (auto* frame = dynamic_cast<CFrameWnd*>(owner)) frame->UpdateMenu(m_pMenu);
  // The menu must not take the view's focus away for good: Qt gives it back
  // when the popup closes.
  QAction* chosen = m_pMenu->exec(QPoint(x, y));
  // Closing the menu without a choice, or choosing a submenu entry, gives 0.
  UINT id = chosen && !chosen->menu() ? chosen->data().toUInt() : 0;
  if (flags & TPM_RETURNCMD) return BOOL(id);
  if (id == 0) return FALSE;
  // Posted, as a menu choice is: the menu is gone before the command runs.
  return owner->PostMessage(WM_COMMAND, MAKEWPARAM(WORD(id), 0), 0);
}
