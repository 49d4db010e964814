// The edit view's printing: its text laid out for the printer page.
#include <algorithm>

#include "platform/EditView.h"
#include "platform/Print.h"

namespace {
// Tabs become blanks up to the next stop of eight columns.
std::u16string ExpandTabs(std::u16string_view line) {
  // Columns are counted on the output, so earlier expansions shift later stops. For example,
  // "ab\tc" becomes "ab", six blanks and "c". Carriage returns are dropped.
  std::u16string out;
  out.reserve(line.size());
  for (char16_t c : line) {
    if (c == u'\t') out.append(8 - out.size() % 8, u' ');
    else if (c != u'\r') out += c;
  }
  return out;
}

// Cuts line into pieces no wider than width, preferring to break after a
// blank; a piece holds at least one character.
void WrapLine(CDC* dc, const std::u16string& line, int width, std::vector<std::u16string>& out) {
  // An empty line still takes one printed line.
  if (line.empty()) {
    out.emplace_back();
    return;
  }
  size_t start = 0;
  while (start < line.size()) {
    const std::u16string_view rest(line.data() + start, line.size() - start);
    // The whole remainder is measured first; if it fits, it ends the loop as the last piece.
    if (dc->GetTextExtent(rest).cx <= width) {
      out.emplace_back(rest);
      break;
    }
    // The longest prefix that fits, by bisection (extents grow with length).
    size_t lo = 1, hi = rest.size();
    while (lo < hi) {
      size_t mid = (lo + hi + 1) / 2;
      if (dc->GetTextExtent(rest.substr(0, mid)).cx <= width) lo = mid;
      else hi = mid - 1;
    }
    size_t cut = lo;
    size_t blank = rest.substr(0, lo).find_last_of(u' ');
    // The cut falls after the last blank inside the fitting prefix, keeping the blank on this
    // piece. A blank at position 0 is ignored, since it would leave a piece of just that blank.
    // Example: "aa bb cc" with six characters fitting cuts into "aa bb " and "cc".
    if (blank != std::u16string_view::npos && blank > 0) cut = blank + 1;
    out.emplace_back(rest.substr(0, cut));
    start += cut;
  }
}
}  // namespace

void CEditView::OnBeginPrinting(CDC* dc, CPrintInfo* info) {
  m_printFont = std::make_unique<CFont>();
  // The screen pixel size is scaled from 96 dpi to the printer's vertical dpi: 12 pixels at 600
  // dpi gives 75. The negative height requests that character height.
  m_printFont->CreateFont(-MulDiv(m_printPixels, dc->GetDeviceCaps(LOGPIXELSY), 96), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                          DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          int(FIXED_PITCH) | int(FF_MODERN), m_printFace.c_str());
  CFont* old = dc->SelectObject(m_printFont.get());
  TEXTMETRIC tm;
  dc->GetTextMetrics(&tm);
  m_printLineHeight = std::max<int>(1, tm.tmHeight + tm.tmExternalLeading);
  // Both the line height and the lines per page are at least 1, so the divisions below and in
  // OnPrint never divide by zero.
  m_printLinesPerPage = std::max(1, dc->GetDeviceCaps(VERTRES) / m_printLineHeight);
  const int width = std::max(1, dc->GetDeviceCaps(HORZRES));
  m_printLines.clear();
  const std::u16string text = GetText();
  size_t pos = 0;
  // Using <= makes the text after the last newline its own line. Text ending in a newline
  // therefore adds a final empty line, and empty text gives one empty line.
  while (pos <= text.size()) {
    size_t end = text.find(u'\n', pos);
    if (end == std::u16string::npos) end = text.size();
    WrapLine(dc, ExpandTabs(std::u16string_view(text).substr(pos, end - pos)), width, m_printLines);
    pos = end + 1;
  }
  dc->SelectObject(old);
  // Rounds up: 130 lines at 60 a page gives 3 pages. The clamp keeps at least one page and bounds
  // the count to the page-number range.
  const size_t pages = (m_printLines.size() + size_t(m_printLinesPerPage) - 1) / size_t(m_printLinesPerPage);
  info->SetMaxPage(UINT(std::clamp<size_t>(pages, 1, 0xFFFE)));
}

void CEditView::OnPrint(CDC* dc, CPrintInfo* info) {
  // With no font, OnBeginPrinting has not run or OnEndPrinting has already freed it, so nothing is
  // printed.
  if (!m_printFont) return;
  CFont* old = dc->SelectObject(m_printFont.get());
  dc->SetTextColor(RGB(0, 0, 0));
  dc->SetBkMode(TRANSPARENT);
  const size_t first = size_t(info->m_nCurPage - 1) * size_t(m_printLinesPerPage);
  const size_t last = std::min(m_printLines.size(), first + size_t(m_printLinesPerPage));
  for (size_t i = first; i < last; ++i) dc->TextOut(0, int(i - first) * m_printLineHeight, m_printLines[i]);
  dc->SelectObject(old);
}

void CEditView::OnEndPrinting(CDC*, CPrintInfo*) {
  m_printLines.clear();
  m_printFont.reset();
}
