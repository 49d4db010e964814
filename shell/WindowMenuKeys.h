// A child window kind's own items in the main menu bar, and the keys they
// own while they are shown.
#pragma once

#include <QMenu>
#include <QPointer>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/core/GdiTypes.h"

class CMainFrame;
class CMDIChildWnd;

// One item of a window kind's menu section. id 0 is a separator. Items with
// the same sub stand together in a submenu of that title. An item without a
// text shows nothing: it hides the host's own item of that id while the
// section is shown; an item with a text whose id the host menu also has
// stands in for the host's item, which is hidden meanwhile.
struct FrameMenuItem {
  UINT id;
  const char* text;
  const char* key;
  const char* sub = nullptr;
};

// Items of a window kind that join one of the main window's menus (host, its
// title) below a separator: in the File menu before the recent files, in the
// others at the end. The returned menu is never on the menu bar:
// ShowWindowMenu on it shows or hides the items in the host. A host that
// holds only sections (Analysis) shows its title only while it has an item.
QMenu* BuildMenuSection(CMainFrame* main, const char* host, std::initializer_list<FrameMenuItem> items);

// The sections of one window kind, shown and hidden together.
struct WindowMenuSections {
  std::vector<QPointer<QMenu>> menus;
  // Built for the main window there is: the sections go with the window.
  bool Built() const {
    return !menus.empty() && std::all_of(menus.begin(), menus.end(), [](const QPointer<QMenu>& m) { return !m.isNull(); });
  }
  void Add(CMainFrame* main, const char* host, std::initializer_list<FrameMenuItem> items) {
    std::erase_if(menus, [](const QPointer<QMenu>& m) { return m.isNull(); });
    menus.emplace_back(BuildMenuSection(main, host, items));
  }
  void Show(bool show) const;
};

// Shows or hides a menu section. While a section is shown its keys win: an
// item of another menu with the same shortcut loses it, and a menu bar title
// whose mnemonic is the Alt key of a shown item takes another free letter of
// its text, or none when none is free (Qt would otherwise take Alt+letter as
// ambiguous and run neither, or open the menu). Everything is given back when
// the section is hidden. Several sections may be shown at once. A hidden
// title has no mnemonic.
void ShowWindowMenu(QMenu* menu, bool show);

// For a child window being destroyed: a window that closes reports no
// deactivation of its own while others remain, so its kind's menu (through
// showMenu) goes unless a window of its kind (sameKind) is the active one,
// and the shared bars go with the last child window.
void EndWindowMenuOnClose(CMDIChildWnd* closing, const std::function<bool(CMDIChildWnd*)>& sameKind,
                          const std::function<void(bool)>& showMenu);
