// The restriction map window, its zoom pane and its Map Options dialog.
#include "maps/REMapWindow.h"

#include <QDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "appcore/ActivityMask.h"
#include "appcore/AppSettings.h"
#include "maps/MapLayout.h"
#include "platform/App.h"
#include "platform/EditView.h"
#include "resources/ResourceIds.h"
#include "shell/DalvicApp.h"
#include "shell/EditDoc.h"
#include "shell/FontCache.h"
#include "shell/MainFrame.h"
#include "shell/UiWindows.h"
#include "shell/WindowMenuKeys.h"
#include "shell/OpenPath.h"

namespace {

// Colours and the background mode passed to each CText; kBlue marks the specified bases of a
// recognition site in the zoom pane.
constexpr COLORREF kBlack = 0;
constexpr COLORREF kBlue = 0xFF0000;  // a Windows COLORREF: 0x00BBGGRR
constexpr int kOpaque = 2;

// The sites draw their detail through the hook the sequence data offers.
const bool g_detailHookSet = (g_pfnDrawSiteDetail = &DrawSiteDetail, true);

// Non-negative remainder for a positive n, so Modulo(-1, 10) is 9 rather than -1; a zero or
// negative n gives 0, so an empty sequence never divides by zero.
int64_t Modulo(int64_t p, int64_t n) { return n > 0 ? ((p % n) + n) % n : 0; }

}  // namespace
// ---------------------------------------------------------------- iterator

CREMapIterator::CREMapIterator(CRestrictionMap* record) : m_pRecord(record), m_cursor(record->m_Sites.end()) {
  // Counts every site, hidden ones included, plus one: five sites give 6.
  m_nReserved = int64_t(record->m_Sites.size()) + 1;
}

// Skips hidden sites from `from` onward and returns end() when none is left, so callers must test
// against end() before dereferencing.
CREMapIterator::SiteIt CREMapIterator::NextVisible(SiteIt from) {
  while (from != m_pRecord->m_Sites.end() && from->m_bHidden) ++from;
  return from;
}

// Copies one site into the base iterator's fields. end(), or a top cut at the int32 limit in the
// direction of the walk, ends the walk: start and end become -1 and both pointers null.
void CREMapIterator::Report(SiteIt site, bool forward) {
  if (site == m_pRecord->m_Sites.end() || (forward && site->m_nTopCut >= INT32_MAX) ||
      (!forward && site->m_nTopCut <= INT32_MIN)) {
    m_nStart = m_nEnd = -1;
    m_pszLabel = nullptr;
    m_pClickData = nullptr;
    return;
  }
  // A site is drawn as a single point at its top cut.
  m_nStart = m_nEnd = site->m_nTopCut;
  // On a linear sequence a site kept for its bottom cut alone may have its
  // top cut outside the sequence (a reverse site near either end). The map
  // draws it at the nearest end: a negative position would read as -1, the
  // end of the walk, and drop this site and every later one.
  if (!m_pRecord->m_Sequence.m_bCircular)
    m_nStart = m_nEnd = std::clamp<int64_t>(site->m_nTopCut, 0, m_pRecord->m_Sequence.GetLength());
  m_nLabelWidth = site->m_nLabelWidth;
  // A site without an enzyme gets an empty label, so the label pointer is null only at the end of
  // the walk.
  m_pszLabel = site->m_pEnzyme ? site->m_pEnzyme->m_strName.c_str() : u"";
  // Points at the site inside the record, so it stays meaningful only while the record holds that
  // site.
  m_pClickData = &*site;
}

// Reports the first visible site and leaves the cursor on the next visible one, so the following
// Next reports the second; with no visible site the cursor stays at end().
void CREMapIterator::First() {
  SiteIt site = NextVisible(m_pRecord->m_Sites.begin());
  Report(site, true);
  m_cursor = site == m_pRecord->m_Sites.end() ? site : NextVisible(std::next(site));
}

// Reports the site under the cursor, then advances it. Once the cursor is end(), every call ends
// the walk and the cursor stays there.
void CREMapIterator::Next() {
  SiteIt site = m_cursor;
  Report(site, true);
  if (site != m_pRecord->m_Sites.end()) m_cursor = NextVisible(std::next(site));
}

// Scans the whole list forward for the last visible site and leaves the cursor on it, so a
// following Prev reports the visible site before it.
void CREMapIterator::Last() {
  SiteIt site = m_pRecord->m_Sites.end();
  SiteIt last = m_pRecord->m_Sites.end();
  for (SiteIt i = m_pRecord->m_Sites.begin(); i != site; ++i)
    if (!i->m_bHidden) last = i;
  Report(last, false);
  m_cursor = last;
}

// Steps back from the cursor to the nearest visible site before it and rests there. When none is
// left the walk ends and the cursor goes to begin(), so later Prev calls also end.
void CREMapIterator::Prev() {
  SiteIt site = m_pRecord->m_Sites.end();
  for (SiteIt i = m_cursor; i != m_pRecord->m_Sites.begin();) {
    --i;
    if (!i->m_bHidden) {
      site = i;
      break;
    }
  }
  Report(site, false);
  if (site != m_pRecord->m_Sites.end()) m_cursor = site;
  else m_cursor = m_pRecord->m_Sites.begin();
}

// ---------------------------------------------------------------- document

IMPLEMENT_DYNCREATE(CREMapDoc, CGraphicsDoc)

void CREMapDoc::SetRecord(std::unique_ptr<CRestrictionMap> record) { m_pRecord = std::move(record); }

// Null until a record is set; DrawSiteDetail returns at once on a null sequence.
CNucSequenceBase* CREMapDoc::GetSequence() { return m_pRecord ? &m_pRecord->m_Sequence : nullptr; }

// The source is remembered even before the frame has given the document its zoom pane; the detail
// is drawn only once m_pZoomDoc is set.
void CREMapDoc::OnObjectClick(CGraphicSource* source) {
  m_pCurrentSource = source;
  if (source && m_pZoomDoc) source->DrawDetail(m_pZoomDoc, GetSequence());
}

// Labels are measured before the iterator is made, because Report hands each site's m_nLabelWidth
// to the layout. The measured widths are narrowed to int32.
void CREMapDoc::LayoutMap() {
  if (!m_pRecord) return;
  CActivityScope activity(ActivityBitMask(kActRestrictionMap));
  const auto measure = MapMetrics().LabelMeasurer();
  m_pRecord->MeasureLabels([&](const std::u16string& name) { return int32_t(measure(name)); });
  CREMapIterator it(m_pRecord.get());
  if (m_pRecord->m_Sequence.m_bCircular)
    LayoutCircular(it, m_pRecord->m_nOffset);
  else
    LayoutLinear(it, m_pRecord->m_nOffset);
}

// ---------------------------------------------------------------- site detail

int DrawSequenceRun(CGraphicsDoc* z, const CNucSequenceBase& sequence, int x, COLORREF colour, int W, int64_t first,
                    int64_t count) {
  // An empty sequence or a count of zero or less draws nothing and returns x unchanged.
  const int64_t N = sequence.GetLength();
  if (N <= 0 || count <= 0) return x;
  const char* bases = sequence.GetResidues();
  const bool circular = sequence.m_bCircular;
  int64_t done = 0;
  while (done < count) {
    int64_t p = first + done;
    int64_t piece;
    // The position wraps, and a piece stops at the end of the sequence so the next pass continues
    // from base 0. With N=10, first=8 and count=5, this draws 8..9 and then 0..2.
    if (circular) {
      p = Modulo(p, N);
      piece = std::min(count - done, N - p);
    } else {
      // A linear sequence has nothing outside 0..N: those places stay empty.
      if (p < 0 || p >= N) {
        // A negative position skips up to base 0, and one past the end skips all the rest. x still
        // advances, so later text keeps its column. With first=-3, count=5 and N=10, three blanks
        // come before bases 0..1.
        const int64_t skip = p < 0 ? std::min(count - done, -p) : count - done;
        x += int(W * skip);
        done += skip;
        continue;
      }
      piece = std::min(count - done, N - p);
    }
    // Each piece points into the residues at offset p and is handed to the document with
    // AddObject.
    auto* text = new CText(0, POINT{x, 0}, int(W * piece), bases + p, int(piece), colour, kOpaque);
    z->AddObject(text);
    x += int(W * piece);
    done += piece;
  }
  return x;
}

void DrawSiteDetail(CRESite& site, CGraphicsDoc* z, CNucSequenceBase* sequence) {
  if (!z || !sequence || !site.m_pEnzyme) return;
  CMapMetrics& metrics = MapMetrics();
  const int W = metrics.CodeCharWidth(), H = metrics.CodeLineHeight();
  const CREnzyme& enzyme = *site.m_pEnzyme;
  const int64_t N = sequence->GetLength();
  const int64_t S = enzyme.GetSiteLength();
  const int64_t t = site.m_nTopCut, b = site.m_nBottomCut, p = site.m_nStart;

  // The window runs from 4 before the leftmost of the site start and both cuts to 4 after the
  // rightmost of the site end and both cuts. It is then widened toward 30 bases. With p=100, S=6,
  // t=101 and b=105, the window is 96..110 (14 bases), d=8, and it becomes 88..118. An odd
  // shortfall leaves the window one base short of 30.
  int64_t right = std::max({p + S, t, b}) + 4;
  int64_t left = std::min({t, p, b}) - 4;
  if (right - left < 30) {
    const int64_t d = (30 - (right - left)) / 2;
    left -= d;
    right += d;
  }
  if (sequence->m_bCircular) {
    // A circle shows each base once at most: the window keeps the site and
    // the cuts and is cut down to N bases around them.
    if (right - left > N) {
      // With N=20, p=5, S=6, t=6 and b=10, the widened window -7..23 is too wide. It is replaced
      // by -2..18, which is 20 bases centred on 5..11 and drawn modulo N.
      const int64_t lo = std::min({t, p, b}), hi = std::max({p + S, t, b});
      left = lo - std::max<int64_t>(0, (N - (hi - lo)) / 2);
      right = left + std::max(N, hi - lo);
    }
  } else {
    // A linear window is cut to 0..N.
    right = std::min(right, N);
    left = std::max<int64_t>(left, 0);
  }

  // The pane is emptied first, so each click replaces the previous detail instead of adding to it.
  z->RemoveAll();
  const std::u16string& name = enzyme.m_strName;
  auto* nameText = new CText(0, POINT{0, 0}, W * int(name.size()), name.c_str(), int(name.size()), &g_CourierFont,
                             kOpaque, nullptr);
  nameText->m_colour = kBlack;
  z->AddObject(nameText);

  // The number starts two columns after the name. On a circle a window starting before 0 shows the
  // wrapped base number: with N=20 and left=-2, the number is 19.
  int x = W * (int(name.size()) + 2);
  const int64_t firstNumber = (sequence->m_bCircular ? Modulo(left, N) : left) + 1;
  const std::string number = std::to_string(firstNumber);
  z->AddObject(new CText(0, POINT{x, 0}, W * int(number.size()), number.c_str(), int(number.size()), kBlack, kOpaque));
  x += W * (int(number.size()) + 1);

  // The tips lie on the boundary before the cut base: over the bases for the
  // top strand, under them for the bottom strand.
  z->AddTriangle(x + int(W * (t - left)) - W / 2, -H / 3, W, H / 3);
  z->AddTriangle(x + int(W * (b - left)) - W / 2, H + H / 3, W, -(H / 3));

  // The row is drawn in three parts: the bases before the site, the site split into runs of N and
  // specified bases, and the bases after it. A site GANTC gives GA in blue, N in black and TC in
  // blue.
  x = DrawSequenceRun(z, *sequence, x, kBlack, W, left, p - left);
  const char* residues = enzyme.GetSite();
  for (int64_t i = 0; i < S;) {
    // The cast to unsigned char keeps toupper defined for bytes above 127.
    const bool specified = std::toupper(static_cast<unsigned char>(residues[i])) != 'N';
    int64_t j = i;
    while (j < S && (std::toupper(static_cast<unsigned char>(residues[j])) != 'N') == specified) ++j;
    x = DrawSequenceRun(z, *sequence, x, specified ? kBlue : kBlack, W, p + i, j - i);
    i = j;
  }
  // When the site reaches past right, the count is not positive and nothing more is drawn.
  x = DrawSequenceRun(z, *sequence, x, kBlack, W, p + S, right - (p + S));

  // An enzyme with no isoschizomers shows "none".
  const std::u16string iso =
      u"Isoschizomers: " + (enzyme.m_strIsoschizomers.empty() ? std::u16string(u"none") : enzyme.m_strIsoschizomers);
  auto* isoText = new CText(0, POINT{0, H + H / 2}, W * int(iso.size()), iso.c_str(), int(iso.size()), &g_CourierFont,
                            kOpaque, nullptr);
  isoText->m_colour = kBlack;
  z->AddObject(isoText);

  // The page height covers the base row, half a line of gap and the isoschizomer line.
  z->m_nMarginX = z->m_nMarginY = H;
  z->m_nPageHeight = H + H / 2 + H;
  // The page is as wide as the drawn row, so the whole row can be scrolled to.
  z->m_nPageWidth = std::max(x, W * int(iso.size()));
  z->UpdateAllViews(nullptr, 1, nullptr);
  z->UpdateAllViews(nullptr, 0, nullptr);
}

// ---------------------------------------------------------------- Map Options

BEGIN_MESSAGE_MAP(CREMapOptions, CDialog)
  ON_BN_CLICKED(IDC_MAP_REDRAW, OnRedraw)
  ON_BN_CLICKED(IDC_MAP_LIST_CUTTERS, OnListCutters)
  ON_BN_CLICKED(IDC_MAP_LIST_NON_CUTTERS, OnListNonCutters)
  ON_BN_CLICKED(IDC_MAP_FRAGMENT_MAP, OnFragmentMap)
  ON_BN_CLICKED(IDC_MAP_FRAGMENT_LIST, OnFragmentList)
END_MESSAGE_MAP()

CREMapOptions::CREMapOptions() : CDialog(IDD_MAP_OPTIONS) {}

// Each control is named "id" followed by its resource id, the same ids used by the message map and
// GetDlgItemInt. Only Redraw is the default button; the others have autoDefault off, so focusing
// one does not make it take Enter.
bool CREMapOptions::BuildTemplate(QDialog* d) {
  d->setWindowTitle(QStringLiteral("Map Options"));
  auto* layout = new QVBoxLayout(d);
  auto* grid = new QGridLayout;
  auto edit = [&](int id, int row, int column) {
    auto* e = new QLineEdit(d);
    e->setObjectName(QStringLiteral("id%1").arg(id));
    e->setProperty("digitsOnly", true);
    e->setMaximumWidth(60);
    grid->addWidget(e, row, column);
  };
  grid->addWidget(new QLabel(QStringLiteral("Min"), d), 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Max"), d), 0, 2);
  grid->addWidget(new QLabel(QStringLiteral("Site Length:"), d), 1, 0);
  edit(IDC_MAP_MIN_LENGTH, 1, 1);
  edit(IDC_MAP_MAX_LENGTH, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Number of Sites:"), d), 2, 0);
  edit(IDC_MAP_MIN_SITES, 2, 1);
  edit(IDC_MAP_MAX_SITES, 2, 2);
  layout->addLayout(grid);
  auto button = [&](int id, const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text), d);
    b->setObjectName(QStringLiteral("id%1").arg(id));
    b->setAutoDefault(false);
    layout->addWidget(b);
    return b;
  };
  button(IDC_MAP_REDRAW, "Redraw")->setDefault(true);
  button(IDC_MAP_LIST_CUTTERS, "List Cutters");
  button(IDC_MAP_LIST_NON_CUTTERS, "List Non-Cutters");
  button(IDC_MAP_FRAGMENT_MAP, "Fragment Map");
  button(IDC_MAP_FRAGMENT_LIST, "Fragment List");
  return true;
}

// The pointers are stored before the dialog exists, so the handlers find them as soon as it can
// send commands.
BOOL CREMapOptions::Create(CREMapFrame* frame, CRestrictionMap* record, CGraphicsView* mainView) {
  m_pFrame = frame;
  m_pRecord = record;
  m_pMainView = mainView;
  if (!CDialog::Create(IDD_MAP_OPTIONS, frame)) return FALSE;
  QWidget* w = GetWidget();
  if (!w) return FALSE;
  w->adjustSize();
  QRect main(0, 0, 0, 0);
  int menuBottom = 0;
  // The window manager's frame around a top-level window. The dialog has
  // just been shown and may not have its frame yet: the main window's frame
  // stands in for it.
  QMargins frameMargins;
  // With no main window, main stays empty and menuBottom stays 0, so the stored offset is taken
  // from the screen origin.
  if (CMainFrame* mf = CMainFrame::Get())
    if (QMainWindow* mw = mf->GetMainWindow()) {
      main = mw->frameGeometry();
      frameMargins = AfxFrameMargins(mw);
      if (QWidget* bar = mw->menuWidget()) menuBottom = bar->mapToGlobal(QPoint(0, bar->height())).y();
    }
  // A window already framed by the window manager has a frame geometry that differs from its
  // geometry; then its own margins replace the main window's.
  if (w->frameGeometry() != w->geometry()) frameMargins = AfxFrameMargins(w);
  const QSize own = w->size().grownBy(frameMargins);
  QRect screen;
  // With no primary screen the rectangle stays empty, and both clamps give 0 before the menu-bar
  // check.
  if (QScreen* s = QGuiApplication::primaryScreen()) screen = s->virtualGeometry();
  // The frame's top left corner, as the offset is kept.
  const int x = std::max(0, std::min(screen.width() - own.width(), main.left() + g_MapOptionsOffset[0]));
  int y = std::max(0, std::min(screen.height() - own.height(), main.top() + g_MapOptionsOffset[1]));
  // Never over the main window's caption and menu bar, where it would hide
  // the menus (the first opening's offset is 0, 0): the frame, caption
  // included, starts below the menu bar.
  y = std::max(y, menuBottom);
  // setGeometry places the client area, so the frame margins are added to put the frame's corner
  // at x, y.
  w->setGeometry(QRect(QPoint(x + frameMargins.left(), y + frameMargins.top()), w->size()));
  BringForward();
  return TRUE;
}

// Does nothing when the dialog has not been created or is hidden.
void CREMapOptions::BringForward() {
  QWidget* w = GetWidget();
  if (!w || !w->isVisible()) return;
  w->raise();
  w->activateWindow();
  SetFocus();
}

// Stores the frame corner relative to the main window's frame, as Create reads it back. When the
// dialog is already closed nothing is stored, so a second call, such as the frame's OnClose after
// Esc, changes nothing.
void CREMapOptions::CloseAndRemember() {
  QWidget* w = GetWidget();
  if (!w) return;
  QRect main(0, 0, 0, 0);
  if (CMainFrame* mf = CMainFrame::Get())
    if (QMainWindow* mw = mf->GetMainWindow()) main = mw->frameGeometry();
  const QRect own = w->frameGeometry();
  g_MapOptionsOffset[0] = own.left() - main.left();
  g_MapOptionsOffset[1] = own.top() - main.top();
  DestroyWindow();
}

void CREMapOptions::OnClose() { CloseAndRemember(); }
// Esc closes the dialog as its close box does; Enter redraws.
void CREMapOptions::OnCancel() { CloseAndRemember(); }
void CREMapOptions::OnOK() { OnRedraw(); }

// The four fields are read as unsigned integers.
void CREMapOptions::ApplyLimits() {
  if (!m_pRecord) return;
  m_pRecord->ApplyLimits(GetDlgItemInt(IDC_MAP_MIN_LENGTH, nullptr, FALSE),
                         GetDlgItemInt(IDC_MAP_MAX_LENGTH, nullptr, FALSE),
                         GetDlgItemInt(IDC_MAP_MIN_SITES, nullptr, FALSE),
                         GetDlgItemInt(IDC_MAP_MAX_SITES, nullptr, FALSE));
}

// The limits are applied even when no map document is reachable; otherwise the map is laid out
// again under a wait cursor and the views repainted.
void CREMapOptions::OnRedraw() {
  ApplyLimits();
  if (!m_pFrame || !m_pFrame->m_pMapDoc) return;
  CWaitCursor wait;
  m_pFrame->m_pMapDoc->LayoutMap();
  m_pFrame->m_pMapDoc->UpdateAllViews(nullptr, 0, nullptr);
}

namespace {
// Opens a new text document from the text template. doc is null when no template exists or the new
// document is not a CEditDoc, and then the view is null too.
CEditView* NewReportView(const std::u16string& title, CEditDoc*& doc) {
  doc = g_pTextTemplate ? dynamic_cast<CEditDoc*>(g_pTextTemplate->OpenDocumentFile(nullptr)) : nullptr;
  if (doc) doc->SetTitle(title);
  return doc ? doc->GetEditView() : nullptr;
}
}  // namespace

// Only the cutters list applies the typed limits first; the other reports use the record as it
// stands.
void CREMapOptions::OnListCutters() {
  if (!m_pRecord) return;
  ApplyLimits();
  CEditDoc* doc = nullptr;
  if (CEditView* view = NewReportView(m_pRecord->m_strTitle + u" - Restriction Enzyme Cutters List", doc))
    m_pRecord->WriteCuttersReport(view, m_pRecord->m_strTitle);
}

void CREMapOptions::OnListNonCutters() {
  if (!m_pRecord) return;
  CEditDoc* doc = nullptr;
  if (CEditView* view = NewReportView(m_pRecord->m_strTitle + u" - Restriction Enzyme Non-Cutters List", doc))
    m_pRecord->WriteNonCuttersReport(view, m_pRecord->m_strTitle);
}

void CREMapOptions::OnFragmentMap() {
  if (!m_pRecord || !g_pGraphicsTemplate) return;
  auto* doc = dynamic_cast<CGraphicsDoc*>(g_pGraphicsTemplate->OpenDocumentFile(nullptr));
  if (!doc) return;
  // The map is drawn before the title is set.
  m_pRecord->DrawFragmentMap(doc, m_pRecord->m_strTitle);
  doc->SetTitle(m_pRecord->m_strTitle + u" - Restriction Fragment Map");
}

void CREMapOptions::OnFragmentList() {
  if (!m_pRecord) return;
  CEditDoc* doc = nullptr;
  if (CEditView* view = NewReportView(m_pRecord->m_strTitle + u" - Restriction Fragment List", doc))
    m_pRecord->WriteFragmentList(view, m_pRecord->m_strTitle);
}

// ---------------------------------------------------------------- frame

IMPLEMENT_DYNCREATE(CREMapFrame, CGraphicsFrame)

BEGIN_MESSAGE_MAP(CREMapFrame, CGraphicsFrame)
  ON_COMMAND(ID_VIEW_MAP_OPTIONS, OnViewMapOptions)
  ON_UPDATE_COMMAND_UI(ID_VIEW_MAP_OPTIONS, OnUpdateViewMapOptions)
END_MESSAGE_MAP()

namespace {
// View/Map Options, shown while a map window is active.
WindowMenuSections g_mapMenus;

// Builds the View menu entry once, and only when the main frame exists.
void AddMapOptionsCommand() {
  if (CMainFrame* main = CMainFrame::Get(); main && !g_mapMenus.Built())
    g_mapMenus.Add(main, "&View", {{ID_VIEW_MAP_OPTIONS, "Map &Options", ""}});
}

void ShowMapMenus(bool show) { g_mapMenus.Show(show); }
}  // namespace

// The zoom document is a member of the frame, so closing its view must not delete it.
CREMapFrame::CREMapFrame() { m_zoomDoc.m_bAutoDelete = FALSE; }

// Clears the map document's pointer to this frame's zoom document only if it still points here, so
// later clicks do not reach a destroyed object.
CREMapFrame::~CREMapFrame() {
  if (m_pMapDoc && m_pMapDoc->m_pZoomDoc == &m_zoomDoc) m_pMapDoc->m_pZoomDoc = nullptr;
}

// Integer arithmetic: with H=16 and g_nLogPixelsX=96, 72*96/508 gives 13 pixels.
int CREMapFrame::ZoomPaneHeight() {
  const int H = MapMetrics().CodeLineHeight();
  return (H * 9 / 2) * g_nLogPixelsX / 508;
}

// Order matters. The main view and map document come first, then the options dialog (which needs
// the record), then the zoom view. The zoom document is linked next, and the first layout comes
// last. Without a view class, nothing is created and TRUE is returned.
BOOL CREMapFrame::OnCreateClient(CCreateContext* context) {
  if (!context || !context->m_pNewViewClass) return TRUE;
  if (CMainFrame* main = CMainFrame::Get())
    if (const QSize size = main->DefaultChildSize(); size.isValid())
      if (QWidget* w = GetWidget()) w->resize(size);
  CView* view = CreateView(context);
  m_pMainView = dynamic_cast<CGraphicsViewZoom*>(view);
  if (!m_pMainView) return FALSE;
  if (!m_pActiveView) m_pActiveView = m_pMainView;
  m_pMapDoc = dynamic_cast<CREMapDoc*>(context->m_pCurrentDoc);
  if (!m_pMapDoc) return FALSE;
  if (!m_options.Create(this, m_pMapDoc->GetRecord(), m_pMainView)) return FALSE;
  CWaitCursor::Restore();  // the map is laid out below: a long wait over the new dialog too

  CCreateContext zoomContext;
  zoomContext.m_pCurrentDoc = &m_zoomDoc;
  zoomContext.m_pNewViewClass = RUNTIME_CLASS(CGraphicsViewZoom);
  m_pZoomView = dynamic_cast<CGraphicsViewZoom*>(CreateView(&zoomContext));
  if (!m_pZoomView) return FALSE;
  // At least one pixel high, even when the metrics give 0.
  if (QWidget* w = m_pZoomView->GetWidget()) w->setFixedHeight(std::max(1, ZoomPaneHeight()));
  m_pMapDoc->m_pZoomDoc = &m_zoomDoc;

  // Every site is shown before the first layout, whatever the record held hidden.
  if (CRestrictionMap* record = m_pMapDoc->GetRecord()) record->ShowAllSites();
  m_pMapDoc->LayoutMap();
  m_pMapDoc->UpdateAllViews(nullptr, 0, nullptr);
  m_pMainView->ShowWindow(SW_SHOWNORMAL);
  AddMapOptionsCommand();
  return TRUE;
}

// The dialog's place is stored before the frame closes.
void CREMapFrame::OnClose() {
  m_options.CloseAndRemember();
  CGraphicsFrame::OnClose();
}

void CREMapFrame::OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated) {
  CGraphicsFrame::OnMDIActivate(activate, activated, deactivated);
  // Shown while any map window is the active one (the first window may be
  // activated before its views, and so the command, exist).
  AddMapOptionsCommand();
  // A deactivation that activates a window other than a map frame hides the menus.
  ShowMapMenus((activate != FALSE && activated == this) || dynamic_cast<CREMapFrame*>(activated) != nullptr);
}

void CREMapFrame::PostNcDestroy() {
  EndWindowMenuOnClose(
      this, [](CMDIChildWnd* w) { return dynamic_cast<CREMapFrame*>(w) != nullptr; }, ShowMapMenus);
  CGraphicsFrame::PostNcDestroy();
}

// A second command while the dialog is open brings it forward instead of creating another one.
void CREMapFrame::OnViewMapOptions() {
  if (m_options.IsOpen()) {
    m_options.BringForward();
    return;
  }
  if (m_pMapDoc) m_options.Create(this, m_pMapDoc->GetRecord(), m_pMainView);
}

void CREMapFrame::OnUpdateViewMapOptions(CCmdUI* ui) { ui->Enable(TRUE); }

// ---------------------------------------------------------------- opening

CREMapDoc* OpenRestrictionMapWindow(std::unique_ptr<CRestrictionMap> record, const std::u16string& name) {
  if (!g_pREMapTemplate || !record) return nullptr;
  CActivityScope activity(ActivityBitMask(kActRestrictionMap));
  auto* doc = dynamic_cast<CREMapDoc*>(g_pREMapTemplate->CreateNewDocument());
  if (!doc) return nullptr;
  doc->SetRecord(std::move(record));
  const BOOL autoDelete = doc->m_bAutoDelete;
  doc->m_bAutoDelete = FALSE;  // a failing frame must not take the document with it
  CFrameWnd* frame = g_pREMapTemplate->CreateNewFrame(doc, nullptr);
  doc->m_bAutoDelete = autoDelete;
  // The document is deleted here, and the record it took goes with it.
  if (!frame) {
    delete doc;
    return nullptr;
  }
  doc->SetTitle(name + u" Restriction Map");
  // The title is set before the initial update, so the new frame shows it.
  g_pREMapTemplate->InitialUpdateFrame(frame, doc, TRUE);
  return doc;
}

// Pairs the map document with its frame and the zoomable graphics view, then registers the
// template with the application.
void RegisterRestrictionMapTemplate() {
  g_pREMapTemplate = new CMultiDocTemplate(IDR_RE_MAP, RUNTIME_CLASS(CREMapDoc), RUNTIME_CLASS(CREMapFrame),
                                           RUNTIME_CLASS(CGraphicsViewZoom));
  AfxGetApp()->AddDocTemplate(g_pREMapTemplate);
}
