// The child frames of sequence windows. Each frame class has one toolbar,
// one dialog bar (block size, and for nucleotides the reading frame) and its
// items in the main menus, made by its first frame and shared by all; they
// stand in the main frame while a frame of the class is active.
#pragma once

#include <QPointer>

#include "platform/Wnd.h"
#include "shell/WindowMenuKeys.h"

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

// The bars and menu items of one frame class.
struct SeqFrameBars {
  QPointer<QToolBar> toolBar;
  QPointer<QWidget> dialogBar;
  QPointer<QComboBox> columns;
  QPointer<QComboBox> frame;
  WindowMenuSections menus;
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

// The lock button of a frame toolbar shows the document's state.
void SetLockIcon(QToolBar* bar, bool locked);

extern SeqFrameBars g_NucSeqBars;
extern SeqFrameBars g_ProtSeqBars;
