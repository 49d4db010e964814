// Control bars on the main frame: toolbars loaded from the toolbar table with
// pictures from the icon theme or our own, a rebar whose bands take one bar
// each and can change it, and dialog bars whose controls tell the frame.
#pragma once

#include <QIcon>
#include <QPointer>
#include <functional>
#include <vector>

#include "platform/Controls.h"
#include "platform/Wnd.h"

class QToolBar;
class QHBoxLayout;

enum : DWORD {
  WS_CLIPSIBLINGS = 0x04000000, WS_CLIPCHILDREN = 0x02000000,
  TBSTYLE_FLAT = 0x0800, RBS_BANDBORDERS = 0x0400,
  CBRS_ALIGN_TOP = 0x1000, CBRS_BORDER_BOTTOM = 0x0800, CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM,
  CBRS_ALIGN_BOTTOM = 0x4000, CBRS_BOTTOM = CBRS_ALIGN_BOTTOM,
  CBRS_TOOLTIPS = 0x0010, CBRS_FLYBY = 0x0020,
  RBBS_FIXEDBMP = 0x0020, RBBS_GRIPPERALWAYS = 0x0080,
};
// Button styles of GetButtonInfo/SetButtonInfo.
enum : UINT { TBBS_BUTTON = 0, TBBS_SEPARATOR = 1 };
// Ids of the frame's bars.
enum : UINT { AFX_IDW_TOOLBAR = 0xE800, AFX_IDW_STATUS_BAR = 0xE801, AFX_IDW_REBAR = 0xE804,
              AFX_IDW_DIALOGBAR = 0xE805 };
// The buttons of a toolbar resource in order (0 for a separator); empty when
// the table has no such toolbar.
std::vector<UINT> AfxLoadToolBarResource(UINT id);
// The picture of a command or bitmap id: a name of the icon theme or one of
// our own pictures; a null icon when it has none.
QIcon AfxLoadCommandIcon(UINT id);
// Makes the theme icons show when the desktop names no theme (plain X
// servers, offscreen): the installed theme becomes the one searched.
void AfxSelectIconTheme();

class CControlBar : public CWnd {
  DECLARE_DYNAMIC(CControlBar)
 public:
  DWORD GetBarStyle() const { return m_dwBarStyle; }
  virtual void SetBarStyle(DWORD style) { m_dwBarStyle = style; }
  UINT GetDlgCtrlID() const { return m_nID; }

 protected:
  // Takes widget as the bar's window, parented to the frame's main window
  // and hidden until a rebar band shows it.
  bool AttachBar(CWnd* parent, QWidget* widget, DWORD style, UINT id);
  DWORD m_dwBarStyle = 0;
  UINT m_nID = 0;
  CWnd* m_pOwner = nullptr;
};

class CToolBar : public CControlBar {
  DECLARE_DYNAMIC(CToolBar)
 public:
  CToolBar();
  ~CToolBar() override;
  BOOL CreateEx(CWnd* parent, DWORD ctrlStyle = TBSTYLE_FLAT, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP,
                CRect borders = CRect(0, 0, 0, 0), UINT id = AFX_IDW_TOOLBAR);
  // Buttons from the toolbar table; each button's picture is its command's.
  BOOL LoadToolBar(UINT resourceId);
  BOOL SetButtons(const UINT* ids, int count);
  int GetCount() const { return int(m_buttons.size()); }
  // Index of the button of a command, -1 when the bar has none.
  int CommandToIndex(UINT id) const;
  UINT GetItemID(int index) const;
  void GetButtonInfo(int index, UINT& id, UINT& style, int& image) const;
  // Changes a button's command and picture (the image index of the bar's
  // pictures: one per button as loaded, then those AddBitmap added).
  void SetButtonInfo(int index, UINT id, UINT style, int image);
  // Adds count pictures of a bitmap id; returns the first one's index, -1 on failure.
  int AddBitmap(int count, UINT bitmapId);
  // Tooltips show with CBRS_TOOLTIPS; the status prompt with CBRS_FLYBY.
  void SetBarStyle(DWORD style) override;

  QToolBar* GetToolBar() const;
  QAction* GetButtonAction(int index) const;

 protected:
  struct Button {
    UINT id = 0;
    UINT style = TBBS_BUTTON;
    int image = -1;
    QAction* action = nullptr;
  };
  void ApplyButton(Button& b);
  std::vector<Button> m_buttons;
  std::vector<QIcon> m_images;
};

// Bands side by side in the frame's top area, each holding one bar at a
// time; a band's bar can be exchanged for another (the others are hidden).
class CReBar : public CControlBar {
  DECLARE_DYNAMIC(CReBar)
 public:
  BOOL Create(CWnd* parent, DWORD ctrlStyle = RBS_BANDBORDERS,
              DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBRS_TOP,
              UINT id = AFX_IDW_REBAR);
  // A new band holding bar; false when the bar has no window.
  BOOL AddBar(CWnd* bar, const char16_t* text = nullptr, void* bitmap = nullptr,
              DWORD style = RBBS_GRIPPERALWAYS | RBBS_FIXEDBMP);
  int GetBandCount() const { return int(m_bands.size()); }
  // Puts a bar's window into a band; false for a band that does not exist.
  BOOL SetBandChild(int band, QWidget* child);
  QWidget* GetBandChild(int band) const;
  // The band takes the room left over by the others.
  void MaximizeBand(int band);

 protected:
  QHBoxLayout* m_pLayout = nullptr;
  std::vector<QWidget*> m_bands;
  std::vector<QPointer<QWidget>> m_children;
};

// Dialog templates that bars are made from: size in dialog units and the
// controls, named as the dialog forms name theirs ("id1001", "combo_id1001").
struct DialogBarTemplate {
  int cxDlu = 0, cyDlu = 0;
  std::function<void(QWidget* bar)> build;
};
void AfxRegisterDialogBarTemplate(UINT id, DialogBarTemplate tmpl);

class CDialogBar : public CControlBar {
  DECLARE_DYNAMIC(CDialogBar)
 public:
  // Builds the template's controls; their notifications (WM_COMMAND with
  // the control's id and code, the control's handle as lParam) go on to the
  // owner frame. Keys pass PreTranslateMessage of the bar on their way.
  BOOL Create(CWnd* parent, UINT templateId, UINT style, UINT id);
  QWidget* GetDlgItem(int id) const;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  // Dialog units to pixels with the dialog font (8-point sans).
  static CSize DluToPixels(int cx, int cy);
};
