/*
 * Metafiles here are QPictures with a recorded size and a description. CMetaFileDC owns the
 * picture and the QPainter while a recording runs, attaching them to its CDC so that ordinary
 * drawing calls land in the picture. CloseEnhanced ends the recording and moves the picture into a
 * new CMetaFile owned by the caller. That CMetaFile can replay the picture scaled into another
 * context, or render it to SVG, to an image or to PNG bytes.
 */
#include "platform/MetaFile.h"

#include <QBuffer>
#include <QPainter>
#include <QSvgGenerator>

CMetaFile::CMetaFile(QPicture picture, CSize size, std::u16string description)
    : m_picture(std::move(picture)), m_size(size), m_description(std::move(description)) {}

BOOL CMetaFile::Play(CDC* dc, const RECT* rect) const {
  QPainter* painter = dc ? dc->GetPainter() : nullptr;
  // A zero recorded size would divide by zero in the scale below.
  if (!painter || !rect || m_size.cx <= 0 || m_size.cy <= 0) return FALSE;
  CRect device(*rect);
  dc->LPtoDP(&device);
  // Normalizing keeps the width and height positive when the mapping mode flips an axis.
  device.NormalizeRect();
  painter->save();
  painter->translate(device.left, device.top);
  // The recorded size is stretched onto the target: a 200x100 recording played into a 400x300
  // device rectangle scales by 2 across and by 3 down.
  painter->scale(double(device.Width()) / m_size.cx, double(device.Height()) / m_size.cy);
  painter->drawPicture(0, 0, m_picture);
  // The restore undoes the translate and scale, so the caller's painter state is unchanged.
  painter->restore();
  return TRUE;
}

QByteArray CMetaFile::ToSvg() const {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  svg.setSize(QSize(m_size.cx, m_size.cy));
  svg.setViewBox(QRect(0, 0, m_size.cx, m_size.cy));
  // The same resolution as the recording, so text keeps its pixel size.
  svg.setResolution(m_picture.logicalDpiX());
  if (!m_description.empty()) svg.setDescription(QString::fromStdU16String(m_description));
  QPainter painter(&svg);
  painter.drawPicture(0, 0, m_picture);
  painter.end();
  return bytes;
}

QImage CMetaFile::ToImage() const {
  // A zero-sized recording still gives a valid 1x1 image.
  QImage image(std::max(1, int(m_size.cx)), std::max(1, int(m_size.cy)), QImage::Format_RGB32);
  image.fill(Qt::white);
  // Inches are converted to metres (1 inch is 0.0254 m) and the result is rounded: 96 dpi gives
  // 3779.5 + 0.5, which is 3780 dots per metre.
  const int dpm = int(m_picture.logicalDpiX() / 0.0254 + 0.5);
  image.setDotsPerMeterX(dpm);
  image.setDotsPerMeterY(dpm);
  QPainter painter(&image);
  painter.drawPicture(0, 0, m_picture);
  painter.end();
  return image;
}

QByteArray CMetaFile::ToPng() const {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  ToImage().save(&buffer, "PNG");
  return bytes;
}

CMetaFileDC::CMetaFileDC() = default;

// A recording still open when the context dies is closed and its result deleted.
CMetaFileDC::~CMetaFileDC() { delete CloseEnhanced(); }

BOOL CMetaFileDC::CreateEnhanced(CDC*, const char*, const RECT* bounds, const char16_t* description) {
  // Starting again ends and discards any recording in progress.
  delete CloseEnhanced();
  if (!bounds) return FALSE;
  CRect r(*bounds);
  r.NormalizeRect();
  if (r.IsRectEmpty()) return FALSE;
  m_size = CSize(r.Width(), r.Height());
  m_description = description ? description : u"";
  m_picture = std::make_unique<QPicture>();
  m_picture->setBoundingRect(QRect(0, 0, m_size.cx, m_size.cy));
  m_recorder = std::make_unique<QPainter>();
  // If the painter cannot begin, both objects are released and the context stays not recording.
  if (!m_recorder->begin(m_picture.get())) {
    m_recorder.reset();
    m_picture.reset();
    return FALSE;
  }
  // From here on, drawing through this CDC goes to the recorder.
  Attach(m_picture.get(), m_recorder.get(), CRect(0, 0, m_size.cx, m_size.cy));
  return TRUE;
}

HENHMETAFILE CMetaFileDC::CloseEnhanced() {
  if (!m_recorder) return nullptr;
  m_recorder->end();
  // The CDC lets go of the painter before the painter is destroyed.
  Detach();
  m_recorder.reset();
  // Painting widens the picture's bounds to what was drawn; the drawing's
  // size is the one asked for.
  m_picture->setBoundingRect(QRect(0, 0, m_size.cx, m_size.cy));
  // The picture is moved into the result; from here on the caller owns it and frees it with
  // DeleteEnhMetaFile.
  auto* meta = new CMetaFile(std::move(*m_picture), m_size, m_description);
  m_picture.reset();
  return meta;
}
