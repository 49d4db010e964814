// Vector copies of drawings. A metafile context records everything drawn on
// it (in device pixels at screen resolution, with the screen context's pixel
// rules); closing it gives the recorded picture, which can be played into
// another context at any size, written as SVG, or rendered to a PNG image.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPicture>
#include <memory>
#include <string>

#include "platform/Dc.h"

class CMetaFile {
 public:
  CMetaFile(QPicture picture, CSize size, std::u16string description);
  CSize GetSize() const { return m_size; }
  const std::u16string& GetDescription() const { return m_description; }
  const QPicture& Picture() const { return m_picture; }
  // Draws the picture into rect (logical units of dc), stretched to fit it.
  BOOL Play(CDC* dc, const RECT* rect) const;
  // The drawing as an SVG document of the recorded size.
  QByteArray ToSvg() const;
  // The drawing rendered on white at the recorded size.
  QImage ToImage() const;
  QByteArray ToPng() const;

 private:
  QPicture m_picture;
  CSize m_size;
  std::u16string m_description;
};
using HENHMETAFILE = CMetaFile*;
inline BOOL DeleteEnhMetaFile(HENHMETAFILE h) {
  delete h;
  return TRUE;
}
inline BOOL PlayEnhMetaFile(CDC* dc, HENHMETAFILE h, const RECT* rect) { return h && h->Play(dc, rect); }

class CMetaFileDC : public CDC {
 public:
  CMetaFileDC();
  ~CMetaFileDC() override;
  // Starts a recording of a drawing of the size of bounds (device pixels;
  // its top-left corner is the origin). refDC and fileName are not used: the
  // recording always measures like the screen and is kept in memory.
  BOOL CreateEnhanced(CDC* refDC, const char* fileName, const RECT* bounds, const char16_t* description);
  // Ends the recording; the caller owns the result (DeleteEnhMetaFile).
  // Null when nothing was being recorded.
  HENHMETAFILE CloseEnhanced();

 private:
  std::unique_ptr<QPicture> m_picture;
  std::unique_ptr<QPainter> m_recorder;
  CSize m_size;
  std::u16string m_description;
};
