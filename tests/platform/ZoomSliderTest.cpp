// The zoom sliders: both scales as tables, and the control's messages,
// notifications and dragging with a real pointer.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/ZoomSlider.h"
#include "support/TestApp.h"

namespace {

TEST(ZoomSliderScale, HorizontalBothWays) {
  struct Case {
    int length, value, position;
  } toPosition[] = {
      {300, 2048, 100}, {300, 10240, 300}, {300, 409, 0}, {300, 0, 0}, {300, 1228, 50},
      {376, 2048, 125}, {376, 6144, 250}, {0, 2048, 0},   {-5, 2048, 0},
  };
  for (const Case& c : toPosition)
    EXPECT_EQ(XSliderPosition(c.value, c.length), c.position) << c.length << " " << c.value;
  Case toValue[] = {
      {300, 2048, 100}, {300, 10240, 300}, {300, 1228, 50}, {300, 0, 0}, {300, 425, 1}, {300, 2088, 101},
      {0, 0, 50},
  };
  for (const Case& c : toValue) EXPECT_EQ(XSliderValue(c.position, c.length), c.value) << c.length << " " << c.position;
  // Far beyond the track, the arithmetic still does not overflow.
  EXPECT_EQ(XSliderPosition(2000000000, 300), 100 + int((2000000000LL - 2048) * 200 / 8192));
}

TEST(ZoomSliderScale, VerticalBothWays) {
  struct Case {
    int length, value, position;
  } toValue[] = {{376, 8868, 376}, {376, 32, 0}, {376, 32 + 100 * 100 / 16, 100}, {188, 32 + 2 * 2 / 16, 1}};
  for (const Case& c : toValue) EXPECT_EQ(YSliderValue(c.position, c.length), c.value) << c.position;
  Case toPosition[] = {
      {376, 32, 0}, {376, 8868, 376}, {376, 20000, 376}, {376, 31, 0}, {376, -1000, 0}, {376, 657, 100},
      {0, 8868, 0},
  };
  for (const Case& c : toPosition)
    EXPECT_EQ(YSliderPosition(c.value, c.length), c.position) << c.length << " " << c.value;
}

TEST(ZoomSliderScale, DragOnAndOffTheThumb) {
  // Thumb at 100: a press at x = 102 is on it and keeps it there.
  SliderDrag s{100, 0};
  EXPECT_TRUE(DragSlider(s, 102, true, 300));
  EXPECT_EQ(s.position, 100);
  EXPECT_EQ(s.grabOffset, 6);
  // Moving the pointer 20 pixels moves the thumb 20 pixels, no jump.
  EXPECT_TRUE(DragSlider(s, 122, false, 300));
  EXPECT_EQ(s.position, 120);
  // A press away from the thumb puts it under the pointer.
  SliderDrag t{100, 0};
  EXPECT_TRUE(DragSlider(t, 208, true, 300));
  EXPECT_EQ(t.position, 200);
  // Clamped to the track; no change reports nothing.
  EXPECT_TRUE(DragSlider(t, 5000, false, 300));
  EXPECT_EQ(t.position, 300);
  EXPECT_FALSE(DragSlider(t, 6000, false, 300));
}

// A window that records the sliders' notifications.
class Owner : public CWnd {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY) {
      auto* n = reinterpret_cast<NMSLIDER*>(lParam);
      got.push_back({int(wParam), int(n->idFrom), n->value});
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
  struct Note {
    int id, from, value;
  };
  std::vector<Note> got;
};

TEST(ZoomSliderControl, MessagesNotifyAsTheyShould) {
  EnsureTestApp();
  QWidget bar;
  Owner owner;
  auto x = std::make_unique<CZoomSlider>(CZoomSlider::kHorizontal, &bar);
  auto y = std::make_unique<CZoomSlider>(CZoomSlider::kVertical, &bar);
  x->m_notifyTarget = y->m_notifyTarget = [&] { return &owner; };
  y->GetWidget()->move(120, 0);
  bar.show();
  const int length = x->GetTrackLength();
  ASSERT_GT(length, 0);
  // Setting a value is silent.
  x->SendMessage(WM_SLIDER_SETVALUE, 2048);
  EXPECT_EQ(x->GetPosition(), length / 3);
  EXPECT_TRUE(owner.got.empty());
  // Moving by pixels always tells, even at the end of the track.
  x->SendMessage(WM_SLIDER_MOVEBY, WPARAM(100000));
  x->SendMessage(WM_SLIDER_MOVEBY, WPARAM(5));
  ASSERT_EQ(owner.got.size(), 2u);
  EXPECT_EQ(owner.got[1].id, IDC_XZOOM_SLIDER);
  EXPECT_EQ(owner.got[1].from, IDC_XZOOM_SLIDER);
  EXPECT_EQ(owner.got[1].value, 10240);
  y->SendMessage(WM_SLIDER_MOVEBY, WPARAM(-3));
  ASSERT_EQ(owner.got.size(), 3u);
  EXPECT_EQ(owner.got[2].id, IDC_YZOOM_SLIDER);
  EXPECT_EQ(owner.got[2].value, 32);
  // A press on the thumb and a drag: the thumb follows without jumping.
  x->SendMessage(WM_SLIDER_SETVALUE, 2048);
  owner.got.clear();
  const int start = x->GetPosition();
  QWidget* w = x->GetWidget();
  QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(start + 2, 10));
  EXPECT_EQ(x->GetPosition(), start);
  QMouseEvent move(QEvent::MouseMove, QPointF(start + 12, 10), QPointF(start + 12, 10), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &move);
  EXPECT_EQ(x->GetPosition(), start + 10);
  QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(start + 12, 10));
  ASSERT_FALSE(owner.got.empty());
  EXPECT_EQ(owner.got.back().value, XSliderValue(start + 10, length));
  // The thumb is drawn where the position says.
  QImage shot = w->grab().toImage();
  const int a = x->GetPosition() + 4, b = w->height() - 6;
  EXPECT_EQ(shot.pixelColor(a + 8, b).rgb(), w->palette().color(QPalette::Dark).rgb());
}

}  // namespace
