// The document behind every map, plot and diagram window: a page with margins
// and a list of graph objects kept in drawing (layer) order. It saves itself
// as a graphics file (".grs", magic "sgr1") and reads such files back, and
// passes clicks on objects to the kind of document that made them.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "maps/GraphObject.h"
#include "platform/core/GdiTypes.h"
#include "seqdata/GraphicSource.h"
#include "shell/DalvicDoc.h"

class CWnd;
class CGraphicsDoc;
class CNucSequenceBase;

// The cursor over the features a map shows, in position order.
class CMapIterator {
 public:
  virtual ~CMapIterator() = default;
  virtual void Next() = 0;
  virtual void Prev() = 0;
  virtual void First() = 0;
  virtual void Last() = 0;
  int64_t m_nStart = -1;  // -1 when the cursor has run out
  int64_t m_nEnd = -1;
  int64_t m_nReserved = 0;
  int32_t m_nLabelWidth = 0;
  const char16_t* m_pszLabel = nullptr;
  CGraphicSource* m_pClickData = nullptr;
};

constexpr uint16_t kGraphicsFileVersion = 0x0163;

class CGraphicsDoc : public CDalvicDoc {
  DECLARE_DYNCREATE(CGraphicsDoc)
 public:
  CGraphicsDoc();
  ~CGraphicsDoc() override;

  virtual void WriteSubtype(CGrsWriter& out) { out.Byte(0); }
  virtual void OnObjectClick(CGraphicSource* source) {}
  virtual void OnObjectRightClick(CGraphicSource* source, CWnd* view, CPoint point) {}
  virtual void OnObjectDoubleClick(CGraphicSource* source) {}
  // Whether this kind of document handles double clicks.
  virtual bool HandlesDoubleClick() const { return false; }

  void LoadFromInputFile(CInputFile& file) override;
  BOOL OnSaveDocument(const std::string& path) override;
  // Save As of every map, plot and diagram: a graphics file.
  BOOL DoPromptPathName(std::string& path) override;
  // The graphics file's bytes.
  std::string GetFileBytes();

  // Inserts after every object of a lower or equal layer; takes ownership.
  void AddObject(CGraphObject* object);
  void RemoveAll();
  void AddTriangle(int x, int y, int width, int height);
  void ClickAt(int x, int y);
  void RightClickAt(int x, int y, CWnd* view, CPoint point);
  void DoubleClickAt(int x, int y);
  CGraphObject* HitObject(int x, int y) const;

  CGraphObject* GetFirstObject() const { return m_sentinel.m_pNext; }

  CGraphObject m_sentinel;
  int32_t m_nPageWidth = 3800, m_nPageHeight = 5540;
  int32_t m_nMarginX = 200, m_nMarginY = 200;
  // Height of the rows a drawing is made of (an alignment diagram's rows of
  // blocks): printing in pages breaks between them. 0: anywhere. Not saved.
  int32_t m_nPrintBand = 0;

 private:
  // The last object of each layer, so that an object goes behind the
  // objects of its layer and lower ones without a walk along the list.
  std::map<int32_t, CGraphObject*> m_layerEnds;
  // The objects of a graphics file stand in the file's order, which need not
  // be sorted by layer: then an added object is placed by walking the list.
  bool m_bFileOrder = false;
};

// The sequence maps' document: the restriction map derives from it.
class CLaneLayout;

class CMapDoc : public CGraphicsDoc {
 public:
  virtual CNucSequenceBase* GetSequence() = 0;
  // Lay the features out anew: a horizontal axis with labels stacked in
  // lanes above and below it, or a ring with labels spread around it. The
  // scale is numbered from 1 - offset to the length - offset.
  void LayoutLinear(CMapIterator& it, int64_t offset);
  void LayoutCircular(CMapIterator& it, int64_t offset);
  // Cut-site labels of one sector of a circular map stacked in rows (side
  // sd: +1 upper half, -1 lower); returns the outer y reached.
  int PlaceRowLabels(CMapIterator& it, CLaneLayout& rows, double r, int sd, bool backward, int64_t e, int64_t f);
  // Cut-site labels of one sector beside the ring (sd: +1 left, -1 right);
  // returns the outermost x reached.
  int PlaceSideLabels(CMapIterator& it, CLaneLayout& rows, double r, int sd, bool backward, int64_t e, int64_t f);

  CGraphicSource* m_pCurrentSource = nullptr;
};
