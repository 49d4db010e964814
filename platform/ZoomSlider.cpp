/*
 * Maps zoom values to thumb positions and back on two scales, and runs the slider control that
 * uses them. The free functions are pure arithmetic over the track length. CZoomSlider keeps a
 * SliderDrag, converts its position with the scale its kind selects, and reports the value through
 * Notify. A private QWidget passes paint and left-button events to the owner, which moves the
 * thumb with DragSlider, notifies on a change and repaints. A drag lasts from MouseDown to
 * MouseUp, and the widget grabs the mouse for that time.
 */
#include "platform/ZoomSlider.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdint>

// ------------------------------------------------------------ scales

int XSliderPosition(int value, int length) {
  // Value 0 sits at the left end. The first third of the track, t = length/3, runs linearly from
  // 409 up to t, and the rest runs from 2048 up to 10240. With length 300, t is 100: 409 maps to
  // 0, 2048 to 100 and 10240 to 300.
  if (value == 0 || length <= 0) return 0;
  const int64_t t = length / 3;
  if (value < 2048) return int((int64_t(value) - 409) * t / 1638);
  return int(t + (int64_t(value) - 2048) * (length - t) / 8192);
}

// Inverts XSliderPosition with the same split at t. With length 300, position 50 gives
// 50*1638/100+409 = 1228, and position 150 gives 50*8192/200+2048 = 4096.
int XSliderValue(int position, int length) {
  if (position == 0 || length <= 0) return 0;
  const int64_t t = length / 3;
  if (position < t) return int(int64_t(position) * 1638 / t + 409);
  return int((int64_t(position) - t) * 8192 / (length - t) + 2048);
}

int YSliderPosition(int value, int length) {
  // Below the scale's bottom there is no square root to take: the thumb rests at 0.
  if (value < 32 || length <= 0) return 0;
  // Position grows with the square root of value-32, and 376 root steps fill the track. Value 8868
  // gives sqrt(141376) = 376, the full length. With length 94, value 2241 gives sqrt(35344) = 188,
  // so position 47. The clamp holds larger values at the end.
  int64_t s = int64_t(std::sqrt(16.0 * (double(value) - 32.0)));
  return int(std::clamp<int64_t>(s * length / 376, 0, length));
}

// Squares the position back. With length 94, position 47 gives e = 188 and value 188*188/16+32 =
// 2241. A zero or negative length yields 32.
int YSliderValue(int position, int length) {
  if (length <= 0) return 32;
  int64_t e = int64_t(position) * 376 / length;
  return int(e * e / 16 + 32);
}

bool DragSlider(SliderDrag& s, int x, bool buttonDown, int length) {
  const int q = s.position;
  // The candidate puts the thumb position 8 pixels left of the pointer, shifted by the grab
  // offset. Using max(length, 0) keeps clamp's bounds in order.
  const int p = std::clamp(x + s.grabOffset - 8, 0, std::max(length, 0));
  if (p == q) return false;
  // When a press finds the old position 4 to 12 pixels right of p, it stores the difference as the
  // offset instead of jumping, and still returns true. Example: position 50 and a press at x 50
  // give p 42 and offset 8. A move to x 60 then gives p 60, so the thumb follows the pointer's 10
  // pixels.
  if (buttonDown && q >= p + 4 && q < p + 13)
    s.grabOffset = q - p;  // on the thumb: it follows the pointer from where it was grabbed
  else
    s.position = p;
  return true;
}

// ------------------------------------------------------------ the control

namespace {
// Keeps no state of its own. Drawing and every event go to the owning CZoomSlider.
class SliderWidget : public QWidget {
 public:
  SliderWidget(CZoomSlider* owner, QWidget* parent) : QWidget(parent), m_owner(owner) {
    setFixedSize(111, 20);
    setCursor(Qt::ArrowCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // Drawn whole into a picture first, so dragging never flickers.
    QPixmap buffer(size());
    {
      // The painter must end before the pixmap is copied, hence the inner scope.
      QPainter p(&buffer);
      m_owner->Paint(p);
    }
    QPainter(this).drawPixmap(0, 0, buffer);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) m_owner->MouseDown(int(e->position().x()));
  }
  // Moves are passed on whatever the button state. MouseMove drops them unless a drag is active.
  void mouseMoveEvent(QMouseEvent* e) override { m_owner->MouseMove(int(e->position().x())); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) m_owner->MouseUp();
  }

 private:
  CZoomSlider* m_owner;
};
}  // namespace

// The widget gets parent as its Qt parent and a raw pointer back to this object. Its object name
// carries the control id.
CZoomSlider::CZoomSlider(Kind kind, QWidget* parent) : m_kind(kind) {
  auto* w = new SliderWidget(this, parent);
  w->setObjectName(QStringLiteral("slider%1").arg(GetControlId()));
  AttachWidget(w);
}

CZoomSlider::~CZoomSlider() = default;

int CZoomSlider::GetTrackLength() const {
  RECT r;
  GetClientRect(&r);
  // Paint draws the thumb from position+4 to position+12, so these 17 pixels of width are excluded
  // from the travel.
  return (r.right - r.left) - 17;
}

LRESULT CZoomSlider::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SLIDER_SETVALUE:
      SetValue(int(wParam));
      // SetValue does not notify, so only a repaint is requested here.
      Invalidate();
      return 0;
    case WM_SLIDER_MOVEBY:
      MoveBy(int(wParam));
      Invalidate();
      UpdateWindow();
      return 0;
    default:
      return CWnd::WindowProc(message, wParam, lParam);
  }
}

void CZoomSlider::SetValue(int value) {
  const int length = GetTrackLength();
  // With no usable track, the position is left unchanged.
  if (length <= 0) return;
  m_drag.position = m_kind == kHorizontal ? XSliderPosition(value, length) : YSliderPosition(value, length);
}

void CZoomSlider::MoveBy(int pixels) {
  const int length = GetTrackLength();
  if (length <= 0) return;
  // Clamped to [0, length]: with length 94, position 90 moved by 10 ends at 94.
  m_drag.position = std::max(std::min(m_drag.position + pixels, length), 0);
  Notify();
}

void CZoomSlider::Notify() {
  const int length = GetTrackLength();
  if (length <= 0) return;
  NMSLIDER record;
  record.hwndFrom = m_hWnd;
  record.idFrom = GetControlId();
  record.code = 1;
  // The position is turned back into a value with the kind's scale. An empty m_notifyTarget or a
  // null result drops the record.
  record.value = m_kind == kHorizontal ? XSliderValue(m_drag.position, length)
                                       : YSliderValue(m_drag.position, length);
  if (CWnd* target = m_notifyTarget ? m_notifyTarget() : nullptr)
    target->SendMessage(WM_NOTIFY, WPARAM(record.idFrom), LPARAM(&record));
}

void CZoomSlider::MouseDown(int x) {
  // Clearing the offset makes the first DragSlider work straight from the pointer. Grabbing the
  // mouse keeps moves arriving from outside the widget.
  m_drag.grabOffset = 0;
  m_bDragging = true;
  if (QWidget* w = GetWidget()) w->grabMouse();
  const int length = GetTrackLength();
  if (length > 0 && DragSlider(m_drag, x, true, length)) Notify();
  Invalidate();
  UpdateWindow();
}

void CZoomSlider::MouseMove(int x) {
  if (!m_bDragging) return;
  const int length = GetTrackLength();
  // buttonDown is false here, so the offset set at the press stays fixed for the whole drag.
  if (length > 0 && DragSlider(m_drag, x, false, length)) Notify();
  Invalidate();
  UpdateWindow();
}

void CZoomSlider::MouseUp() {
  m_bDragging = false;
  if (QWidget* w = GetWidget()) w->releaseMouse();
}

void CZoomSlider::Paint(QPainter& p) {
  QWidget* w = GetWidget();
  if (!w) return;
  const int W = w->width(), H = w->height();
  const QPalette& pal = w->palette();
  const QColor face = pal.color(QPalette::Button), shadow = pal.color(QPalette::Dark),
               light = pal.color(QPalette::Light);
  p.fillRect(0, 0, W, H, face);
  // Shadow goes on the top and left edges and light on the bottom and right, which gives an inset
  // frame.
  auto sunken = [&](int x, int y, int cx, int cy) {
    p.setPen(shadow);
    p.drawLine(x, y, x + cx - 1, y);
    p.drawLine(x, y, x, y + cy - 1);
    p.setPen(light);
    p.drawLine(x + cx - 1, y, x + cx - 1, y + cy - 1);
    p.drawLine(x, y + cy - 1, x + cx - 1, y + cy - 1);
  };
  sunken(0, 0, W, H);
  if (m_kind == kHorizontal) {
    // The etched mark of the value 2048.
    const int x = (W - 17) / 3 + 8;
    p.setPen(shadow);
    p.drawLine(x, 1, x, H - 2);
    p.setPen(light);
    p.drawLine(x + 1, 1, x + 1, H - 2);
  }
  // The groove is a four-pixel inset across the middle with a two-pixel black line inside.
  sunken(2, H / 2 - 2, W - 4, 4);
  p.fillRect(QRect(QPoint(3, H / 2 - 1), QPoint(W - 4, H / 2)), Qt::black);
  // The thumb: nine pixels wide with a two-pixel dark edge right and below.
  const int a = m_drag.position + 4, b = H - 6;
  p.fillRect(QRect(QPoint(a + 2, 5), QPoint(a + 6, b)), face);
  p.setPen(shadow);
  p.drawPolyline(QPolygon({QPoint(a + 8, 4), QPoint(a + 8, b + 2), QPoint(a, b + 2)}));
  p.drawPolyline(QPolygon({QPoint(a + 7, 5), QPoint(a + 7, b + 1), QPoint(a + 1, b + 1)}));
  p.setPen(light);
  p.drawPolyline(QPolygon({QPoint(a + 1, b), QPoint(a + 1, 4), QPoint(a + 7, 4)}));
  p.drawPolyline(QPolygon({QPoint(a, b + 1), QPoint(a, 3), QPoint(a + 8, 3)}));
}
