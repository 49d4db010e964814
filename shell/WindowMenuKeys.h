// A child window kind's own menu in the main menu bar, and the keys it owns
// while it is shown.
#pragma once

class QMenu;

// Shows or hides a window's menu. While a window menu is shown its keys win:
// a menu bar title whose mnemonic is one of them gives up its '&' (Qt would
// otherwise take Alt+letter as ambiguous and run neither, or open the menu),
// and an item of another menu with the same shortcut loses it. Everything is
// given back when the menu is hidden. Several menus may be shown at once.
void ShowWindowMenu(QMenu* menu, bool show);
