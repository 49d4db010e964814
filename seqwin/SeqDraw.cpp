// Drawing of residues: base colours, quality bars, contig rows, bases at
// their trace peaks and base numbers.
#include <algorithm>
#include <string>

#include "platform/Dc.h"
#include "seqdata/GeneticCode.h"
#include "seqdata/Residues.h"
#include "seqdata/TraceSequence.h"
#include "shell/FontCache.h"
#include "appcore/ActivityMask.h"
#include "appcore/AppSettings.h"
#include "appcore/UiText.h"

namespace {

constexpr COLORREF kQualityBackground = 0xDFDFDF;
constexpr COLORREF kRowPenColour = 0xCFCFCF;
constexpr COLORREF kCaretBackground = 0xBFBFBF;

// Expects a letter that is already upper case, so lower-case ambiguity letters return false. Only
// the eleven listed letters are searched, so the terminating zero never matches.
bool IsAmbiguityCode(char upper) {
  return upper != 0 && std::char_traits<char>::find("BDHKMNRSVWY", 11, upper) != nullptr;
}

// Saves and restores what the row drawing changes on the context.
class CRowDrawingState {
 public:
  // Selects the row font, its own pen and the hollow brush, and turns on transparent text. It
  // keeps each previous object and the text colour; the destructor body puts them back in reverse
  // order before the m_pen member is destroyed.
  CRowDrawingState(CDC* dc, CFont* font) : m_dc(dc), m_pen(PS_SOLID, 0, kRowPenColour) {
    m_oldBkMode = dc->SetBkMode(TRANSPARENT);
    m_oldFont = dc->SelectObject(font);
    m_oldPen = dc->SelectObject(&m_pen);
    m_oldBrush = static_cast<CBrush*>(dc->SelectStockObject(HOLLOW_BRUSH));
    m_oldTextColour = dc->GetTextColor();
  }
  ~CRowDrawingState() {
    m_dc->SelectObject(m_oldBrush);
    m_dc->SelectObject(m_oldPen);
    m_dc->SelectObject(m_oldFont);
    m_dc->SetBkMode(m_oldBkMode);
    m_dc->SetTextColor(m_oldTextColour);
  }

 private:
  CDC* m_dc;
  CPen m_pen;
  int m_oldBkMode;
  CFont* m_oldFont;
  CPen* m_oldPen;
  CBrush* m_oldBrush;
  COLORREF m_oldTextColour;
};

}  // namespace

// The residue is upper-cased first, so case never changes the colour. The four bases have their
// own colours, the ambiguity letters share kColorN, and anything else, such as a gap space, gets
// 0.
uint32_t CNucSequenceBase::GetBaseColor(int64_t pos) const {
  switch (char c = UpperCase(GetResidue(pos))) {
    case 'A': return g_DisplayColors[kColorA];
    case 'C': return g_DisplayColors[kColorC];
    case 'G': return g_DisplayColors[kColorG];
    case 'T': return g_DisplayColors[kColorT];
    default: return IsAmbiguityCode(c) ? g_DisplayColors[kColorN] : 0;
  }
}

// The bar's bottom sits two pixels above y: a background h - 2 rows tall, filled in proportion to
// the quality capped at 60. With h = 12 there are 10 rows; quality 30 fills 5 and quality 75 fills
// all 10. Nothing is drawn without quality data or when h is 2 or less.
void CNucSequenceBase::DrawQualityBar(CDC* dc, int x, int y, uint32_t colour, int w, int h, int64_t pos) const {
  const uint8_t* q = GetQualityData(pos);
  if (!HasQuality() || !q) return;
  const int rows = h - 2;
  if (rows <= 0) return;
  dc->FillSolidRect(x, y - 2 - rows, w, rows, kQualityBackground);
  const int filled = std::min<int>(*q, 60) * rows / 60;
  if (filled > 0) dc->FillSolidRect(x, y - 2 - filled, w, filled, colour);
}

// Draws one row per frame across the clip box: rows 0 to 2 when frame is negative, otherwise only
// that frame in row 0. The phase starts at CountResidues(first) modulo 3 and advances only on
// non-space residues, so gaps neither shift frames nor get letters. With startPhase 0 and frame 1,
// letters fall on the second, fifth, eighth... residue columns, and spaces hold the other columns.
void CNucSequenceBase::DrawTranslation(CDC* dc, int pitch, int rowHeight, int code, int frame) const {
  CActivityScope act(ActivityBitMask(kActTranslate));
  CRect clip;
  dc->GetClipBox(&clip);
  pitch = std::max(pitch, 1);
  const int64_t first = std::max<int64_t>(0, clip.left / pitch);
  const int64_t last = std::min<int64_t>(GetLength() - 3, clip.right / pitch + 1);
  if (last < first) return;
  const int64_t startPhase = CountResidues(first) % 3;
  // Letters at the row's pitch: the font's own width plus the spacing. The
  // width is measured without the spacing the caller left set (an extent
  // includes it), or a spacing of 0 would let the letters drift off their
  // columns.
  const int oldExtra = dc->SetTextCharacterExtra(0);
  CSize one = dc->GetTextExtent(u"M", 1);
  dc->SetTextCharacterExtra(std::max(0, pitch - int(one.cx)));
  for (int f = frame < 0 ? 0 : frame, row = 0; f <= (frame < 0 ? 2 : frame); ++f, ++row) {
    std::u16string text;
    text.reserve(size_t(last - first + 1));
    int64_t phase = startPhase;
    for (int64_t k = first; k <= last; ++k) {
      const char c = GetResidue(k);
      char16_t amino = u' ';
      if (c != ' ') {
        if (phase == f) amino = char16_t(static_cast<unsigned char>(TranslateTriple(code, *this, k)));
        phase = (phase + 1) % 3;
      }
      text += amino;
    }
    dc->TextOut(int(first * pitch), row * rowHeight, text);
  }
  dc->SetTextCharacterExtra(oldExtra);
}

// As a box, the letter is drawn again in its colour over an opaque caret background. Otherwise a
// black bar two pixels high goes under the letter cell. Both ways restore the context.
void CNucSequenceBase::DrawSelectedBase(CDC* dc, int x, int y, int64_t pos, uint32_t colour, int w, int h,
                                        bool boxCaret) const {
  if (boxCaret) {
    int oldMode = dc->SetBkMode(OPAQUE);
    COLORREF oldBk = dc->SetBkColor(kCaretBackground);
    COLORREF oldText = dc->SetTextColor(colour);
    char letter = GetResidue(pos);
    dc->TextOutA(x, y, &letter, 1);
    dc->SetTextColor(oldText);
    dc->SetBkColor(oldBk);
    dc->SetBkMode(oldMode);
  } else {
    dc->FillSolidRect(x, y + h - 1, w, 2, 0);
  }
}

// Draws letters at a fixed pitch, from two columns left of the clip box to 2 * W past its right
// edge, so partly visible letters come out whole. With quality there is a bar band above the
// letters, and numbers go above that. Gap spaces get no letter and no number, and a caret on a gap
// is drawn there at once. A caret on a base is drawn after the loop so nothing covers it. Returns
// the x just past the last column.
int CNucSequenceBase::DrawBaseRow(CDC* dc, int pitch, int64_t caretPos, bool boxCaret, int numberInterval,
                                  FontSizeEntry& font) {
  CRect clip;
  dc->GetClipBox(&clip);
  const int W = font.m_nAveWidth, H = font.m_nLineHeight;
  const int64_t first = std::max<int64_t>(0, clip.left / std::max(pitch, 1) - 2);
  CRowDrawingState state(dc, font.m_pFont);
  dc->SetTextCharacterExtra(0);

  const bool hasQuality = HasQuality();
  const int band = hasQuality ? H - H / 3 : 0;
  const int y = H + band;
  // Numbering resumes from the column before first, so it stays right when the clip starts
  // mid-sequence.
  int64_t number = first > 0 ? GetResidueNumber(first - 1, ' ') : 0;
  const int64_t length = GetLength();

  bool caretDrawn = false;
  int caretX = 0;
  COLORREF caretColour = 0;
  int64_t x = int64_t(pitch) * first;
  for (int64_t i = first; i < length && x < int64_t(clip.right) + 2 * W; ++i, x += pitch) {
    const char residue = GetResidue(i);
    if (residue == ' ') {
      if (i == caretPos) {
        CPen* oldPen = static_cast<CPen*>(dc->SelectStockObject(NULL_PEN));
        CBrush* oldBrush;
        if (boxCaret) {
          oldBrush = static_cast<CBrush*>(dc->SelectStockObject(LTGRAY_BRUSH));
          const int boxWidth = std::min(pitch, W);
          const int left = int(x) + (pitch - boxWidth) / 2;
          dc->Rectangle(left, y, left + boxWidth, y + H + 1);
        } else {
          oldBrush = static_cast<CBrush*>(dc->SelectStockObject(BLACK_BRUSH));
          dc->Rectangle(int(x), y + H - 1, int(x) + W, y + H + 1);
        }
        dc->SelectObject(oldBrush);
        dc->SelectObject(oldPen);
      }
      if (hasQuality) DrawQualityBar(dc, int(x), y, 0, W, band, i);
      continue;
    }
    const COLORREF colour = GetBaseColor(i);
    dc->SetTextColor(colour);
    dc->TextOutA(int(x), y, &residue, 1);
    if (hasQuality) DrawQualityBar(dc, int(x), y, colour, W, band, i);
    if (i == caretPos) {
      caretDrawn = true;
      caretX = int(x);
      caretColour = colour;
    }
    // With numberInterval 10, each tenth base gets a centred label: a two-digit one starts W / 2
    // left of the letter, with a tick pixel just above the quality band.
    if (++number % std::max(numberInterval, 1) == 0) {
      std::u16string text = FormatText(u"%Iu", {uint64_t(number)});
      dc->SetTextColor(0);
      dc->TextOut(int(x) + W / 2 - int(text.size()) * W / 2, y - H - band, text);
      dc->SetPixel(int(x) + W / 2, y - band - 1, 0);
    }
  }
  if (caretDrawn) DrawSelectedBase(dc, caretX, y, caretPos, caretColour, W, H, boxCaret);
  return int(x);
}

// Each letter is centred on its peak: the sample times zoom, shifted right 11 bits, less half the
// letter's width. For peak 1024, zoom 4096 and width 8, x = 2048 - 4 = 2044. Every base is tested
// against the clip because peaks have no fixed pitch. Quality bars fill the band from the row's
// top down to the letters.
void CTraceSequence::DrawBasesAtPeaks(CDC* dc, int zoom, int64_t caretPos, bool boxCaret, FontSizeEntry& font,
                                      bool showTranslation, bool showQuality, int geneticCode) {
  CRect clip;
  dc->GetClipBox(&clip);
  const int W = font.m_nAveWidth, H = font.m_nLineHeight;
  CRowDrawingState state(dc, font.m_pFont);
  const int* widths = font.GetCharWidths(dc);
  const bool bars = showQuality && HasQuality();
  const int top = bars ? H - H / 3 : 0;
  const int64_t length = GetLength();
  const int32_t* peaks = GetPeaks();

  bool caretDrawn = false;
  int caretX = 0;
  COLORREF caretColour = 0;
  for (int64_t i = 0; i < length; ++i) {
    const char residue = GetResidue(i);
    const int64_t x = ((int64_t(peaks[i]) * zoom) >> 11) - widths[uint8_t(residue)] / 2;
    if (x + W <= clip.left) continue;
    if (x >= clip.right) continue;
    const COLORREF colour = GetBaseColor(i);
    dc->SetTextColor(colour);
    dc->TextOutA(int(x), top, &residue, 1);
    if (bars) DrawQualityBar(dc, int(x), top, colour, W, top, i);
    if (i == caretPos) {
      caretDrawn = true;
      caretX = int(x);
      caretColour = colour;
    }
  }
  // Three staggered rows under the letters: the codon starting at each drawn
  // base, in the colour of its frame, so every reading frame can be followed
  // along the trace.
  if (showTranslation) {
    // The frame is the base index modulo 3 rather than a residue count, so rows and colours cycle
    // every three bases. The test i + 2 < length keeps each codon inside the sequence.
    for (int64_t i = 0; i + 2 < length; ++i) {
      const int64_t x = ((int64_t(peaks[i]) * zoom) >> 11) - widths[uint8_t(GetResidue(i))] / 2;
      if (x + W <= clip.left || x >= clip.right) continue;
      const char amino = TranslateCodon(geneticCode, *this, i);
      dc->SetTextColor(g_DisplayColors[kColorFrame1 + int(i % 3)]);
      dc->TextOutA(int(x), top + H + int(i % 3) * (H / 2), &amino, 1);
    }
  }
  if (caretDrawn) DrawSelectedBase(dc, caretX, top, caretPos, caretColour, W, H, boxCaret);
}

// Labels only the bases whose number is a multiple of interval. The loop starts at the base under
// the sample 2 * W left of the clip, inverting the zoom / 2048 scale, and ends once peaks pass 2 *
// W right of it. With origin 5 and interval 10, index 14 gets label 10.
void CTraceSequence::DrawBaseNumbers(CDC* dc, FontSizeEntry& font, int zoom, int interval, int64_t origin) const {
  if (zoom <= 0 || interval <= 0) return;
  CRect clip;
  dc->GetClipBox(&clip);
  const int W = font.m_nAveWidth, H = font.m_nLineHeight;
  CRowDrawingState state(dc, font.m_pFont);
  dc->SetTextColor(0);
  const int64_t length = GetLength();
  const int32_t* peaks = GetPeaks();
  const int64_t firstSample = (int64_t(clip.left) - 2 * W) * 2048 / zoom;
  for (int64_t i = firstSample < 0 ? 0 : FindBaseAtSample(firstSample); i < length; ++i) {
    const int64_t peakX = (int64_t(peaks[i]) * zoom) >> 11;
    if (peakX > int64_t(clip.right) + 2 * W) break;
    const int64_t number = i - origin + 1;
    if (number % interval != 0) continue;
    std::u16string text = FormatText(u"%Id", {number});
    const int64_t left = peakX - dc->GetTextExtent(text).cx / 2;
    if (left > clip.right) break;
    dc->TextOut(int(left), 0, text);
    dc->SetPixel(int(peakX), H - 1, 0);
  }
}
