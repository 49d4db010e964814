/*
 * Keeps one GDI font for each pixel size asked of each of three process-wide families, together
 * with that font's metrics and character-width tables. GetSize returns the entry for a size, and
 * AddSize creates it on the first request: it makes the CFont and measures it on a
 * screen-compatible memory DC. GetCharWidths then builds one 256-entry width table for each pair
 * of printing flag and vertical DPI that the entry is drawn on. Entries and tables live in
 * std::list nodes, so references and pointers handed out stay valid as more are added. One
 * recursive lock guards everything, which lets GetSize call AddSize while it holds the lock.
 */
#include "shell/FontCache.h"

#include <mutex>

#include "platform/Dc.h"

namespace {
// Lookups and measuring may come from worker threads (measuring happens on
// images, never on windows), so the families share one lock.
std::recursive_mutex g_fontCacheLock;
}  // namespace

CFontFamily g_ArialFont(u"Arial", FW_NORMAL, OUT_DEFAULT_PRECIS, VARIABLE_PITCH, 0);
CFontFamily g_CourierFont(u"Courier", FW_NORMAL, OUT_TT_ONLY_PRECIS, FIXED_PITCH, 1);
CFontFamily g_CourierBoldFont(u"Courier", FW_BOLD, OUT_TT_ONLY_PRECIS, FIXED_PITCH, 2);

FontSizeEntry::~FontSizeEntry() { delete m_pFont; }

int* FontSizeEntry::GetCharWidths(CDC* dc) {
  std::lock_guard<std::recursive_mutex> lock(g_fontCacheLock);
  const bool printing = dc->IsPrinting();
  const int dpi = dc->GetDeviceCaps(LOGPIXELSY);
  // The key is the printing flag plus LOGPIXELSY, so a 96-DPI screen and a 600-DPI printer each
  // get their own table.
  for (WidthTable& t : m_tables)
    if (t.printing == printing && t.dpi == dpi) return t.widths;
  WidthTable& t = m_tables.emplace_back();
  t.printing = printing;
  t.dpi = dpi;
  CFont* old = dc->SelectObject(m_pFont);
  // Widths come from GetCharWidth32; if that fails, each width is the sum of the character's A, B
  // and C spacing; if that fails too, every character gets the average width.
  if (!dc->GetCharWidth32(0, 255, t.widths)) {
    ABC abc[256];
    if (dc->GetCharABCWidths(0, 255, abc)) {
      for (int i = 0; i < 256; ++i) t.widths[i] = abc[i].abcA + int(abc[i].abcB) + abc[i].abcC;
    } else {
      for (int i = 0; i < 256; ++i) t.widths[i] = m_nAveWidth;
    }
  }
  dc->SelectObject(old);
  // Points into a list node, so it stays valid after later tables are added.
  if (!m_pCharWidths) m_pCharWidths = t.widths;
  return t.widths;
}

CFontFamily::CFontFamily(const char16_t* face, int weight, BYTE outPrecision, BYTE pitchAndFamily, BYTE id)
    : m_face(face), m_nWeight(weight), m_outPrecision(outPrecision), m_pitchAndFamily(pitchAndFamily), m_id(id) {}

FontSizeEntry& CFontFamily::GetSize(int size) {
  std::lock_guard<std::recursive_mutex> lock(g_fontCacheLock);
  for (FontSizeEntry& e : m_sizes)
    if (e.m_nSize == size) return e;
  return AddSize(size);
}

FontSizeEntry& CFontFamily::AddSize(int size) {
  std::lock_guard<std::recursive_mutex> lock(g_fontCacheLock);
  FontSizeEntry& e = m_sizes.emplace_back();
  delete e.m_pFont;
  e.m_pFont = new CFont;
  // A negative height asks GDI for a character height of size pixels rather than a cell height.
  e.m_pFont->CreateFont(-size, 0, 0, 0, m_nWeight, FALSE, FALSE, FALSE, ANSI_CHARSET, m_outPrecision,
                        CLIP_DEFAULT_PRECIS, DRAFT_QUALITY, m_pitchAndFamily, m_face.c_str());
  e.m_nSize = size;
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CFont* old = dc.SelectObject(e.m_pFont);
  TEXTMETRIC tm{};
  dc.GetTextMetrics(&tm);
  e.m_nAveWidth = tm.tmAveCharWidth;
  e.m_nLineHeight = tm.tmHeight;
  dc.SelectObject(old);
  dc.DeleteDC();
  return e;
}
