// What a clickable map object stands for (a restriction site, an ORF). Kept
// free of the windowing layer so the records that own such objects (the
// restriction map's sites) can live with the sequence data; the graphics
// documents only hold pointers to them.
#pragma once

class CGraphicsDoc;
class CNucSequenceBase;

class CGraphicSource {
 public:
  virtual ~CGraphicSource() = default;
  // Fills the zoom document with a detailed picture of the source.
  virtual void DrawDetail(CGraphicsDoc* zoomDoc, CNucSequenceBase* sequence) {}
  const char16_t* m_pszHint = nullptr;  // the hover hint, or null
};
