/*
 * Holds images of one fixed size in a vector once Create has set that size. Add converts each
 * image to premultiplied ARGB and scales it to the size, and the index it returns is what GetImage
 * and Draw take; DeleteImageList empties the list until Create is called again.
 */
#include "platform/ImageList.h"

#include <QPainter>

#include "platform/Dc.h"

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
  if (cx <= 0 || cy <= 0) return FALSE;
  m_cx = cx;
  m_cy = cy;
  m_flags = flags;
  m_images.clear();
  // Negative counts add nothing: Create(16, 16, 0, 4, 8) reserves room for 12 images and
  // Create(16, 16, 0, -1, 8) for 8.
  m_images.reserve(size_t(std::max(initial, 0) + std::max(grow, 0)));
  m_bCreated = true;
  return TRUE;
}

BOOL CImageList::DeleteImageList() {
  bool was = m_bCreated;
  m_images.clear();
  m_bCreated = false;
  return was;
}

int CImageList::Add(const QImage& image) {
  if (!m_bCreated || image.isNull()) return -1;
  QImage img = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // The aspect ratio is not kept, so a 32x16 image added to a 16x16 list is squeezed to 16x16.
  if (img.width() != m_cx || img.height() != m_cy) img = img.scaled(m_cx, m_cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  m_images.push_back(img);
  return int(m_images.size()) - 1;
}

BOOL CImageList::GetIconSize(int* cx, int* cy) const {
  if (!m_bCreated) return FALSE;
  if (cx) *cx = m_cx;
  if (cy) *cy = m_cy;
  return TRUE;
}

QImage CImageList::GetImage(int index) const {
  return index >= 0 && index < GetImageCount() ? m_images[size_t(index)] : QImage();
}

BOOL CImageList::Draw(CDC* dc, int index, POINT pt, UINT) const {
  QPainter* p = dc ? dc->GetPainter() : nullptr;
  if (!p || index < 0 || index >= GetImageCount()) return FALSE;
  // Drawn unscaled at pt in the painter's current coordinates.
  p->drawImage(QPoint(pt.x, pt.y), m_images[size_t(index)]);
  return TRUE;
}
