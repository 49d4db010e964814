// Popup menus built in code and shown at a screen point; the chosen command
// goes to the owner window as WM_COMMAND and takes that window's route.
#pragma once

#include <QPointer>
#include <memory>

#include "platform/Wnd.h"

class QMenu;

enum : UINT {
  MF_STRING = 0, MF_ENABLED = 0, MF_UNCHECKED = 0, MF_GRAYED = 0x1, MF_DISABLED = 0x2, MF_CHECKED = 0x8,
  MF_POPUP = 0x10, MF_SEPARATOR = 0x800, MF_BYCOMMAND = 0, MF_BYPOSITION = 0x400
};
enum : UINT { TPM_LEFTALIGN = 0, TPM_LEFTBUTTON = 0, TPM_RIGHTBUTTON = 0x2, TPM_NONOTIFY = 0x80, TPM_RETURNCMD = 0x100 };

class CMenu {
 public:
  CMenu();
  ~CMenu();
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  BOOL CreatePopupMenu();
  BOOL DestroyMenu();
  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const char16_t* text = nullptr);
  // A submenu; this menu takes it over.
  BOOL AppendMenu(UINT flags, CMenu* popup, const char16_t* text);
  int GetMenuItemCount() const;
  // The command id at a position; 0 for a separator, -1 for a submenu.
  UINT GetMenuItemID(int pos) const;
  UINT EnableMenuItem(UINT id, UINT flags);
  UINT CheckMenuItem(UINT id, UINT flags);
  // Shows the menu at the screen point and waits for a choice. With
  // TPM_RETURNCMD the chosen id (0 for none) comes back and nothing is sent;
  // otherwise the choice is posted to owner as WM_COMMAND. A frame as owner
  // has its update handlers set the items first.
  BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* rect = nullptr);
  QMenu* GetQMenu() const { return m_pMenu.data(); }

 private:
  QAction* Find(UINT id, UINT flags) const;
  QPointer<QMenu> m_pMenu;
};
