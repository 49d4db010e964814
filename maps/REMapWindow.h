// The restriction map window: the map of one restriction search (linear or
// circular), a zoom pane under it with the bases around the site last
// clicked, and the modeless Map Options dialog that filters the sites,
// redraws the map and opens the reports.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "maps/GraphicsDoc.h"
#include "maps/GraphicsView.h"
#include "platform/Dialog.h"
#include "seqdata/RestrictionMap.h"
#include "shell/OpenPath.h"  // g_pREMapTemplate, the template of these windows

class CREMapFrame;

// The cursor over a record's sites that are not hidden.
class CREMapIterator : public CMapIterator {
 public:
  explicit CREMapIterator(CRestrictionMap* record);
  void First() override;
  void Next() override;
  void Last() override;
  void Prev() override;

 private:
  using SiteIt = decltype(CRestrictionMap::m_Sites)::iterator;
  SiteIt NextVisible(SiteIt from);
  void Report(SiteIt site, bool forward);
  CRestrictionMap* m_pRecord;
  SiteIt m_cursor;
};

class CREMapDoc : public CMapDoc {
  DECLARE_DYNCREATE(CREMapDoc)
 public:
  // Takes the record (a record held before is destroyed).
  void SetRecord(std::unique_ptr<CRestrictionMap> record);
  CRestrictionMap* GetRecord() const { return m_pRecord.get(); }
  CNucSequenceBase* GetSequence() override;
  // The clicked site becomes the current one and the zoom pane shows it.
  void OnObjectClick(CGraphicSource* source) override;
  // Measures the labels of the visible sites and lays the map out, circular
  // for a circular sequence.
  void LayoutMap();

  CGraphicsDoc* m_pZoomDoc = nullptr;  // the frame's, once it has its panes

 private:
  std::unique_ptr<CRestrictionMap> m_pRecord;
};

class CREMapOptions : public CDialog {
 public:
  CREMapOptions();
  using CDialog::Create;
  // Creates the modeless dialog and places it where the user last closed it,
  // relative to the main window and kept on the screen.
  BOOL Create(CREMapFrame* frame, CRestrictionMap* record, CGraphicsView* mainView);
  bool IsOpen() const { return GetWidget() != nullptr; }
  // Stores where it stands and closes it.
  void CloseAndRemember();
  // In front of the main window with the keyboard focus.
  void BringForward();

  // Hides the record's sites outside the typed limits.
  void ApplyLimits();
  void OnRedraw();
  void OnListCutters();
  void OnListNonCutters();
  void OnFragmentMap();
  void OnFragmentList();
  void OnOK() override;
  void OnCancel() override;
  void OnClose() override;

  CRestrictionMap* m_pRecord = nullptr;
  CREMapFrame* m_pFrame = nullptr;
  CGraphicsView* m_pMainView = nullptr;

 protected:
  bool BuildTemplate(QDialog* dialog) override;
  DECLARE_MESSAGE_MAP()
};

class CREMapFrame : public CGraphicsFrame {
  DECLARE_DYNCREATE(CREMapFrame)
 public:
  CREMapFrame();
  ~CREMapFrame() override;
  BOOL OnCreateClient(CCreateContext* context) override;
  void OnClose() override;
  void OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated) override;
  void PostNcDestroy() override;
  void OnViewMapOptions();
  void OnUpdateViewMapOptions(CCmdUI* ui);
  // Height of the zoom pane in pixels: four and a half Courier lines.
  static int ZoomPaneHeight();

  CREMapOptions m_options;
  CREMapDoc* m_pMapDoc = nullptr;
  CGraphicsDoc m_zoomDoc;
  CGraphicsViewZoom* m_pZoomView = nullptr;
  CGraphicsViewZoom* m_pMainView = nullptr;

  DECLARE_MESSAGE_MAP()
};

// The detail of one site: its enzyme's name, the 1-based number of the first
// base shown, the cut marks over and under the bases, the site's specified
// bases in blue, and its isoschizomers.
void DrawSiteDetail(CRESite& site, CGraphicsDoc* zoomDoc, CNucSequenceBase* sequence);
// Bases first..first+count-1 as Courier text pieces from x on (positions
// taken modulo the length of a circular sequence); returns the x after them.
int DrawSequenceRun(CGraphicsDoc* zoomDoc, const CNucSequenceBase& sequence, int x, COLORREF colour, int W,
                    int64_t first, int64_t count);

// Opens a map window on a searched record; the window's title is
// "<name> Restriction Map". Null when no window could be made.
CREMapDoc* OpenRestrictionMapWindow(std::unique_ptr<CRestrictionMap> record, const std::u16string& name);
// Registers the template; start-up calls it with the other graphics templates.
void RegisterRestrictionMapTemplate();
