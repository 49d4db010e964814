// Contig printing: the page layout, and the two small dialogs of the contig
// window (statistics, alignment export). The view's printing steps are in
// ContigPrintView.cpp.
#include "assembly/ContigPrint.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "assembly/DialogButtons.h"
#include "assembly/model/ProjectModel.h"
#include "resources/ResourceIds.h"
#include "shell/UiWindows.h"

// Lays out a printout of the selected alignment columns: margins of a fifth of an inch, a font
// size C, row and trace band heights, a column pitch, how many side-by-side strips the width
// needs, and the list of pages, each one vertical slice of rows and bands printed once per strip.
void LayoutContigPrint(const ContigPrintInput& in, ContigPrintLayout& out) {
  out.leftMargin = in.logPixelsX / 5;
  out.topMargin = in.logPixelsY / 5;
  out.printableWidth = std::max(1, in.horzRes - 2 * out.leftMargin);
  out.printableHeight = std::max(1, in.vertRes - 2 * out.topMargin);
  const int64_t columns = std::max<int64_t>(in.selEnd - in.selStart, 1);
  const int64_t P = std::max(in.windowPitch, 1);
  const int64_t PW = out.printableWidth;

  // A tenth of an inch, or smaller when the whole selection must fit.
  int64_t C = std::max(in.logPixelsY / 10, 1);
  if (in.fitOnePage) {
    const int64_t need = (columns + 1) * P + in.namesWidth;
    // Names width and pitch are measured at size 12, so C is the size at which the needed width
    // just fits; e.g. PW 4000, 99 columns, pitch 10, names 200 gives need 1200 and C = min(tenth,
    // 40).
    C = std::min<int64_t>(C, PW * 12 / std::max<int64_t>(need, 1));
  }
  C = std::max<int64_t>(C, 1);
  out.fontSize = int(C);
  // The given names width is for size 12 and is scaled to the chosen size.
  out.namesWidth = int(int64_t(in.namesWidth) * C / 12);

  int cw = 1, ch = 1;
  // Without the metrics callback the character cell stays one pixel by one.
  if (in.courierMetrics) in.courierMetrics(out.fontSize, &cw, &ch);
  out.rowHeight = std::max(ch, 1);
  const int H = out.rowHeight;
  out.consensusHeight = H * in.consensusRows;

  out.bandHeight = 0;
  if (in.readsWithTraces > 0) {
    const int64_t tenth = std::max(in.logPixelsY / 10, 1);
    // At the full size C equals a tenth of an inch, so a band is capped at two inches; a smaller
    // fitted font shrinks the cap in proportion.
    const int64_t cap = 2 * int64_t(in.logPixelsY) * C / tenth;
    // This can go negative when the rows alone overflow a page; the floor on the next line then
    // lifts the band.
    const int64_t rest = int64_t(out.printableHeight) - int64_t(H) * (in.consensusRows + in.reads);
    int64_t band = std::min<int64_t>(rest / in.readsWithTraces, cap);
    // Bands that would not show their trace get a readable height and go on
    // to further pages instead.
    band = std::max<int64_t>(band, std::min<int64_t>(cap, 6 * int64_t(H)));
    out.bandHeight = int(std::max<int64_t>(band, 0));
  }

  // Window pitch is rescaled by printed over on-screen character width; e.g. pitch 10, printed
  // width 30, screen width 8 gives 37.
  int64_t pitch = P * std::max(cw, 1) / std::max(in.windowCharWidth, 1);
  // Fitted, the columns share what the names leave of one page's width.
  if (in.fitOnePage) pitch = std::min<int64_t>(pitch, (PW - out.namesWidth) / columns);
  out.columnPitch = int(std::max<int64_t>(pitch, 1));
  // A selection too wide even at one pixel a column still prints whole.
  const int64_t width = int64_t(out.columnPitch) * columns + out.namesWidth;
  // Rounds up: a width of 9000 on a 4000-pixel page needs 3 strips.
  out.strips = int(std::max<int64_t>((width + PW - 1) / PW, 1));

  // Rows, then bands, top down; what does not fit continues on the next
  // sheet below the consensus pane again.
  std::vector<ContigPrintPage> slices;
  int row = 0, band = 0;
  do {
    ContigPrintPage p;
    int64_t avail = int64_t(out.printableHeight) - out.consensusHeight;
    p.firstRow = row;
    // As many rows as fit below the consensus pane, but never more than remain.
    p.rows = int(std::clamp<int64_t>(avail / H, 0, in.reads - row));
    avail -= int64_t(p.rows) * H;
    row += p.rows;
    p.firstBand = band;
    // Bands go only on the page where the last rows land or later, so every read row prints before
    // any trace band.
    if (row == in.reads && band < in.readsWithTraces) {
      const int left = in.readsWithTraces - band;
      // A zero band height means bands take no room, so all that remain go on this page.
      p.bands = out.bandHeight > 0 ? int(std::clamp<int64_t>(avail / out.bandHeight, 0, left)) : left;
    }
    // Forcing one item keeps the loop advancing when a page is too short for even one row or band.
    if (p.rows == 0 && p.bands == 0) {  // nothing fits: one item per sheet
      if (row < in.reads) {
        p.rows = 1;
        ++row;
      } else if (band < in.readsWithTraces) {
        p.bands = 1;
      }
    }
    band += p.bands;
    slices.push_back(p);
  } while (row < in.reads || band < in.readsWithTraces);

  // Each slice is repeated for every strip with the strip as the inner index, so the strips of one
  // slice are consecutive pages.
  out.pages.clear();
  for (const ContigPrintPage& s : slices)
    for (int k = 0; k < out.strips; ++k) {
      ContigPrintPage p = s;
      p.strip = k;
      out.pages.push_back(p);
    }
  out.pageCount = int(out.pages.size());
}

// Strips sit side by side, each one printable width further right.
int StripLeft(const ContigPrintLayout& l, int strip) { return strip * l.printableWidth; }

int StripWidth(const ContigPrintLayout& l, int strip, int64_t columns) {
  const int64_t total = int64_t(l.columnPitch) * columns + l.namesWidth;
  // The last strip gets only what is left of the total width; a strip past the end gets zero.
  return int(std::clamp<int64_t>(total - StripLeft(l, strip), 0, l.printableWidth));
}

// The walk stops at the first member starting at or after end, relying on members being in offset
// order; reference members are skipped and a read counts if it overlaps the half-open range start
// to end.
std::vector<CContigMember*> ReadsCoveringSelection(const CContig& contig, int64_t start, int64_t end) {
  std::vector<CContigMember*> reads;
  for (CContigMember* m = contig.m_pFirstMember; m; m = m->m_pNext) {
    if (m->m_nOffset >= end) break;
    if (!m->m_bReference && m->GetEnd() > start) reads.push_back(m);
  }
  // Stable, so reads with equal display order keep their offset order.
  std::stable_sort(reads.begin(), reads.end(),
                   [](const CContigMember* a, const CContigMember* b) { return a->m_nDisplayOrder < b->m_nDisplayOrder; });
  return reads;
}

// ------------------------------------------------------------ dialogs

namespace {

// Each value label is named "id" plus its number so it can be found by that id; the numbers and
// their order are those that OnInitDialog fills.
void BuildContigInfo(QDialog* d) {
  d->setWindowTitle(QStringLiteral("Contig Information"));
  auto* layout = new QVBoxLayout(d);
  auto* grid = new QGridLayout;
  layout->addLayout(grid);
  struct Row {
    int id;
    const char* label;
  };
  static const Row kRows[] = {{1194, "Assembled bases:"},       {1196, "Assembled sequences:"},
                              {1197, "Average sequence length:"}, {1204, "Contig length:"},
                              {1203, "Contig bases below 30 quality:"}, {1202, "Contig bases below 60 quality:"},
                              {1201, "Contig bases below 90 quality:"}};
  int row = 0;
  for (const Row& r : kRows) {
    grid->addWidget(new QLabel(QString::fromUtf8(r.label)), row, 0);
    auto* value = new QLabel;
    value->setObjectName(QStringLiteral("id%1").arg(r.id));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(value, row++, 1);
  }
  AddDialogButtons(layout, false);
}

void BuildAlignmentExport(QDialog* d) {
  d->setWindowTitle(QStringLiteral("Export Alignment"));
  auto* layout = new QVBoxLayout(d);
  auto* grid = new QGridLayout;
  layout->addLayout(grid);
  grid->addWidget(new QLabel(QStringLiteral("Bases per Line")), 0, 0);
  auto* edit = new QLineEdit;
  edit->setObjectName(QStringLiteral("id%1").arg(IDC_ALIGN_EXPORT_WIDTH));
  grid->addWidget(edit, 0, 1);
  auto* cons = new QCheckBox(QStringLiteral("Consensus Base Numbers"));
  cons->setObjectName(QStringLiteral("id%1").arg(IDC_ALIGN_EXPORT_CONSENSUS_NUMBERS));
  grid->addWidget(cons, 1, 0, 1, 2);
  auto* frag = new QCheckBox(QStringLiteral("Fragment Base Numbers"));
  frag->setObjectName(QStringLiteral("id%1").arg(IDC_ALIGN_EXPORT_FRAGMENT_NUMBERS));
  grid->addWidget(frag, 2, 0, 1, 2);
  AddDialogButtons(layout, true);
}
}  // namespace

// The flag lets the static start-up call and both dialog constructors all call this, so the
// templates are registered once whichever runs first.
void RegisterContigDialogs() {
  static bool done = false;
  if (done) return;
  done = true;
  AfxRegisterDialogTemplate(IDD_CONTIG_INFO, BuildContigInfo);
  AfxRegisterDialogTemplate(IDD_ALIGNMENT_EXPORT, BuildAlignmentExport);
}
// Present from the start, for whatever opens a dialog by its id.
[[maybe_unused]] static const bool s_templatesAtStart = (RegisterContigDialogs(), true);

CContigInfoDlg::CContigInfoDlg(CContig* contig, CWnd* parent) : CDialogEx(IDD_CONTIG_INFO, parent), m_pContig(contig) {
  RegisterContigDialogs();
}

BOOL CContigInfoDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  static const int kIds[] = {1194, 1196, 1197, 1204, 1203, 1202, 1201};
  const std::vector<std::u16string> texts = m_pContig->FillInfoDialog();
  // Texts are matched to ids by position; extras on either side are ignored.
  for (size_t i = 0; i < texts.size() && i < std::size(kIds); ++i) SetDlgItemText(kIds[i], texts[i]);
  return TRUE;
}

CAlignmentExportDlg::CAlignmentExportDlg(CWnd* parent) : CDialog(IDD_ALIGNMENT_EXPORT, parent) {
  RegisterContigDialogs();
}

BOOL CAlignmentExportDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Defaults are 80 bases per line with both kinds of numbering on.
  SetDlgItemInt(IDC_ALIGN_EXPORT_WIDTH, 80, TRUE);
  CheckDlgButton(IDC_ALIGN_EXPORT_CONSENSUS_NUMBERS, 1);
  CheckDlgButton(IDC_ALIGN_EXPORT_FRAGMENT_NUMBERS, 1);
  return TRUE;
}

void CAlignmentExportDlg::OnOK() {
  BOOL ok = FALSE;
  // Read as unsigned; text that does not parse gives a width of 0.
  const UINT width = GetDlgItemInt(IDC_ALIGN_EXPORT_WIDTH, &ok, FALSE);
  m_nBasesPerLine = ok ? width : 0;
  m_bConsensusNumbers = IsDlgButtonChecked(IDC_ALIGN_EXPORT_CONSENSUS_NUMBERS) != 0;
  m_bFragmentNumbers = IsDlgButtonChecked(IDC_ALIGN_EXPORT_FRAGMENT_NUMBERS) != 0;
  CDialog::OnOK();
}

BOOL CAlignmentExportDlg::PreTranslateMessage(MSG* msg) {
  // Ctrl+A is handled before the dialog's own processing sees it.
  if (HandleCtrlASelectAll(msg)) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}
