// A list of small images of one size, as list controls and menus draw them:
// icons are added in order and found again by their index.
#pragma once

#include <QImage>
#include <vector>

#include "platform/core/GdiTypes.h"

class CDC;

enum : UINT { ILC_MASK = 0x0001, ILC_COLOR32 = 0x0020 };
enum : UINT { ILD_NORMAL = 0, ILD_TRANSPARENT = 1 };

class CImageList {
 public:
  // Images of cx x cy pixels; initial and grow only reserve room.
  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  BOOL DeleteImageList();
  bool IsCreated() const { return m_bCreated; }
  // Adds an image (scaled to the list's size when it differs); its index, or
  // -1 when the list was not created or the image is empty.
  int Add(const QImage& image);
  int GetImageCount() const { return int(m_images.size()); }
  BOOL GetIconSize(int* cx, int* cy) const;
  // The image at index; a null image for an index out of range.
  QImage GetImage(int index) const;
  // Draws the image with its top-left corner at pt; the mask keeps the
  // background where the image is transparent.
  BOOL Draw(CDC* dc, int index, POINT pt, UINT style) const;

 private:
  bool m_bCreated = false;
  int m_cx = 0, m_cy = 0;
  UINT m_flags = 0;
  std::vector<QImage> m_images;
};
