// The child frames of sequence windows. Each frame class has one toolbar,
// one dialog bar (block size, and for nucleotides the reading frame) and one
// menu of sequence commands, made by its first frame and shared by all; they
// stand in the main frame while a frame of the class is active.
#pragma once

#include <QPointer>
#include <initializer_list>

#include "platform/Wnd.h"

class QComboBox;
class QMenu;
class QToolBar;
class QWidget;

class CSeqFrame : public CMDIChildWnd {
  DECLARE_DYNAMIC(CSeqFrame)
 public:
  virtual void ShowFrameBars() {}
  virtual void SetLockButton(bool locked) = 0;
  void OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated) override;
  void OnDefaultSizeApplied() override;
  void PostNcDestroy() override;
};

// The bars and menu of one frame class.
struct SeqFrameBars {
  QPointer<QToolBar> toolBar;
  QPointer<QWidget> dialogBar;
  QPointer<QComboBox> columns;
  QPointer<QComboBox> frame;
  QPointer<QMenu> menu;
};

class CNucSeqFrame : public CSeqFrame {
  DECLARE_DYNCREATE(CNucSeqFrame)
 public:
  int OnCreate(CCreateContext* context) override;
  void ShowFrameBars() override;
  void SetLockButton(bool locked) override;
  // The dialog bar's reading-frame combo follows the active view.
  void SetFrameCombo(int frame);
};

class CProtSeqFrame : public CSeqFrame {
  DECLARE_DYNCREATE(CProtSeqFrame)
 public:
  int OnCreate(CCreateContext* context) override;
  void ShowFrameBars() override;
  void SetLockButton(bool locked) override;
};

// A menu of frame commands in the main window's menu bar, hidden until a
// frame of its kind is active. id 0 is a separator.
struct FrameMenuItem {
  UINT id;
  const char* text;
  const char* key;
};
class CMainFrame;
QMenu* BuildFrameMenu(CMainFrame* main, const char* title, std::initializer_list<FrameMenuItem> items);
// The same, its title standing before the main menu titled before.
QMenu* BuildFrameMenuBefore(CMainFrame* main, const char* title, const char* before,
                            std::initializer_list<FrameMenuItem> items);
// Items of a frame kind that join one of the main window's own menus (host,
// its title) below a separator. The returned menu is never on the menu bar:
// ShowWindowMenu on it shows or hides the items in the host.
QMenu* BuildMenuSection(CMainFrame* main, const char* host, std::initializer_list<FrameMenuItem> items);

// The lock button of a frame toolbar shows the document's state.
void SetLockIcon(QToolBar* bar, bool locked);

extern SeqFrameBars g_NucSeqBars;
extern SeqFrameBars g_ProtSeqBars;
