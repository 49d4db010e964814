/*
 * Builds the ORF map document. ShowOrfMap runs the options dialog and creates the document.
 * RunOrfSearch takes the font measures on the user-interface thread and hands a job record to the
 * progress dialog, whose thread calls COrfDoc::SearchOrfs. SearchOrfs copies the sequence without
 * gaps and searches the mapped range. It then adds the scale, one labelled line per reading frame,
 * the bases, a box per hit and the G+C frame plot. Each box's click data points into m_orfs, and
 * clicks and the context menu read it back to translate or extract that ORF.
 */
#include "maps/OrfMap.h"

#include <QDialog>
#include <QMenu>
#include <algorithm>
#include <iterator>
#include <new>
#include <string_view>

#include "appcore/AppSettings.h"
#include "maps/GraphicsView.h"
#include "platform/App.h"
#include "platform/Menu.h"
#include "platform/core/Text.h"
#include "resources/ResourceIds.h"
#include "seqdata/GeneticCode.h"
#include "seqwin/SeqDialogs.h"
#include "seqwin/SeqDoc.h"
#include "seqwin/SeqNewDocs.h"
#include "shell/FontCache.h"
#include "shell/OpenPath.h"
#include "shell/ProgressDlg.h"
#include "ui_OrfMapDlg.h"

namespace {

// Registers the dialog's Qt form under its resource id while statics are initialized; the bool
// only gives the lambda a place to run once.
const bool s_registered = [] {
  AfxRegisterDialogTemplate(IDD_ORF_MAP, [](QDialog* d) {
    Ui::OrfMapDlg ui;
    ui.setupUi(d);
  });
  return true;
}();

// Vertical distance between frame rows; boxes are 60 high, so 60 units separate neighbouring rows.
constexpr int kRowPitch = 120;
constexpr int kNoBackground = 0;
constexpr COLORREF kBlack = 0x000000;

std::u16string GeneticCodeName(int code) {
  // A code outside the table gives an empty name instead of an index past the end of m_Names.
  if (code < 0 || code >= g_GeneticCodes.m_nCount) return {};
  return g_GeneticCodes.m_Names[code];
}

// The pointers refer to RunOrfSearch's arguments; they stay valid because the modal progress
// dialog does not return until the job is done.
struct OrfJobRecord : ProgressJob {
  COrfDoc* doc = nullptr;
  const CNucSequenceBase* sequence = nullptr;
  const std::u16string* name = nullptr;
  COrfOptions options;
  COrfMapMetrics metrics;
};

}  // namespace

// ---------------------------------------------------------------- range, metrics

CGraphicRange::CGraphicRange(int64_t start, int64_t end) : m_nStart(start), m_nEnd(end) {
  m_pszHint = u"Left-click to translate";
}

COrfMapMetrics TakeOrfMapMetrics() {
  // The scale's label room is measured by a CLinearNumbers set up with the same family and height
  // (Courier, 70) as the map's scale, so the rows start where the scale ends.
  COrfMapMetrics m;
  FontSizeEntry& courier = g_CourierFont.GetSize(70);
  m.avgw = courier.m_nAveWidth;
  m.lh = courier.m_nLineHeight;
  CLinearNumbers scale;
  scale.m_pFamily = &g_CourierFont;
  scale.m_nHeight = 70;
  m.scaleExtent = scale.GetLabelExtent();
  FontSizeEntry& arial = g_ArialFont.GetSize(70);
  m.captionW = arial.m_nAveWidth;
  m.captionH = arial.m_nLineHeight;
  return m;
}

// ---------------------------------------------------------------- dialog

BEGIN_MESSAGE_MAP(OrfMapDlg, CDialog)
  ON_BN_CLICKED(IDC_ORF_ALL, OnAll)
  ON_BN_CLICKED(IDC_ORF_BASES, OnBases)
  ON_EN_SETFOCUS(IDC_ORF_FROM, OnRangeFocus)
  ON_EN_SETFOCUS(IDC_ORF_TO, OnRangeFocus)
  ON_BN_CLICKED(IDC_ORF_FORWARD, OnForward)
  ON_BN_CLICKED(IDC_ORF_REVERSE, OnReverse)
  ON_BN_CLICKED(IDC_ORF_CHANGE_CODE, OnChangeCode)
END_MESSAGE_MAP()

OrfMapDlg::OrfMapDlg(int64_t length, int64_t origin) : CDialog(IDD_ORF_MAP), m_nLength(length), m_nOrigin(origin) {}

BOOL OrfMapDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Both strand boxes start checked whatever m_bForward and m_bReverse hold; the range and lengths
  // are signed, as TRUE tells SetDlgItemInt.
  SetDlgItemInt64(IDC_ORF_FROM, m_nFrom);
  SetDlgItemInt64(IDC_ORF_TO, m_nTo);
  CheckRadioButton(IDC_ORF_ALL, IDC_ORF_BASES, m_bWholeSequence ? IDC_ORF_ALL : IDC_ORF_BASES);
  SetDlgItemInt(IDC_ORF_MIN_LENGTH, UINT(m_nMinLength), TRUE);
  SetDlgItemInt(IDC_ORF_WINDOW, UINT(m_nWindow), TRUE);
  CheckDlgButton(IDC_ORF_FORWARD, 1);
  CheckDlgButton(IDC_ORF_REVERSE, 1);
  SetDlgItemText(IDC_ORF_CODE_NAME, GeneticCodeName(m_nGeneticCode));
  return TRUE;
}

void OrfMapDlg::OnAll() { CheckRadioButton(IDC_ORF_ALL, IDC_ORF_BASES, IDC_ORF_ALL); }
void OrfMapDlg::OnBases() { CheckRadioButton(IDC_ORF_ALL, IDC_ORF_BASES, IDC_ORF_BASES); }
// Typing in either range field selects the range option, so a range entered is also used.
void OrfMapDlg::OnRangeFocus() { OnBases(); }

// One strand at least stays checked.
void OrfMapDlg::OnForward() {
  // Clearing one strand re-checks the other box, so it is never refused.
  if (!IsDlgButtonChecked(IDC_ORF_FORWARD)) CheckDlgButton(IDC_ORF_REVERSE, 1);
}
void OrfMapDlg::OnReverse() {
  if (!IsDlgButtonChecked(IDC_ORF_REVERSE)) CheckDlgButton(IDC_ORF_FORWARD, 1);
}

void OrfMapDlg::OnChangeCode() {
  // The code and its shown name change only when the code dialog ends with OK.
  CGeneticCodeDlg dlg(m_nGeneticCode);
  if (dlg.DoModal() != IDOK) return;
  m_nGeneticCode = dlg.m_nCode;
  SetDlgItemText(IDC_ORF_CODE_NAME, GeneticCodeName(m_nGeneticCode));
}

COrfOptions OrfMapDlg::GetOptions() const {
  COrfOptions o;
  o.m_bWholeSequence = m_bWholeSequence;
  o.m_bForward = m_bForward;
  o.m_bReverse = m_bReverse;
  o.m_nMinLength = m_nMinLength;
  o.m_nWindow = m_nWindow;
  o.m_nGeneticCode = m_nGeneticCode;
  o.m_nFrom = m_nFrom;
  o.m_nTo = m_nTo;
  o.m_nOrigin = m_nOrigin;
  return o;
}

void OrfMapDlg::OnOK() {
  // The numbers are taken as typed: a negative minimum records every ORF,
  // a window too large for the sequence leaves the plot out.
  m_bWholeSequence = IsDlgButtonChecked(IDC_ORF_ALL) != 0;
  m_bForward = IsDlgButtonChecked(IDC_ORF_FORWARD) != 0;
  m_bReverse = IsDlgButtonChecked(IDC_ORF_REVERSE) != 0;
  m_nMinLength = int32_t(GetDlgItemInt(IDC_ORF_MIN_LENGTH, nullptr, TRUE));
  m_nWindow = int32_t(GetDlgItemInt(IDC_ORF_WINDOW, nullptr, TRUE));
  m_nFrom = int32_t(GetDlgItemInt(IDC_ORF_FROM, nullptr, TRUE));
  m_nTo = int32_t(GetDlgItemInt(IDC_ORF_TO, nullptr, TRUE));
  // A range without bases would give a scale running backwards and an empty
  // map: it is refused here.
  int64_t start, end;
  // GetOrfRange turns the options into the range the search will use; returning before EndDialog
  // keeps the dialog open so the range can be corrected.
  GetOrfRange(GetOptions(), m_nLength, start, end);
  if (end <= start) {
    AfxMessageBox(u"The range to search holds no bases.", MB_ICONEXCLAMATION);
    return;
  }
  EndDialog(IDOK);
}

// ---------------------------------------------------------------- document

IMPLEMENT_DYNCREATE(COrfDoc, CGraphicsDoc)

BEGIN_MESSAGE_MAP(COrfDoc, CGraphicsDoc)
  ON_COMMAND(ID_ORF_EXTRACT_SEQUENCE, OnExtractSequence)
  ON_COMMAND(ID_ORF_TRANSLATE, OnTranslate)
END_MESSAGE_MAP()

COrfDoc::COrfDoc() = default;

// The objects point at the ORF records: they go first.
COrfDoc::~COrfDoc() { RemoveAll(); }

bool COrfDoc::SearchOrfs(const CNucSequenceBase& seq, const std::u16string& name, const COrfOptions& options,
                         const COrfMapMetrics& metrics, const COrfProgress& progress) {
  m_sequence = seq;
  m_strName = name;
  int64_t range[2];
  // The range goes into RemoveGaps with the copy, and start and end are read from it afterwards,
  // so they are positions in the ungapped copy.
  GetOrfRange(options, seq.GetLength(), range[0], range[1]);
  m_sequence.RemoveGaps(range);
  m_nGeneticCode = options.m_nGeneticCode;
  const int64_t start = range[0], end = range[1], rangeLen = end - start;
  // An empty range is not a cancel: the document stays empty and true is returned.
  if (rangeLen <= 0) return true;

  // The search runs on the ungapped copy over the mapped range.
  COrfOptions o = options;
  // For a part of the sequence the options are rewritten as 1-based from/to over the ungapped copy
  // with origin 0, so the search covers exactly the mapped range; whole-sequence options pass
  // through unchanged.
  if (!o.m_bWholeSequence) {
    o.m_nFrom = start + 1;
    o.m_nTo = end;
    o.m_nOrigin = 0;
  }
  const int avgw = metrics.avgw, lh = metrics.lh, f = metrics.scaleExtent;
  // Top of the first frame row: the scale's label room plus a line and a quarter, e.g. lh 80 and f
  // 100 give 200.
  const int h0 = lh + lh / 4 + f;
  // Rows 0-2 are the forward frames and 3-5 the reverse ones. Both strands give rows 0..5 and
  // plotTop = h0 + 7 * 120, a spare pitch under the last row; one strand gives three rows.
  const int i0 = o.m_bForward ? 0 : 3, i1 = o.m_bReverse ? 6 : 3;
  const int plotTop = h0 + (i1 - i0 + 1) * kRowPitch;
  COrfResult result;
  // On cancel nothing has been added yet, so the document holds no objects.
  if (!::SearchOrfs(m_sequence, o, plotTop, result, progress)) return false;
  const int W = int(result.m_nMapWidth);

  auto* scale = new CLinearNumbers;
  scale->m_nLayer = 2;
  scale->m_origin = POINT{0, 0};
  scale->m_nHeight = 70;
  scale->m_pFamily = &g_CourierFont;
  // The scale counts in the user's numbering from the caller's origin, not the rewritten one:
  // start 99, end 200 and origin 0 label 100..200.
  scale->m_first = start - options.m_nOrigin + 1;
  scale->m_last = end - options.m_nOrigin;
  scale->m_colour = kBlack;
  scale->m_nLength = W;
  scale->m_nTickOffset = 23;
  scale->m_flags = 0;
  AddObject(scale);

  for (int i = i0; i < i1; ++i) {
    // Each frame's line runs 30 below its row top, half the 60-high box band.
    const int y = h0 + 30 + (i - i0) * kRowPitch;
    const POINT line[2] = {{0, y}, {W, y}};
    AddObject(new CLines(0, line, 2, kBlack, 4));
    // Labels read +1..+3 for rows 0-2 and -1..-3 for rows 3-5, placed two average characters left
    // of the map and centred on the line.
    const char16_t label[3] = {i < 3 ? u'+' : u'-', char16_t(u'1' + i % 3), 0};
    AddObject(new CText(2, POINT{-2 * avgw, y - lh / 2}, W, label, 2, &g_CourierFont, kNoBackground, nullptr));
  }

  // The residues go straight into the text: on a long sequence a copy on
  // the way would be the map's largest allocation.
  const std::string_view residues = m_sequence.GetResidueView().substr(size_t(start), size_t(rangeLen));
  // The bases sit at y = f, just under the scale's label room.
  auto* text = new CSpacedText(2, POINT{0, f}, W, u"", 0, &g_CourierFont, kNoBackground, nullptr);
  text->m_text.assign(residues.begin(), residues.end());
  AddObject(text);

  for (const COrfHit& hit : result.m_hits) {
    // std::list never moves its elements, so &front() stays valid as the box's click data while
    // later hits are added.
    m_orfs.emplace_front(hit.m_nStart, hit.m_nEnd);
    auto* box = new CRectangle;
    box->m_nLayer = 1;
    box->m_penColor = hit.m_nColour;
    box->m_brushColor = 0xFFFFFF;
    box->m_nPenWidth = 2;
    // A box spans from its row's top to 60 below it, with a white fill and the hit's colour as
    // outline.
    const LONG top = h0 + hit.m_nRow * kRowPitch, bottom = top + 60;
    const LONG x1 = LONG(hit.m_nX1), x2 = LONG(hit.m_nX2);
    box->m_corners[0] = POINT{x1, top};
    box->m_corners[1] = POINT{x2, top};
    box->m_corners[2] = POINT{x2, bottom};
    box->m_corners[3] = POINT{x1, bottom};
    box->m_pClickData = &m_orfs.front();
    AddObject(box);
  }

  // The plot's bottom, or plotTop when there is no plot, becomes the page height.
  const int bottom = AddGCFramePlot(result, plotTop, metrics);
  m_nPageWidth = W;
  m_nPageHeight = bottom;
  m_nMarginX = m_nMarginY = 270;
  return true;
}

int COrfDoc::AddGCFramePlot(COrfResult& result, int d, const COrfMapMetrics& metrics) {
  // A window of 0 means the search made no plot, and the bottom stays at d.
  if (result.m_nWindow == 0) return d;
  const int W = int(result.m_nMapWidth);
  // The plot is 400 high, with 100 % at d and 0 % on the horizontal axis at d + 400.
  const POINT axes[3] = {{0, d}, {0, d + 400}, {W, d + 400}};
  AddObject(new CLines(2, axes, 3, kBlack, 2));
  // 100 %, 50 %, 25 % and 75 %.
  for (int y : {d, d + 200, d + 300, d + 100}) {
    const POINT line[2] = {{0, y}, {W, y}};
    AddObject(new CLines(0, line, 2, 0xBFBFBF, 2));
  }
  for (int k = 0; k < 3; ++k) {
    if (result.m_plot[k].empty()) continue;
    auto* line = new CLines(1, nullptr, 0, g_OrfFrameColours[k], 2);
    // The points are moved out of result, which is why it is taken by non-const reference; a frame
    // without points draws no line.
    line->m_points = std::move(result.m_plot[k]);
    AddObject(line);
  }
  static const char16_t kCaption[] = u"G+C Frame Plot";
  // The terminator is not counted: 14 characters, and the caption's width is estimated as 14
  // average Arial widths.
  const int n = int(std::size(kCaption)) - 1;
  auto* caption = new CText(1, POINT{0, d + 425}, metrics.captionW * n, kCaption, n, &g_ArialFont, kNoBackground,
                            nullptr);
  caption->m_extent.y = d + 425 + metrics.captionH;
  AddObject(caption);
  // Caption top d + 425 plus 70 of room.
  return d + 495;
}

std::pair<int64_t, int64_t> COrfDoc::ExtractionRange(const CGraphicRange& orf) const {
  const int64_t len = m_sequence.GetLength(), a = orf.m_nStart, b = orf.m_nEnd;
  int64_t first, second;
  if (a < b) {
    // Forward: up to 18 bases (six codons) upstream, rounded down to whole codons, plus the 3-base
    // stop. a = 10 gives 10 - 9 = 1; a = 100 gives 82.
    first = a - 3 * (std::min<int64_t>(a, 18) / 3);
    second = b + 3;
  } else {
    // Reverse: upstream lies to the right, so the codons are added to a and the stop is taken
    // below b. For a = 500 and len 505, 5 bases remain, giving one codon and first 503.
    first = a + 3 * (std::min<int64_t>(len - a, 18) / 3);
    second = b - 3;
  }
  // An ORF open to the sequence's end has no stop codon to take along.
  return {std::clamp<int64_t>(first, 0, len), std::clamp<int64_t>(second, 0, len)};
}

void COrfDoc::OnObjectClick(CGraphicSource* source) {
  // Translates between the ORF's positions in the ungapped copy with the genetic code the map was
  // searched with.
  if (auto* orf = dynamic_cast<CGraphicRange*>(source))
    OpenTranslationInNewDocument(m_sequence, m_nGeneticCode, orf->m_nStart, orf->m_nEnd, m_strName.c_str());
}

void COrfDoc::OnObjectRightClick(CGraphicSource* source, CWnd* view, CPoint point) {
  auto* orf = dynamic_cast<CGraphicRange*>(source);
  if (!orf || !view) return;
  // Kept for Extract Sequence and Translate, which arrive as commands after the menu closes; it
  // points into m_orfs, which lives as long as the document.
  m_pSelected = orf;
  CMenu menu;
  if (!menu.CreatePopupMenu()) return;
  menu.AppendMenu(MF_STRING, ID_ORF_EXTRACT_SEQUENCE, u"Extract Sequence");
  menu.AppendMenu(MF_STRING, ID_ORF_TRANSLATE, u"Translate");
  // The view hands the point in client coordinates; TrackPopupMenu wants screen coordinates.
  view->ClientToScreen(&point);
  menu.TrackPopupMenu(TPM_RIGHTBUTTON, point.x, point.y, view);
}

void COrfDoc::OnTranslate() {
  if (m_pSelected) OnObjectClick(m_pSelected);
}

void COrfDoc::OnExtractSequence() {
  if (!m_pSelected) return;
  const auto [first, second] = ExtractionRange(*m_pSelected);
  if (CNucSeqDoc* doc = OpenSelectionInNewDocument(m_sequence, first, second)) {
    // The title is 1-based: first 81 and second 300 give "ORF 82 - 300".
    const std::u16string name = FormatText(u"ORF %Id - %Id", {first + 1, second});
    doc->m_Info.m_strName = name;
    doc->SetTitle(name);
  }
}

// ---------------------------------------------------------------- running it

// What the search throws (memory running out) is shown by the progress
// dialog, and the run then counts as stopped: nothing of it is shown.
UINT OrfSearchThreadProc(void* job) {
  auto* record = static_cast<OrfJobRecord*>(job);
  // The return value is not needed: RunOrfSearch reads the cancel flag that the progress dialog
  // sets.
  record->doc->SearchOrfs(*record->sequence, *record->name, record->options, record->metrics,
                          COrfProgress{&g_nProgressPercent, &g_bProgressCancel});
  return 0;
}

bool RunOrfSearch(COrfDoc* doc, const CNucSequenceBase& seq, const std::u16string& name, const COrfOptions& options) {
  OrfJobRecord record;
  record.procedure = OrfSearchThreadProc;
  record.doc = doc;
  record.sequence = &seq;
  record.name = &name;
  record.options = options;
  record.metrics = TakeOrfMapMetrics();
  // The progress globals are shared with every job, so they are reset before the dialog starts
  // this one.
  g_nProgressPercent = 0;
  g_bProgressCancel = false;
  CProgressDlg dlg;
  dlg.m_pJob = &record;
  dlg.m_strCaption = u"ORF Map";
  dlg.m_strText = u"Searching for ORFs...";
  dlg.DoModal();
  doc->UpdateAllViews(nullptr, 1);
  // True unless the run was cancelled or stopped by an exception, which the progress dialog
  // reports by setting the flag.
  return !g_bProgressCancel.load();
}

int ShowOrfMap(const CNucSequenceBase& seq, int64_t from, int64_t to, const std::u16string& name, int geneticCode,
               int64_t origin) {
  OrfMapDlg dlg(seq.GetLength(), origin);
  // The half-open [from, to) becomes the dialog's 1-based numbering from origin: from 0, to 300,
  // origin 0 give 1 and 300.
  dlg.m_nFrom = from - origin + 1;
  dlg.m_nTo = to - origin;
  dlg.m_nMinLength = g_MinOrfLength;
  dlg.m_nWindow = g_GCPlotWindow;
  dlg.m_nGeneticCode = geneticCode;
  if (dlg.DoModal() != IDOK) return geneticCode;
  // OK makes the minimum length and the window the defaults for the next map.
  g_MinOrfLength = dlg.m_nMinLength;
  g_GCPlotWindow = dlg.m_nWindow;

  auto* doc = new COrfDoc;
  CDocTemplate* tmpl = g_pGraphicsScaleTemplate;
  // The document joins the template before the search; on cancel, or with no template, it is
  // closed again, so no empty map is left behind.
  if (tmpl) tmpl->AddDocument(doc);
  if (!RunOrfSearch(doc, seq, name, dlg.GetOptions()) || !tmpl) {
    doc->OnCloseDocument();
    return dlg.m_nGeneticCode;
  }
  if (CreateFrameForNewDocument(tmpl, doc, FALSE)) doc->SetTitle(name + u" ORF Map");
  return dlg.m_nGeneticCode;
}
