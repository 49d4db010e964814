// A child window kind's own menu in the main menu bar, and the keys it owns
// while it is shown.
#pragma once

#include <functional>

class CMDIChildWnd;
class QMenu;

// Shows or hides a window's menu. While a window menu is shown its keys win:
// a menu bar title whose mnemonic is one of them gives up its '&' (Qt would
// otherwise take Alt+letter as ambiguous and run neither, or open the menu),
// and an item of another menu with the same shortcut loses it. Everything is
// given back when the menu is hidden. Several menus may be shown at once.
// A menu section (items lent to one of the main menus) shows and hides its
// items the same way. A hidden menu's title has no mnemonic.
void ShowWindowMenu(QMenu* menu, bool show);

// For a child window being destroyed: a window that closes reports no
// deactivation of its own while others remain, so its kind's menu (through
// showMenu) goes unless a window of its kind (sameKind) is the active one,
// and the shared bars go with the last child window.
void EndWindowMenuOnClose(CMDIChildWnd* closing, const std::function<bool(CMDIChildWnd*)>& sameKind,
                          const std::function<void(bool)>& showMenu);
