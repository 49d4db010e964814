// The two small zoom sliders of the chromatogram and contig windows'
// dialog bars. The horizontal one spends the first third of its track on
// zooming out (values 409 to 2046, 0 at the very left meaning "fit") and the
// rest on zooming in (2048 to 10240); the vertical one is quadratic (32 to
// 8868). Each change of the user's tells the owner through WM_NOTIFY with an
// NMSLIDER record; the program sets a slider silently with
// WM_SLIDER_SETVALUE and nudges it, telling the owner, with WM_SLIDER_MOVEBY.
#pragma once

#include <functional>

#include "platform/Wnd.h"

enum : UINT {
  WM_SLIDER_SETVALUE = 0x8003,  // wParam: the value; no notification
  WM_SLIDER_MOVEBY = 0x8004,    // wParam: pixels (may be negative); notifies
};

enum : UINT { IDC_XZOOM_SLIDER = 1018, IDC_YZOOM_SLIDER = 1019 };

// What a slider sends with WM_NOTIFY (wParam: the control id).
struct NMSLIDER {
  HWND hwndFrom = nullptr;
  UINT_PTR idFrom = 0;
  UINT code = 1;
  int value = 0;
};

// The scales, as pure arithmetic; length is the track length L (the client
// width less 17). All divisions truncate toward zero.
int XSliderPosition(int value, int length);
int XSliderValue(int position, int length);
int YSliderPosition(int value, int length);
int YSliderValue(int position, int length);

// The thumb's new position when the pointer is at x: the grab offset is
// updated when a button-down lands on the thumb. Returns whether it moved.
struct SliderDrag {
  int position = 0;
  int grabOffset = 0;
};
bool DragSlider(SliderDrag& s, int x, bool buttonDown, int length);

class CZoomSlider : public CWnd {
 public:
  enum Kind { kHorizontal, kVertical };
  // A slider widget inside parent; notifications go to notify (the window
  // that owns the bar, which passes them on to its active view).
  CZoomSlider(Kind kind, QWidget* parent);
  ~CZoomSlider() override;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Where WM_NOTIFY goes; it can change as windows become active.
  std::function<CWnd*()> m_notifyTarget;

  Kind GetKind() const { return m_kind; }
  int GetPosition() const { return m_drag.position; }
  int GetTrackLength() const;
  UINT GetControlId() const { return m_kind == kHorizontal ? IDC_XZOOM_SLIDER : IDC_YZOOM_SLIDER; }

  // Widget events.
  void Paint(QPainter& painter);
  void MouseDown(int x);
  void MouseMove(int x);
  void MouseUp();

 private:
  void SetValue(int value);
  void MoveBy(int pixels);
  void Notify();

  Kind m_kind;
  SliderDrag m_drag;
  bool m_bDragging = false;
};
