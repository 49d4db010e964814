#include "maps/GraphicsDoc.h"

#include <malloc.h>

#include <climits>
#include <unordered_map>

#include "appcore/ActivityMask.h"
#include "appcore/FileExceptions.h"
#include "appcore/LogDocument.h"
#include "platform/core/SafeSave.h"
#include "platform/core/Text.h"
#include "seqdata/InputFile.h"
#include "platform/App.h"
#include "shell/CommonDialogs.h"

IMPLEMENT_DYNCREATE(CGraphicsDoc, CDalvicDoc)

namespace {
// A drawing of this many objects or more holds hundreds of megabytes.
constexpr size_t kManyObjects = 100000;
}  // namespace

CGraphicsDoc::CGraphicsDoc() { m_sentinel.m_nLayer = INT_MIN; }

CGraphicsDoc::~CGraphicsDoc() {
  size_t n = 0;
  for (CGraphObject* o = m_sentinel.m_pNext; o; o = o->m_pNext) ++n;
  RemoveAll();
  // The memory of a closed drawing goes back to the system: the program
  // runs all day. The blocks its objects were in, and, after a map of a long
  // sequence, the millions of small pieces of the ordinary heap its points
  // and texts held.
  TrimGraphObjectBlocks();
  if (n >= kManyObjects) ::malloc_trim(0);
}

void CGraphicsDoc::AddObject(CGraphObject* object) {
  // The list is sorted by layer: the object goes after the last object of
  // the highest layer not above its own.
  CGraphObject* after = &m_sentinel;
  if (m_bFileOrder) {
    while (after->m_pNext && after->m_pNext->m_nLayer <= object->m_nLayer) after = after->m_pNext;
  } else {
    auto end = m_layerEnds.upper_bound(object->m_nLayer);
    if (end != m_layerEnds.begin()) after = std::prev(end)->second;
    m_layerEnds[object->m_nLayer] = object;
  }
  object->m_pPrev = after;
  object->m_pNext = after->m_pNext;
  if (after->m_pNext) after->m_pNext->m_pPrev = object;
  after->m_pNext = object;
}

void CGraphicsDoc::RemoveAll() {
  for (CGraphObject* o = m_sentinel.m_pNext; o;) {
    CGraphObject* next = o->m_pNext;
    delete o;
    o = next;
  }
  m_sentinel.m_pNext = nullptr;
  m_layerEnds.clear();
  m_bFileOrder = false;
  m_nPageWidth = 3800;
  m_nPageHeight = 5540;
  m_nMarginX = m_nMarginY = 200;
}

void CGraphicsDoc::AddTriangle(int x, int y, int width, int height) {
  auto* p = new CPolygon;
  p->m_nLayer = 1;
  p->m_points = {POINT{x, y}, POINT{x + width, y}, POINT{x + width / 2, y + height}};
  p->m_penColor = 0;
  p->m_brushColor = 0;
  p->m_nPenWidth = 0;
  AddObject(p);
}

CGraphObject* CGraphicsDoc::HitObject(int x, int y) const {
  for (CGraphObject* o = m_sentinel.m_pNext; o; o = o->m_pNext)
    if (o->HitTest(x, y)) return o;
  return nullptr;
}

void CGraphicsDoc::ClickAt(int x, int y) {
  if (CGraphObject* o = HitObject(x, y)) OnObjectClick(o->m_pClickData);
}

void CGraphicsDoc::RightClickAt(int x, int y, CWnd* view, CPoint point) {
  if (CGraphObject* o = HitObject(x, y)) OnObjectRightClick(o->m_pClickData, view, point);
}

void CGraphicsDoc::DoubleClickAt(int x, int y) {
  if (!HandlesDoubleClick()) return;
  if (CGraphObject* o = HitObject(x, y)) OnObjectDoubleClick(o->m_pClickData);
}

std::string CGraphicsDoc::GetFileBytes() {
  CGrsWriter out;
  out.bytes = "sgr1";
  WriteSubtype(out);
  out.Byte(uint8_t(kGraphicsFileVersion & 0xFF));
  out.Byte(uint8_t(kGraphicsFileVersion >> 8));
  out.Int(m_nPageWidth);
  out.Int(m_nPageHeight);
  out.Int(m_nMarginX);
  out.Int(m_nMarginY);
  int32_t count = 0;
  for (CGraphObject* o = m_sentinel.m_pNext; o; o = o->m_pNext, ++count) o->m_nGroup = -1;
  out.Int(count);
  int32_t group = 0;
  for (CGraphObject* o = m_sentinel.m_pNext; o; o = o->m_pNext) {
    if (!o->m_pNextInGroup || o->m_nGroup >= 0) continue;
    for (CGraphObject* g = o; g; g = g->m_pNextInGroup) g->m_nGroup = group;
    ++group;
  }
  for (CGraphObject* o = m_sentinel.m_pNext; o; o = o->m_pNext) {
    out.Byte(o->GetTypeTag());
    out.Int(o->m_nLayer);
    out.Int(o->m_nGroup);
    out.Byte(0);
    o->Write(out);
  }
  return std::move(out.bytes);
}

BOOL CGraphicsDoc::OnSaveDocument(const std::string& path) {
  try {
    std::string bytes = GetFileBytes();
    SaveFileSafely(path, bytes.data(), bytes.size());
  } catch (const CException& e) {
    LogException(e);
    return FALSE;
  } catch (const std::bad_alloc&) {
    LogException(CMemoryException());
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CGraphicsDoc::DoPromptPathName(std::string& path) {
  std::string initial = m_strPathName;
  if (initial.empty()) {
    // A window title is no path: a slash in it would pick a folder.
    initial = Utf16ToUtf8(m_strTitle);
    for (char& c : initial)
      if (c == '/') c = '_';
    initial += ".grs";
  }
  CActivityScope activity(ActivityBitMask(kActFileDialog));
  CSaveDialog dlg({{u"Graphics Files (*.grs)", u"*.grs"}}, {kFileGraphics}, kFileGraphics, initial);
  if (dlg.DoModal() != IDOK) return FALSE;
  path = dlg.GetPathName();
  return TRUE;
}

void CGraphicsDoc::LoadFromInputFile(CInputFile& file) {
  CActivityScope activity(ActivityBitMask(kActReadGraphics));
  const std::string& name = file.GetFilePath();
  if (file.m_nLength < 7) ThrowInvalidFileException(name);
  file.Seek(uint64_t(file.m_nStartOffset) + 5);
  uint8_t v[2];
  file.ReadBytes(v, 2);
  const int16_t version = int16_t(v[0] | v[1] << 8);
  if (version > int16_t(kGraphicsFileVersion)) throw CVersionFileException(name, version);
  m_nPageWidth = file.ReadInt();
  m_nPageHeight = file.ReadInt();
  m_nMarginX = file.ReadInt();
  m_nMarginY = file.ReadInt();
  const int32_t count = file.ReadInt();
  if (count < 0 || uint64_t(count) > file.m_nLength) ThrowInvalidFileException(name);
  // Appended in file order, not by layer, until the list is seen sorted.
  m_bFileOrder = true;
  m_layerEnds.clear();
  CGraphObject* last = &m_sentinel;
  while (last->m_pNext) last = last->m_pNext;
  for (int32_t i = 0; i < count; ++i) {
    uint8_t tag;
    file.ReadBytes(&tag, 1);
    CGraphObject* o = ReadGraphObject(file, tag, version);
    o->m_pPrev = last;
    last->m_pNext = o;
    last = o;
  }
  m_bFileOrder = false;
  for (CGraphObject* o = m_sentinel.m_pNext; o && !m_bFileOrder; o = o->m_pNext) {
    m_bFileOrder = o->m_pPrev->m_nLayer > o->m_nLayer;  // the sentinel's layer is the least
    m_layerEnds[o->m_nLayer] = o;
  }
  if (m_bFileOrder) m_layerEnds.clear();
  // The objects of one group are chained in file order; one pass, each
  // group's last object at hand, so that a file of many groups loads in
  // linear time.
  std::unordered_map<int32_t, CGraphObject*> tails;
  for (CGraphObject* o = m_sentinel.m_pNext; o; o = o->m_pNext) {
    if (o->m_nGroup < 0 || o->m_pPrevInGroup) continue;
    auto [it, first] = tails.try_emplace(o->m_nGroup, o);
    if (first) continue;
    it->second->m_pNextInGroup = o;
    o->m_pPrevInGroup = it->second;
    it->second = o;
  }
  std::string title = name.substr(name.rfind('/') + 1);
  SetTitle(Utf8ToUtf16(title));
}
