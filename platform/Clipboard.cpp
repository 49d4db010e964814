/*
 * Maps the framework's clipboard formats onto MIME types of the desktop clipboard and keeps the
 * state of the one open session. OpenClipboard starts a session, SetClipboardData writes into a
 * pending QMimeData, EmptyClipboard drops that pending data and hides what was published before,
 * and CloseClipboard publishes the pending data. Unless the session was emptied, the formats
 * published before are merged in at close. Reads go through Read, which looks at the session's
 * formats first and then at the published data. The format table is shared by all calls and grows
 * as private and named formats are registered.
 */
#include "platform/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <map>
#include <memory>

#include "platform/Gdi.h"
#include "platform/MetaFile.h"

namespace {
const char kImageMime[] = "application/x-qt-image";

// Built on first use; CF_SVG and CF_ENHMETAFILE both map to image/svg+xml, so either one can see
// SVG bytes set through the other.
std::map<UINT, QString>& Formats() {
  static std::map<UINT, QString> formats = {
      {CF_TEXT, QStringLiteral("text/plain")},   {CF_BITMAP, QString::fromLatin1(kImageMime)},
      {CF_HDROP, QStringLiteral("text/uri-list")}, {CF_SVG, QStringLiteral("image/svg+xml")},
      {CF_PNG, QStringLiteral("image/png")},     {CF_ENHMETAFILE, QStringLiteral("image/svg+xml")},
  };
  return formats;
}

// Only letters, digits and '-'; an empty name is refused, so the name can be used as a MIME
// subtype as it is.
bool ValidName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return false;
  return true;
}

QString PrivateMime(std::string_view name) {
  // Lower-cased, so "BaseQual" and "basequal" give the same MIME type and thus the same id in
  // RegisterClipboardFormat.
  return QStringLiteral("application/x-tessarin-") + QString::fromLatin1(name.data(), qsizetype(name.size())).toLower();
}

// The state between OpenClipboard and CloseClipboard.
struct Session {
  bool open = false;
  bool emptied = false;
  std::unique_ptr<QMimeData> pending;  // formats set since opening
};
Session& TheSession() {
  static Session s;
  return s;
}

const QMimeData* Published() {
  QClipboard* cb = QGuiApplication::clipboard();
  return cb ? cb->mimeData(QClipboard::Clipboard) : nullptr;
}

// Text and images are tested through Qt's own accessors rather than the mapped MIME type, so any
// text or image form Qt recognises counts; a metafile counts through its SVG part.
bool Has(const QMimeData* md, UINT format, const QString& mime) {
  if (!md) return false;
  if (format == CF_TEXT) return md->hasText();
  if (format == CF_BITMAP) return md->hasImage();
  if (format == CF_ENHMETAFILE) return md->hasFormat(QStringLiteral("image/svg+xml"));
  return md->hasFormat(mime);
}

// What a reader sees while the clipboard is open: the formats set in this
// session first, then (unless it was emptied) what was published before.
template <class F>
bool Read(UINT format, F&& take) {
  Session& s = TheSession();
  auto it = Formats().find(format);
  if (!s.open || it == Formats().end()) return false;
  // The session's own formats are checked even after EmptyClipboard, because they were set after
  // emptying.
  if (s.pending && Has(s.pending.get(), format, it->second)) return take(s.pending.get(), it->second);
  if (s.emptied) return false;
  const QMimeData* md = Published();
  return Has(md, format, it->second) && take(md, it->second);
}

// Created only when something is set, so a null pending tells CloseClipboard that nothing was set.
QMimeData& Pending() {
  Session& s = TheSession();
  if (!s.pending) s.pending = std::make_unique<QMimeData>();
  return *s.pending;
}

// A format already in `to` is kept, so data set in the session wins over older data. The internal
// image type is skipped because the image is copied through imageData instead.
void CopyFormats(const QMimeData& from, QMimeData& to) {
  if (from.hasImage() && !to.hasImage()) to.setImageData(from.imageData());
  for (const QString& f : from.formats())
    if (f != QLatin1String(kImageMime) && !to.hasFormat(f)) to.setData(f, from.data(f));
}
}  // namespace

BOOL AfxRegisterPrivateClipboardFormat(UINT id, const char* name) {
  // Registering an id again replaces its MIME type.
  if (id < CF_PRIVATEFIRST || id > CF_PRIVATELAST || !name || !ValidName(name)) return FALSE;
  Formats()[id] = PrivateMime(name);
  return TRUE;
}

UINT RegisterClipboardFormat(const char16_t* name) {
  if (!name) return 0;
  // toStdString yields UTF-8, so any non-ASCII character becomes bytes that ValidName refuses.
  const std::string latin = QString::fromUtf16(name).toStdString();
  if (!ValidName(latin)) return 0;
  const QString mime = PrivateMime(latin);
  // Walks the ordered map. A known MIME type at or above 0xC000 returns its id; otherwise the new
  // id is one past the highest such id (with 0xC000 and 0xC001 taken, the next is 0xC002). Private
  // ids and CF_SVG/CF_PNG lie below 0xC000 and are not matched.
  UINT next = 0xC000;
  for (const auto& [id, m] : Formats()) {
    if (id >= 0xC000 && m == mime) return id;
    if (id >= next) next = id + 1;
  }
  if (next > 0xFFFF) return 0;
  Formats()[next] = mime;
  return next;
}

BOOL OpenClipboard(CWnd*) {
  Session& s = TheSession();
  // A second open while a session is open fails; the owner window is ignored.
  if (s.open || !QGuiApplication::clipboard()) return FALSE;
  s.open = true;
  s.emptied = false;
  s.pending.reset();
  return TRUE;
}

BOOL EmptyClipboard() {
  Session& s = TheSession();
  if (!s.open) return FALSE;
  s.emptied = true;
  s.pending.reset();
  return TRUE;
}

BOOL CloseClipboard() {
  Session& s = TheSession();
  if (!s.open) return FALSE;
  s.open = false;
  // Opening and closing without setting or emptying leaves the desktop clipboard untouched.
  if (!s.emptied && !s.pending) return TRUE;  // nothing changed: what is there stays
  auto md = s.pending ? std::move(s.pending) : std::make_unique<QMimeData>();
  if (!s.emptied)
    if (const QMimeData* old = Published()) CopyFormats(*old, *md);
  s.emptied = false;
  // setMimeData takes ownership of the data, hence release.
  QGuiApplication::clipboard()->setMimeData(md.release(), QClipboard::Clipboard);
  return TRUE;
}

// Needs no open session; during one, pending formats count first and an emptied session hides the
// published ones.
BOOL IsClipboardFormatAvailable(UINT format) {
  auto it = Formats().find(format);
  if (it == Formats().end()) return FALSE;
  Session& s = TheSession();
  if (s.open && s.pending && Has(s.pending.get(), format, it->second)) return TRUE;
  if (s.open && s.emptied) return FALSE;
  return Has(Published(), format, it->second);
}

BOOL SetClipboardData(UINT format, std::string_view bytes) {
  auto it = Formats().find(format);
  // Bitmaps must go through the image overloads.
  if (!TheSession().open || it == Formats().end() || format == CF_BITMAP) return FALSE;
  const QByteArray data(bytes.data(), qsizetype(bytes.size()));
  // Text is decoded from UTF-8; other formats keep the raw bytes. Setting the same format again
  // replaces it.
  if (format == CF_TEXT) Pending().setText(QString::fromUtf8(data));
  else Pending().setData(it->second, data);
  return TRUE;
}

BOOL SetClipboardData(UINT format, const QImage& image) {
  if (!TheSession().open || format != CF_BITMAP || image.isNull()) return FALSE;
  Pending().setImageData(image);
  return TRUE;
}

BOOL SetClipboardData(UINT format, const CBitmap& bitmap) { return SetClipboardData(format, bitmap.Image()); }

BOOL SetClipboardData(UINT format, const CMetaFile& metafile) {
  if (!TheSession().open || format != CF_ENHMETAFILE) return FALSE;
  QMimeData& md = Pending();
  // Publishes SVG, PNG and an image, so CF_SVG, CF_PNG and CF_BITMAP readers see this metafile
  // too.
  md.setData(QStringLiteral("image/svg+xml"), metafile.ToSvg());
  md.setData(QStringLiteral("image/png"), metafile.ToPng());
  md.setImageData(metafile.ToImage());
  return TRUE;
}

BOOL GetClipboardData(UINT format, std::string* bytes) {
  if (format == CF_BITMAP) return FALSE;
  return Read(format, [&](const QMimeData* md, const QString& mime) {
    // Text comes back re-encoded as UTF-8; a metafile comes back as its SVG bytes.
    QByteArray data = format == CF_TEXT ? md->text().toUtf8()
                      : format == CF_ENHMETAFILE ? md->data(QStringLiteral("image/svg+xml"))
                                                 : md->data(mime);
    bytes->assign(data.constData(), size_t(data.size()));
    return true;
  });
}

BOOL GetClipboardData(UINT format, QImage* image) {
  if (format != CF_BITMAP) return FALSE;
  return Read(format, [&](const QMimeData* md, const QString&) {
    *image = qvariant_cast<QImage>(md->imageData());
    // An image that fails to convert counts as no data.
    return !image->isNull();
  });
}

std::vector<std::string> GetClipboardFiles() {
  std::vector<std::string> files;
  // The result is ignored: with the clipboard closed or no uri-list, the list stays empty.
  Read(CF_HDROP, [&](const QMimeData* md, const QString&) {
    for (const QUrl& url : md->urls())
      if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
    return true;
  });
  return files;
}
