// The three process-wide font families. A family makes a font for a pixel
// size the first time the size is asked for, measures it once and keeps it
// for the run, so drawing code can ask for Courier at 12 pixels on every
// paint without creating fonts.
#pragma once

#include <list>
#include <string>

#include "platform/Gdi.h"

class CDC;

struct FontSizeEntry {
  FontSizeEntry() = default;
  FontSizeEntry(const FontSizeEntry&) = delete;
  FontSizeEntry& operator=(const FontSizeEntry&) = delete;
  ~FontSizeEntry();

  // Width of each character 0..255 in this font on dc's kind of device
  // (screen and printer each get their own table); built once per device.
  int* GetCharWidths(CDC* dc);

  int* m_pCharWidths = nullptr;  // the first table built
  CFont* m_pFont = nullptr;
  int m_nSize = 0;        // character height in pixels: the key
  int m_nAveWidth = 0;    // tmAveCharWidth
  int m_nLineHeight = 0;  // tmHeight

 private:
  struct WidthTable {
    bool printing;
    int dpi;
    int widths[256];
  };
  std::list<WidthTable> m_tables;
};

class CFontFamily {
 public:
  CFontFamily(const char16_t* face, int weight, BYTE outPrecision, BYTE pitchAndFamily, BYTE id);
  CFontFamily(const CFontFamily&) = delete;
  CFontFamily& operator=(const CFontFamily&) = delete;

  // The entry of that size (equal sizes only), made on first request. The
  // reference stays valid for the whole run.
  FontSizeEntry& GetSize(int size);
  // Appends and fills a new entry.
  FontSizeEntry& AddSize(int size);

  const std::u16string& GetFace() const { return m_face; }
  BYTE GetId() const { return m_id; }
  size_t GetSizeCount() const { return m_sizes.size(); }

 private:
  std::u16string m_face;
  std::list<FontSizeEntry> m_sizes;  // in order of first request; never moved
  int m_nWeight;
  BYTE m_outPrecision;
  BYTE m_pitchAndFamily;
  BYTE m_id;
};

extern CFontFamily g_ArialFont;        // id 0
extern CFontFamily g_CourierFont;      // id 1
extern CFontFamily g_CourierBoldFont;  // id 2
