// Painting of the contig view: names, the consensus pane, the read rows and
// the chromatogram bands. The painters take the device context, font size
// and pitch, so printing draws with them too.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>

#include "appcore/ActivityMask.h"
#include "appcore/AppSettings.h"
#include "appcore/UiText.h"
#include "assembly/ContigView.h"
#include "assembly/SeqProject.h"
#include "assembly/model/ProjectModel.h"
#include "platform/Dc.h"
#include "platform/ZoomSlider.h"
#include "seqdata/GeneticCode.h"
#include "seqdata/Residues.h"
#include "shell/FontCache.h"
#include "shell/UiDraw.h"

namespace {
// Background for single consensus cells in the kDisputedGood state, painted by DrawConsensusRun.
constexpr COLORREF kDisputedGood = 0xBFBFBF;
// Colour of the consensus quality bars.
constexpr COLORREF kConsensusQualityBar = 0x5F5F5F;

// Clamping to half the int range leaves room to add pixel offsets to the result without
// overflowing: 3000000000 becomes INT_MAX / 2.
int ClampToInt(int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN / 2, INT_MAX / 2)); }

// Columns first..end of the clip box at pitch, clamped to 0..length.
std::pair<int64_t, int64_t> ClipColumns(CDC* dc, int pitch, int64_t length) {
  CRect clip;
  dc->GetClipBox(&clip);
  // The pitch is floored at 1 so the division is defined. The +1 keeps a partly visible column:
  // clip 25..95 at pitch 10 gives columns 2 up to (not including) 10, then both are clamped to the
  // length.
  const int64_t p = std::max(pitch, 1);
  const int64_t first = std::clamp<int64_t>(clip.left / p, 0, length);
  const int64_t end = std::clamp<int64_t>(clip.right / p + 1, 0, length);
  return {first, end};
}

// The reference read of a contig, searched from its first read on.
const CContigMember* FindReference(const CContig& contig) {
  // Returns the first read flagged as reference, or null when none is.
  for (const CContigMember* m = contig.m_pFirstMember; m; m = m->m_pNext)
    if (m->m_bReference) return m;
  return nullptr;
}

// Poly-text entries: a stack array for ordinary rows, a heap array for longer ones.
class CPolyTextList {
 public:
  // Up to 1024 entries use the stack array; larger capacities use the heap. Add never checks the
  // capacity, so between flushes a caller must add at most the capacity it asked for.
  explicit CPolyTextList(size_t capacity) {
    if (capacity > m_stack.size()) m_heap.resize(capacity);
    m_data = capacity > m_stack.size() ? m_heap.data() : m_stack.data();
  }
  void Add(int x, int y, const char* text, int n) {
    POLYTEXTA& t = m_data[m_count++];
    t = POLYTEXTA{};
    t.x = x;
    t.y = y;
    t.n = UINT(n);
    t.lpstr = text;
  }
  // Every queued entry is drawn in one PolyTextOutA call with the current colour, then the list is
  // reused from empty.
  void Flush(CDC* dc) {
    if (m_count) dc->PolyTextOutA(m_data, int(m_count));
    m_count = 0;
  }

 private:
  std::array<POLYTEXTA, 1024> m_stack;
  std::vector<POLYTEXTA> m_heap;
  POLYTEXTA* m_data;
  size_t m_count = 0;
};
}  // namespace

// ------------------------------------------------------------ pure parts

namespace contigview {

// A reversed read gets " <" appended, and the label is cut to 255 units.
std::u16string MemberLabel(const std::u16string& name, bool reversed) {
  std::u16string label = reversed ? name + u" <" : name;
  if (label.size() > 255) label.resize(255);
  return label;
}

// The text width plus 4 pixels, one pixel less for a reversed read.
int MeasureLabel(int textWidth, bool reversed) { return textWidth + 4 - (reversed ? 1 : 0); }

std::u16string FitMemberName(const std::u16string& name, bool reversed, int width,
                             const std::function<int(const std::u16string&)>& measure) {
  // Names of one or two units are never shortened.
  if (name.size() <= 2) return name;
  std::u16string tried;
  const int length = int(name.size());
  // Tries n = 0, 1, ... up to length - 3 with EllipsizeMiddle and returns the first label that
  // fits the width. When none fits, the last try (n = length - 3) is returned.
  for (int n = 0; n <= length - 3; ++n) {
    tried = EllipsizeMiddle(name, n, 256);
    if (MeasureLabel(measure(MemberLabel(tried, reversed)), reversed) <= width) return tried;
  }
  return tried;
}

int64_t RulerNumberAt(const CContig& contig, int64_t column) {
  const CConsensusSequence& c = contig.m_consensus;
  // INT64_MIN means "no ruler number", both for columns outside the consensus and for gap columns.
  if (column < 0 || column >= c.GetLength() || c.GetResidue(column) == ' ') return INT64_MIN;
  const int64_t n = contig.DisplayedNumber(column);
  // Only multiples of ten are labelled.
  return n % 10 == 0 ? n : INT64_MIN;
}

CellKind ClassifyCell(char readBase, char consensusBase) {
  // The comparison ignores case. A gap is kGapCell; a base other than A, C, G or T is kCellOther;
  // a base equal to the consensus is a dot, otherwise it is drawn as a base.
  const char r = UpperCase(readBase);
  if (r == ' ') return kCellGap;
  const bool acgt = r == 'A' || r == 'C' || r == 'G' || r == 'T';
  if (!acgt) return kCellOther;
  return r == UpperCase(consensusBase) ? kCellDot : kCellBase;
}

std::vector<std::pair<int64_t, char>> TranslationFrame(const CContig& contig, int frame, int geneticCode) {
  std::vector<std::pair<int64_t, char>> out;
  const CConsensusSequence& c = contig.m_consensus;
  const int64_t length = c.GetLength();
  int64_t phase = 0;
  // Gap columns are skipped without advancing the phase, so frames count residues rather than
  // columns. With frame 2, the 2nd, 5th, 8th, ... residue columns start a triple.
  for (int64_t k = 0; k + 3 <= length; ++k) {
    if (c.GetResidue(k) == ' ') continue;
    if (phase == frame - 1) out.emplace_back(k, TranslateTriple(geneticCode, c, k));
    phase = (phase + 1) % 3;
  }
  return out;
}

}  // namespace contigview

TraceMapping GetTraceMapping(const CContigMember& read, int fontSize, int pitch) {
  TraceMapping result;
  const int64_t length = read.m_read.GetLength();
  // The result stays default-constructed when there are fewer than two bases, no positive peak, or
  // fewer than two later peaks above the first one.
  if (length < 2) return result;
  const int32_t* peak = read.m_read.GetPeaks();
  int64_t i = 0;
  while (i < length && peak[i] <= 0) ++i;
  if (i >= length) return result;
  int64_t e = 0, d = 0;
  // e counts the later peaks above the first positive peak i, and d is the last of them. Because e
  // >= 2 ensures d > peak[i], the division below is defined.
  for (int64_t k = i + 1; k < length; ++k)
    if (peak[k] > peak[i]) {
      ++e;
      d = peak[k];
    }
  if (e < 2) return result;
  const int64_t p = pitch;
  // Pixels per sample, as fixed point with 11 fraction bits: pitch 10, e = 101, peak[i] = 100 and
  // d = 1100 give 100 * 10 * 2048 / 1000 = 2048, one pixel per sample.
  const int64_t scale = (e - 1) * p * 2048 / (d - peak[i]);
  const int64_t first = (int64_t(peak[i]) * scale) >> 11;
  const int w = g_CourierFont.GetSize(fontSize).m_nAveWidth;
  result.scale = int(std::clamp<int64_t>(scale, 1, INT_MAX));
  // xOffset places sample peak[i] half a character width into the read's first column.
  result.xOffset = read.m_nOffset * p + w / 2 - first;
  const int64_t samples = read.m_traces.GetPointCount();
  // The right end is measured from the read's left edge. It reaches past the last peak by the
  // remaining samples at the same scale.
  result.rightEnd = ClampToInt((length - 1) * p + first + (((samples - peak[length - 1]) * scale) >> 11));
  return result;
}

int FitTraceYScale(const CContigMember& read, int64_t a, int64_t b) {
  const int current = read.m_nTraceScale;
  const int64_t length = read.m_read.GetLength();
  const CTraces& traces = read.m_traces;
  // The current scale is kept when there are no traces or the range lies wholly outside the read.
  if (traces.GetPointCount() <= 0 || a >= length || b <= 0) return current;
  const int64_t start = std::max<int64_t>(a, 0);
  // The range is clamped to bases 0..length-1, and an empty range also keeps the current scale.
  const int64_t e = std::min<int64_t>(b, length - 1);
  if (start >= e) return current;
  const int32_t* peak = read.m_read.GetPeaks();
  const int64_t c = std::max<int64_t>(int64_t(peak[start]) - 1, 0);
  const int64_t stop = int64_t(peak[e]) + 1;
  const int m = traces.GetMaxInRange(ClampToInt(c), ClampToInt(std::max<int64_t>(stop - c, 0)));
  // The ratio of the whole trace maximum to the range maximum, times 32. With a maximum of 2000
  // and 500 in the range the result is 128. m is floored at 1 against a flat range.
  return int(std::min<int64_t>(int64_t(32) * traces.GetMaximum() / std::max(m, 1), INT_MAX));
}

// ------------------------------------------------------------ paint

void CContigView::OnDraw(CDC* dc) {
  // The activity scope lasts for the whole paint.
  CActivityScope activity(ActivityBitMask(kActDrawContig));
  CRect clip;
  dc->GetClipBox(&clip);
  // Nothing is painted for an empty clip, without a contig, or while the view is closing.
  if (clip.Width() <= 0 || clip.Height() <= 0 || !m_pContig || m_bClosing) return;

  CDC mem;
  mem.CreateCompatibleDC(dc);
  CBitmap bitmap;
  // The bitmap is as wide as the clip but as tall as the view from y = 0 to the clip's bottom,
  // because the panes are placed from the window top. BitBlt copies it back at clip.left.
  bitmap.CreateCompatibleBitmap(dc, clip.Width(), clip.bottom);
  CBitmap* oldBitmap = mem.SelectObject(&bitmap);
  CPen face(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
  CPen shadow(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));

  CRect client;
  GetClientRect(&client);
  UpdateRows(&mem, client);
  mem.FillSolidRect(0, 0, clip.Width(), clip.bottom, GetSysColor(COLOR_WINDOW));

  const int x0 = clip.left;
  // The pitch is floored at 1 so column arithmetic below never works with zero.
  const int n = m_nNameWidth, h = LineHeight(), p = std::max(m_nColumnPitch, 1);
  const int t = ConsensusHeight(), d = m_nDividerY, bottom = clip.bottom;
  const int s = RowScrollPos(), traceScroll = TraceScrollPos();
  const std::vector<CContigMember*> traced = TracedRows();

  // Clips to a rectangle of the view, then puts the origin at (ox, oy) in view pixels.
  auto section = [&](int l, int tp, int r, int b, int64_t ox, int oy) {
    // The origin and clip region are reset before intersecting, so the rectangle is given in view
    // pixels. The new origin then makes drawing at (0, 0) land at (ox, oy).
    mem.SetViewportOrg(-x0, 0);
    mem.SelectClipRgn(nullptr);
    mem.IntersectClipRect(l, tp, r, b);
    mem.SetViewportOrg(ClampToInt(ox - x0), oy);
  };
  // The name column is painted only when the clip reaches into it.
  if (clip.left < n) {
    // Read names scroll by whole rows (s rows of h pixels); band names scroll by traceScroll
    // pixels.
    section(0, t, n, d, 0, t - s * h);
    DrawNames(&mem, n, 12, false);
    section(0, d, n, bottom, 0, d - traceScroll);
    DrawBandNames(&mem, n, traced, 12, m_nBandHeight, false);
  }
  if (n < clip.right) {
    // The origin is set so that column m_nFirstColumn starts at the name column's right edge.
    const int64_t ox = n - m_nFirstColumn * int64_t(p);
    section(n, 0, client.right, t, ox, 0);
    DrawConsensusPane(this, &mem, true, 12, p, m_bShowReference);
    section(n, t, client.right, d, ox, t - s * h);
    DrawReadRows(&mem, m_VisibleMembers, 12, p);
    section(n, d, client.right, bottom, ox, d - traceScroll);
    DrawTraceBands(this, &mem, traced, &face, 12, p, m_nBandHeight, false);
  }
  // With clipping removed, the separators below span the whole clip.
  mem.SelectClipRgn(nullptr);
  mem.SetViewportOrg(-x0, 0);
  DrawEtchedVLine(&mem, n - 3, 0, bottom);
  CPen* oldPen = mem.SelectObject(&face);
  // Each divider is two pixels: a face-coloured line above a shadow-coloured one, at t - 2/t - 1
  // and at d - 1/d.
  mem.MoveTo(x0, t - 2);
  mem.LineTo(clip.right, t - 2);
  mem.MoveTo(x0, d - 1);
  mem.LineTo(clip.right, d - 1);
  mem.SelectObject(&shadow);
  mem.MoveTo(x0, t - 1);
  mem.LineTo(clip.right, t - 1);
  mem.MoveTo(x0, d);
  mem.LineTo(clip.right, d);
  mem.SelectObject(oldPen);
  mem.SetViewportOrg(0, 0);

  dc->BitBlt(clip.left, 0, clip.Width(), clip.bottom, &mem, 0, 0, SRCCOPY);
  // The old bitmap is selected back before the memory context and the bitmap are destroyed.
  mem.SelectObject(oldBitmap);
}

// ------------------------------------------------------------ names

std::u16string CContigView::FormatMemberName(const CContigMember* read, CDC* dc, int nameWidth) const {
  // Without a fixed name width, or without a context to measure with, the full label is used.
  if (!m_bFixedNameWidth || !dc) return contigview::MemberLabel(read->m_name, read->m_bReversed);
  // The width is the column being drawn: the window's on screen, the
  // printout's (in printer pixels) on paper.
  const std::u16string fitted = contigview::FitMemberName(
      read->m_name, read->m_bReversed, nameWidth, [dc](const std::u16string& label) { return int(dc->GetTextExtent(label).cx); });
  // The " <" mark is added back after fitting; FitMemberName already counted it when measuring.
  return contigview::MemberLabel(fitted, read->m_bReversed);
}

int CContigView::MeasureMemberName(CDC* dc, const CContigMember* read) const {
  const std::u16string label = contigview::MemberLabel(read->m_name, read->m_bReversed);
  return contigview::MeasureLabel(int(dc->GetTextExtent(label).cx), read->m_bReversed);
}

void CContigView::DrawNames(CDC* dc, int nameWidth, int fontSize, bool printing) {
  CRect clip;
  dc->GetClipBox(&clip);
  // Row height comes from the Courier entry even though names are drawn in Arial, so name rows
  // line up with the read rows.
  const int h = g_CourierFont.GetSize(fontSize).m_nLineHeight;
  CFont* oldFont = dc->SelectObject(g_ArialFont.GetSize(fontSize).m_pFont);
  CPen pen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  CPen* oldPen = dc->SelectObject(&pen);
  const int oldMode = dc->SetBkMode(OPAQUE);
  const COLORREF text = GetSysColor(COLOR_WINDOWTEXT), window = GetSysColor(COLOR_WINDOW);
  // lastY remembers the last row drawn, for the closing line under it.
  int lastY = INT_MIN;
  for (size_t i = 0; i < m_VisibleMembers.size(); ++i) {
    const int64_t y = int64_t(i) * h;
    // Rows above the clip are skipped; the first row at or below its bottom ends the loop.
    if (y + h <= clip.top) continue;
    if (y >= clip.bottom) break;
    const CContigMember* m = m_VisibleMembers[i];
    const bool selected = !printing && m == m_pSelMember;
    dc->SetTextColor(selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
    dc->SetBkColor(selected ? GetSysColor(COLOR_HIGHLIGHT) : window);
    dc->TextOut(0, int(y), FormatMemberName(m, dc, nameWidth));
    // Each row gets a separator one pixel above its top.
    dc->MoveTo(0, int(y) - 1);
    dc->LineTo(nameWidth - 1, int(y) - 1);
    lastY = int(y);
  }
  // Only when at least one row was drawn does it get a closing line at its bottom.
  if (lastY != INT_MIN) {
    dc->MoveTo(0, lastY + h - 1);
    dc->LineTo(nameWidth - 1, lastY + h - 1);
  }
  dc->SetTextColor(text);
  dc->SetBkColor(window);
  dc->SetBkMode(oldMode);
  dc->SelectObject(oldPen);
  dc->SelectObject(oldFont);
}

void CContigView::DrawBandNames(CDC* dc, int nameWidth, const std::vector<CContigMember*>& rows, int fontSize,
                                int bandHeight, bool printing) {
  CRect clip;
  dc->GetClipBox(&clip);
  FontSizeEntry& arial = g_ArialFont.GetSize(fontSize);
  CFont* oldFont = dc->SelectObject(arial.m_pFont);
  CPen pen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  CPen* oldPen = dc->SelectObject(&pen);
  const int oldMode = dc->SetBkMode(OPAQUE);
  const COLORREF text = GetSysColor(COLOR_WINDOWTEXT), window = GetSysColor(COLOR_WINDOW);
  // top advances only for reads with trace points. DrawTraceBands counts the same way, so each
  // name sits beside its band.
  int64_t top = 0;
  for (const CContigMember* m : rows) {
    if (m->m_traces.GetPointCount() <= 0) continue;
    const int64_t y = top;
    top += bandHeight;
    if (y + bandHeight <= clip.top) continue;
    if (y >= clip.bottom) break;
    const bool selected = !printing && m == m_pSelMember;
    dc->SetTextColor(selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
    dc->SetBkColor(selected ? GetSysColor(COLOR_HIGHLIGHT) : window);
    // The name is centred vertically in the band.
    dc->TextOut(0, ClampToInt(y + bandHeight / 2 - arial.m_nLineHeight / 2), FormatMemberName(m, dc, nameWidth));
    dc->MoveTo(0, ClampToInt(y + bandHeight - 1));
    // The band separator runs at least to the clip's right edge, past the name column when the
    // clip is wider.
    dc->LineTo(std::max(nameWidth, int(clip.right)), ClampToInt(y + bandHeight - 1));
  }
  dc->SetTextColor(text);
  dc->SetBkColor(window);
  dc->SetBkMode(oldMode);
  dc->SelectObject(oldPen);
  dc->SelectObject(oldFont);
}

// ------------------------------------------------------------ consensus pane

void DrawConsensusPane(CContigView* view, CDC* dc, bool showSelection, int fontSize, int pitch, bool referenceRow) {
  // Lines from the top: an optional reference row, the ruler, an optional quality line, the
  // consensus and an optional translation. Each is reached by moving the origin down one line
  // height.
  CContig& contig = *view->m_pContig;
  CConsensusSequence& consensus = contig.m_consensus;
  const int64_t length = consensus.GetLength();
  const auto [first, end] = ClipColumns(dc, pitch, length);
  FontSizeEntry& courier = g_CourierFont.GetSize(fontSize);
  const int h = courier.m_nLineHeight, w = courier.m_nAveWidth;
  CFont* oldFont = dc->SelectObject(courier.m_pFont);
  const int oldMode = dc->SetBkMode(TRANSPARENT);
  // The character extra spaces each glyph out to one column pitch.
  const int oldExtra = dc->SetTextCharacterExtra(pitch - w);
  const COLORREF oldText = dc->GetTextColor();

  if (referenceRow) {
    if (const CContigMember* ref = FindReference(contig)) {
      const int64_t len = ref->m_read.GetLength();
      // The clip columns are cut to the reference's own bases. With offset 5, length 100 and
      // columns 0..50, bases 0..45 are drawn starting at column 5.
      const int64_t from = std::max<int64_t>(0, first - ref->m_nOffset);
      const int64_t to = std::min<int64_t>(len, end - ref->m_nOffset);
      if (to > from) {
        dc->SetTextColor(GetSysColor(COLOR_HIGHLIGHT));
        dc->TextOutA(ClampToInt((ref->m_nOffset + from) * pitch), 0, ref->m_read.GetResidues() + from, int(to - from));
      }
    }
    dc->OffsetViewportOrg(0, h);
  }

  // The ruler range is widened by 5 columns on each side, so a number centred just outside the
  // clip still paints the digits that reach into it.
  view->DrawRuler(dc, std::max<int64_t>(0, first - 5), std::min(length, end + 5), fontSize, pitch);
  dc->OffsetViewportOrg(0, h);

  // With quality shown, everything below moves down one further line.
  if (g_ProjectSettings.bConsensusQuality) {
    dc->OffsetViewportOrg(0, h);
    if (consensus.HasQuality())
      for (int64_t i = first; i < end; ++i)
        consensus.DrawQualityBar(dc, ClampToInt(i * pitch + 1), 1, kConsensusQualityBar, w - 2, h - 2, i);
  }

  // The consensus: runs of equal column state; disputed runs bold and inverted.
  dc->SetBkMode(OPAQUE);
  const std::vector<uint8_t>& states = consensus.GetStates();
  // Columns past the end of the state vector get the value 1 rather than being read out of range.
  auto state = [&](int64_t i) { return size_t(i) < states.size() ? states[size_t(i)] : uint8_t(1); };
  // Columns are grouped into runs of equal state, so states x x y y x become three calls to
  // DrawConsensusRun.
  for (int64_t a = first; a < end;) {
    const uint8_t st = state(a);
    int64_t b = a + 1;
    while (b < end && state(b) == st) ++b;
    // Disputed runs switch to the bold font, and its width sets the spacing. The normal font is
    // selected again afterwards.
    if (st == CConsensusSequence::kDisputed) {
      FontSizeEntry& bold = g_CourierBoldFont.GetSize(fontSize);
      dc->SelectObject(bold.m_pFont);
      view->DrawConsensusRun(dc, a, b, showSelection, true, pitch, bold.m_nAveWidth);
      dc->SelectObject(courier.m_pFont);
    } else {
      view->DrawConsensusRun(dc, a, b, showSelection, false, pitch, w);
    }
    a = b;
  }

  // A negative m_nTranslation hides the translation line; otherwise the value minus one goes to
  // DrawTranslation.
  if (view->m_nTranslation >= 0) {
    dc->OffsetViewportOrg(0, h);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    // Genetic code 0 is used when the view has no document.
    const int code = view->GetDocument() ? view->GetDocument()->m_nGeneticCode : 0;
    consensus.DrawTranslation(dc, pitch, h / 2, code, view->m_nTranslation - 1);
  }
  dc->SetTextColor(oldText);
  dc->SetTextCharacterExtra(oldExtra);
  dc->SetBkMode(oldMode);
  dc->SelectObject(oldFont);
}

void CContigView::DrawRuler(CDC* dc, int64_t first, int64_t end, int fontSize, int pitch) {
  CConsensusSequence& consensus = m_pContig->m_consensus;
  FontSizeEntry& courier = g_CourierFont.GetSize(fontSize);
  const int h = courier.m_nLineHeight, w = courier.m_nAveWidth;
  const int oldExtra = dc->SetTextCharacterExtra(0);
  const COLORREF oldBk = dc->SetBkColor(GetSysColor(COLOR_WINDOW));
  const COLORREF oldText = dc->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
  CGdiObject* oldPen = dc->SelectStockObject(BLACK_PEN);
  // The range passed in may reach past the consensus, so end is clamped to its length.
  end = std::min(end, consensus.GetLength());
  if (first < end) {
    // The number of the base before the first column, counted on from there.
    int64_t number = consensus.CountResidues(first) - m_pContig->m_nOrigin;
    const char* residues = consensus.GetResidues();
    char text[24];
    for (int64_t i = first; i < end; ++i) {
      if (residues[i] == ' ') continue;
      ++number;
      // Gap columns do not count, and only numbers that are multiples of ten are drawn.
      if (number % 10 != 0) continue;
      // The 24-byte buffer holds any 64-bit number with its sign.
      const int digits = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(number));
      const int64_t x = i * pitch;
      // The number is centred over the column: two digits start half a character to the left, so
      // their middle falls on x + w / 2.
      dc->TextOutA(ClampToInt(x - int64_t(digits - 1) * w / 2), 0, text, digits);
      // A short tick marks the column's centre at the ruler's bottom edge.
      dc->MoveTo(ClampToInt(x + w / 2), h - 1);
      dc->LineTo(ClampToInt(x + w / 2), h + 1);
    }
  }
  dc->SelectObject(oldPen);
  dc->SetTextColor(oldText);
  dc->SetBkColor(oldBk);
  dc->SetTextCharacterExtra(oldExtra);
}

void CContigView::DrawConsensusRun(CDC* dc, int64_t first, int64_t end, bool showSelection, bool inverted, int pitch,
                                   int fontWidth) {
  const CConsensusSequence& consensus = m_pContig->m_consensus;
  const char* residues = consensus.GetResidues();
  const int h = g_CourierFont.GetSize(12).m_nLineHeight;
  TEXTMETRIC tm;
  // The cell height follows the font currently selected (bold or normal), falling back to the
  // Courier line height.
  const int cell = dc->GetTextMetrics(&tm) ? int(tm.tmHeight) : h;
  // s0 == s1 leaves the selected part empty.
  int64_t s0 = first, s1 = first;
  if (showSelection && m_bInConsensus && m_nSelStart >= 0 && m_nSelEnd > m_nSelStart) {
    // The selection is clamped to the run. Run 10..20 with selection 15..30 gives a normal part
    // 10..15 and a highlighted part 15..20, and the third part is empty.
    s0 = std::clamp(m_nSelStart, first, end);
    s1 = std::clamp(m_nSelEnd, first, end);
  }
  // Inverted runs swap their colours by XOR with white. The mask keeps the top byte of each
  // COLORREF at zero.
  const COLORREF x = inverted ? 0xFFFFFF : 0;
  const int oldExtra = dc->SetTextCharacterExtra(pitch - fontWidth);
  const int oldMode = dc->SetBkMode(TRANSPARENT);
  // Each part fills its cells first, then draws its letters over them with a transparent
  // background.
  auto part = [&](int64_t a, int64_t b, COLORREF bk, COLORREF text) {
    if (b <= a) return;
    dc->FillSolidRect(ClampToInt(a * pitch), 0, ClampToInt((b - a) * pitch), cell, bk);
    dc->SetTextColor(text);
    dc->TextOutA(ClampToInt(a * pitch), 0, residues + a, int(b - a));
  };
  const COLORREF window = GetSysColor(COLOR_WINDOW), windowText = GetSysColor(COLOR_WINDOWTEXT);
  part(first, s0, (window ^ x) & 0xFFFFFF, (windowText ^ x) & 0xFFFFFF);
  part(s0, s1, (GetSysColor(COLOR_HIGHLIGHT) ^ x) & 0xFFFFFF, (GetSysColor(COLOR_HIGHLIGHTTEXT) ^ x) & 0xFFFFFF);
  part(s1, end, (window ^ x) & 0xFFFFFF, (windowText ^ x) & 0xFFFFFF);
  const std::vector<uint8_t>& states = consensus.GetStates();
  // Only a run that is not inverted and does not start disputed gets its kDisputedGood cells
  // repainted in grey. Selected cells keep the highlight.
  if (!inverted && first < end && size_t(first) < states.size() && states[size_t(first)] != CConsensusSequence::kDisputed)
    for (int64_t i = first; i < end && size_t(i) < states.size(); ++i)
      if (states[size_t(i)] == CConsensusSequence::kDisputedGood && (i < s0 || i >= s1)) part(i, i + 1, kDisputedGood, windowText);
  dc->SetBkMode(oldMode);
  dc->SetTextCharacterExtra(oldExtra);
}

// ------------------------------------------------------------ read rows

void DrawReadBases(CDC* dc, int x, int y, const char* read, const char* consensus, int count, int pitch) {
  // Drawing happens in passes, each flushed in one colour: for each of A, C, G and T, read bases
  // that differ from the consensus; then other non-gap letters in the N colour; then matching
  // bases as dots. Each pass adds at most count entries, which is the list's capacity.
  if (count <= 0) return;
  const int oldMode = dc->SetBkMode(TRANSPARENT);
  const COLORREF oldText = dc->GetTextColor();
  CPolyTextList list{size_t(count)};
  static const struct { char letter; int colour; } kPasses[] = {{'A', kColorA}, {'C', kColorC}, {'G', kColorG}, {'T', kColorT}};
  for (const auto& pass : kPasses) {
    for (int i = 0; i < count;) {
      // The comparison ignores case, but the read's own letters are drawn, lower case included.
      if (UpperCase(read[i]) != pass.letter || UpperCase(consensus[i]) == pass.letter) {
        ++i;
        continue;
      }
      const int start = i;
      while (i < count && UpperCase(read[i]) == pass.letter && UpperCase(consensus[i]) != pass.letter) ++i;
      list.Add(x + start * pitch, y, read + start, i - start);
    }
    dc->SetTextColor(g_DisplayColors[pass.colour]);
    list.Flush(dc);
  }
  auto isAcgt = [](char c) { return c == 'A' || c == 'C' || c == 'G' || c == 'T'; };
  for (int i = 0; i < count;) {
    const char r = UpperCase(read[i]);
    if (r == ' ' || isAcgt(r)) {
      ++i;
      continue;
    }
    const int start = i;
    while (i < count && UpperCase(read[i]) != ' ' && !isAcgt(UpperCase(read[i]))) ++i;
    list.Add(x + start * pitch, y, read + start, i - start);
  }
  dc->SetTextColor(g_DisplayColors[kColorN]);
  list.Flush(dc);
  // Read "ACGTN" against consensus "ACCTA": G at column 2 in G's colour, N at column 4, and dots
  // for columns 0..1 and 3.
  static const char kDots[] = "..........";
  for (int i = 0; i < count;) {
    const char r = UpperCase(read[i]);
    if (!isAcgt(r) || r != UpperCase(consensus[i])) {
      ++i;
      continue;
    }
    const int start = i;
    // A dot run stops at 10 because kDots holds ten dots.
    while (i < count && i - start < 10 && isAcgt(UpperCase(read[i])) && UpperCase(read[i]) == UpperCase(consensus[i]))
      ++i;
    list.Add(x + start * pitch, y, kDots, i - start);
  }
  dc->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
  list.Flush(dc);
  dc->SetTextColor(oldText);
  dc->SetBkMode(oldMode);
}

void CContigView::DrawMutationMarks(CDC* dc, int x, int y, int64_t first, int64_t count,
                                    const CContigMember* firstVisible, const CContigMember* read, int cellHeight,
                                    int pitch) {
  // Reference reads get no marks, and nothing is drawn for an empty range.
  if (!read || read->m_bReference || count <= 0) return;
  const int64_t offset = read->m_nOffset, length = read->m_read.GetLength();
  // The range may lie wholly outside the read, which returns at once.
  if (first >= offset + length || first + count <= offset) return;
  const char* bases = read->m_read.GetResidues();
  const char* consensus = m_pContig->m_consensus.GetResidues();
  const int64_t consensusLength = m_pContig->m_consensus.GetLength();
  auto cell = [&](int64_t i, COLORREF colour) {
    dc->FillSolidRect(ClampToInt(x + (i - first) * pitch), y, pitch, cellHeight, colour);
  };
  // Marks are limited to the columns that both the range and the read cover. Read bases are
  // indexed by column minus offset.
  const int64_t from = std::max(first, offset), to = std::min(first + count, offset + length);
  if (g_ProjectSettings.bShowMutations)
    for (int64_t i = from; i < to && i < consensusLength; ++i) {
      if (UpperCase(bases[i - offset]) == UpperCase(consensus[i])) continue;
      // A column that differs from the consensus is only marked when the read reports a conflict
      // there.
      if (read->HasConflictAt(CContigColumnPtr(firstVisible, i, false))) cell(i, g_ProjectSettings.clrMutation);
    }
  // Double peaks are checked only for reads that have trace points.
  if (g_ProjectSettings.bShowDblPeaks && read->m_traces.GetPointCount() > 0)
    for (int64_t i = from; i < to; ++i)
      if (read->m_read.IsHeterozygousAt(i - offset, read->m_traces)) cell(i, g_ProjectSettings.clrDblPeak);
}

void CContigView::DrawReadRows(CDC* dc, const std::vector<CContigMember*>& rows, int fontSize, int pitch) {
  CRect clip;
  dc->GetClipBox(&clip);
  const CConsensusSequence& consensus = m_pContig->m_consensus;
  const auto [first, end] = ClipColumns(dc, pitch, consensus.GetLength());
  FontSizeEntry& courier = g_CourierFont.GetSize(fontSize);
  const int h = courier.m_nLineHeight, w = courier.m_nAveWidth;
  CFont* oldFont = dc->SelectObject(courier.m_pFont);
  const int oldMode = dc->SetBkMode(OPAQUE);
  const COLORREF oldBk = dc->SetBkColor(GetSysColor(COLOR_WINDOW));
  const int oldExtra = dc->SetTextCharacterExtra(pitch - w);
  const COLORREF oldText = dc->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
  // The read-row selection applies only while the selection is not in the consensus.
  const bool selection = !m_bInConsensus && m_nSelStart >= 0 && m_nSelEnd > m_nSelStart;
  for (size_t r = 0; r < rows.size(); ++r) {
    const int64_t y = int64_t(r) * h;
    if (y + h <= clip.top) continue;
    if (y >= clip.bottom) break;
    const CContigMember* m = rows[r];
    const int64_t o = m->m_nOffset, len = m->m_read.GetLength();
    // v is the first read base inside the clip and cnt the number of visible bases. Offset 100,
    // length 50 and clip columns 120..200 give v = 20 and cnt = 30.
    const int64_t v = std::max<int64_t>(0, std::min(first - o, len));
    const int64_t cnt = std::max<int64_t>(0, std::min(len - v, end - o - v));
    const char* bases = m->m_read.GetResidues();
    if (cnt > 0) {
      const int x = ClampToInt((o + v) * pitch);
      // With all bases shown, every base is drawn in colour. Otherwise only differences are drawn
      // as letters and matches as dots.
      if (g_ProjectSettings.bShowAllBases) {
        DrawBasesInColour(dc, x, int(y), bases + v, int(cnt), pitch);
      } else {
        // Marks are filled before the bases so the letters stay on top of them.
        if (g_ProjectSettings.bShowMutations || g_ProjectSettings.bShowDblPeaks) {
          CActivityScope activity(ActivityBitMask(kActDrawContig33));
          DrawMutationMarks(dc, x, int(y), o + v, cnt, m_pFirstVisible, m, h, pitch);
        }
        // The consensus pointer starts at the same column as the first drawn base.
        DrawReadBases(dc, x, int(y), bases + v, consensus.GetResidues() + o + v, int(cnt), pitch);
      }
    }
    if (selection && m == m_pSelMember) {
      // The selection is clamped to the read and to the clip, then redrawn with an opaque
      // highlight.
      const int64_t a = std::max({m_nSelStart, o, first}), b = std::min({m_nSelEnd, o + len, end});
      if (b > a) {
        dc->SetBkMode(OPAQUE);
        dc->SetBkColor(GetSysColor(COLOR_HIGHLIGHT));
        dc->SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
        dc->FillSolidRect(ClampToInt(a * pitch), int(y), ClampToInt((b - a) * pitch), h, GetSysColor(COLOR_HIGHLIGHT));
        dc->TextOutA(ClampToInt(a * pitch), int(y), bases + (a - o), int(b - a));
        // Colours are reset for the rows that follow.
        dc->SetBkColor(GetSysColor(COLOR_WINDOW));
        dc->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
      }
    }
  }
  dc->SetTextColor(oldText);
  dc->SetTextCharacterExtra(oldExtra);
  dc->SetBkColor(oldBk);
  dc->SetBkMode(oldMode);
  dc->SelectObject(oldFont);
}

// ------------------------------------------------------------ chromatograms

void DrawTraceBands(CContigView* view, CDC* dc, const std::vector<CContigMember*>& rows, CPen* pen, int fontSize,
                    int pitch, int bandHeight, bool printing) {
  CActivityScope activity(ActivityBitMask(kActDrawChromatogram));
  LOGPEN log{};
  if (pen) pen->GetLogPen(&log);
  // The band pen's width, at least 1. Without a pen, the width is 1.
  const int penWidth = std::max(1, int(log.lopnWidth.x));
  CRect clip;
  dc->GetClipBox(&clip);
  FontSizeEntry& courier = g_CourierFont.GetSize(fontSize);
  const int h = courier.m_nLineHeight;
  // The caret column is the selection start, or the caret when nothing is selected.
  const int64_t caretColumn = view->m_nSelStart >= 0 ? view->m_nSelStart : view->m_nCaret;
  // Each band moves the origin for itself and puts this saved origin back afterwards.
  const CPoint origin = dc->GetViewportOrg();
  int64_t k = 0;
  for (CContigMember* m : rows) {
    if (m->m_traces.GetPointCount() <= 0) continue;
    // Only reads with trace points take a band, so the bands stack without gaps in the same order
    // as DrawBandNames.
    const int64_t y = k++ * bandHeight;
    if (y + bandHeight <= clip.top || y >= clip.bottom) continue;
    const TraceMapping mapping = GetTraceMapping(*m, fontSize, pitch);
    // A negative right end means the read has no mapping to draw.
    if (mapping.rightEnd < 0) continue;
    const int64_t left = m->m_nOffset * pitch;
    // Bands lying wholly left or right of the clip are skipped.
    if (left > clip.right || left + mapping.rightEnd < clip.left) continue;
    // The base row, at the read's first column.
    dc->SetViewportOrg(ClampToInt(origin.x + left), ClampToInt(origin.y + y));
    const bool highlight = !view->m_bInConsensus && m == view->m_pSelMember;
    m->m_read.DrawBaseRow(dc, pitch, caretColumn - m->m_nOffset, highlight, mapping.scale < 820 ? 50 : 10, courier);
    // The traces below it.
    const int top = 2 * h + (m->m_read.HasQuality() ? h - h / 3 : 0);
    const int height = bandHeight - top - penWidth;
    int yScale = m->m_nTraceScale;
    // When printing with automatic Y zoom, the scale is fitted to the printed columns instead of
    // using the read's stored scale.
    if (printing && g_bAutoYZoom)
      yScale = FitTraceYScale(*m, clip.left / std::max(pitch, 1) - m->m_nOffset,
                              clip.right / std::max(pitch, 1) - m->m_nOffset);
    // A band too short for traces shows only its base row.
    if (height > 0) {
      dc->SetViewportOrg(ClampToInt(origin.x + mapping.xOffset), ClampToInt(origin.y + y + top));
      m->m_traces.DrawAligned(dc, m->m_read, height, pitch, mapping.scale, yScale, penWidth);
    }
    dc->SetViewportOrg(origin);
  }
}

// ------------------------------------------------------------ Y zoom

void CContigView::AutoYZoomMember(CContigMember* read) {
  // Nothing happens when automatic Y zoom is off, or when the read is missing or has no trace
  // points.
  if (!g_bAutoYZoom || !read || read->m_traces.GetPointCount() <= 0) return;
  const int p = std::max(m_nColumnPitch, 1);
  const int64_t a = m_nFirstColumn - read->m_nOffset;
  // The range runs from the read base under the first visible column across the visible trace
  // width.
  const int c = FitTraceYScale(*read, a, a + (ClientWidth() - p / 2 - m_nNameWidth) / p);
  const int s = read->m_nTraceScale;
  // A fitted scale up to 1.25 times the current one leaves the scale alone: current 100 with fit
  // 130 is kept, and fit 132 is applied.
  if (c >= s && int64_t(c) * 16 / std::max(s, 1) <= 20) return;
  // A smaller fit lowers the scale to at most 90% of the current one: current 100 with fit 95
  // gives 90.
  const int scale = c >= s ? c : std::min(c, int(int64_t(s) * 9 / 10));
  if (scale == s) return;
  read->m_nTraceScale = scale;
  CRect pane;
  GetClientRect(&pane);
  // Only the trace pane below the divider is repainted.
  pane.top = std::max(m_nDividerY, 0);
  InvalidateRect(&pane, FALSE);
  // The Y slider follows only the selected read, and only inside a contig frame.
  if (read == m_pSelMember && dynamic_cast<CContigFrame*>(GetParentFrame()) && g_ContigBars.ySlider)
    g_ContigBars.ySlider->SendMessage(WM_SLIDER_SETVALUE, WPARAM(scale));
}

void CContigView::AutoYZoomVisible() {
  CActivityScope activity(ActivityBitMask(kActDrawContig42));
  // Each visible read is fitted to its own visible columns.
  for (CContigMember* m : m_VisibleMembers) AutoYZoomMember(m);
}
