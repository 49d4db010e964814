// A small PDF 1.4 writer for text pages: one catalog, one page tree, fonts,
// pages with one content stream of text runs each, a procedure set and the
// cross-reference table. Only the standard Type 1 fonts are used, so nothing
// is embedded. No Qt: the writer only needs the platform's files.
#pragma once

#include <cstdint>
#include <string>

class CPdfObject {
 public:
  CPdfObject(int32_t number) : m_nNumber(number) {}
  virtual ~CPdfObject() = default;
  // Appends the object's entry for a page's resource dictionary into buffer
  // (room characters left); returns the characters written.
  virtual int GetResourceEntry(char* buffer, int room) { return 0; }
  // Appends the object to out; its offset is where it starts.
  virtual void Write(std::string& out) = 0;

  int32_t m_nOffset = 0;
  int32_t m_nNumber;
  CPdfObject* m_pNext = nullptr;

 protected:
  // Records the file position and writes the object's header line.
  void WriteHeader(std::string& out);
};

class CPdfDraw {
 public:
  virtual ~CPdfDraw() = default;
  virtual void Append(std::string& stream) {}
  CPdfDraw* m_pNext = nullptr;
};

// A line of text. Backslashes and parentheses are escaped, so any text is safe.
class CPdfText : public CPdfDraw {
 public:
  CPdfText(std::string text, int32_t x, int32_t y, int32_t fontNumber = 1, int32_t fontSize = 12)
      : m_text(std::move(text)), m_x(x), m_y(y), m_nFont(fontNumber), m_nFontSize(fontSize) {}
  void Append(std::string& stream) override;

  std::string m_text;
  int32_t m_x, m_y, m_nFont, m_nFontSize;
};

class CPdfCatalog : public CPdfObject {
 public:
  CPdfCatalog(int32_t number, int32_t pages) : CPdfObject(number), m_nPages(pages) {}
  void Write(std::string& out) override;
  int32_t m_nPages;
};

class CPdfPage;

class CPdfPageTree : public CPdfObject {
 public:
  explicit CPdfPageTree(int32_t number) : CPdfObject(number) {}
  void Write(std::string& out) override;
  CPdfPage* m_pFirstPage = nullptr;
};

class CPdfFont : public CPdfObject {
 public:
  CPdfFont(int32_t number, int32_t subtype, int32_t fontNumber, std::string baseFont)
      : CPdfObject(number), m_nSubtype(subtype), m_nFontNumber(fontNumber), m_baseFont(std::move(baseFont)) {}
  int GetResourceEntry(char* buffer, int room) override;
  void Write(std::string& out) override;
  int32_t m_nSubtype;
  int32_t m_nFontNumber;
  std::string m_baseFont;
};

class CPdfContent : public CPdfObject {
 public:
  explicit CPdfContent(int32_t number) : CPdfObject(number) {}
  ~CPdfContent() override;
  // Appends a run at the end of the run list; the content owns it.
  void AddRun(CPdfDraw* run);
  void Write(std::string& out) override;
  CPdfDraw* m_pFirstRun = nullptr;
};

class CPdfPage : public CPdfObject {
 public:
  CPdfPage(int32_t number, CPdfContent* content, const int32_t mediaBox[4], int32_t parent);
  void Write(std::string& out) override;
  CPdfContent* m_pContent;
  int32_t m_mediaBox[4];
  int32_t m_nParent;
  std::string m_resources;
  CPdfPage* m_pNextPage = nullptr;
};

class CPdfProcSet : public CPdfObject {
 public:
  explicit CPdfProcSet(int32_t number) : CPdfObject(number) {}
  int GetResourceEntry(char* buffer, int room) override;
  void Write(std::string& out) override;
};

class CPdfFile {
 public:
  // Catalog 1, page tree 2 and the Courier font 3, as every export needs them.
  CPdfFile();
  ~CPdfFile();
  CPdfFile(const CPdfFile&) = delete;
  CPdfFile& operator=(const CPdfFile&) = delete;

  // A new page (number n) with its content (n + 1); the caller appends runs.
  CPdfContent* AddPage(const int32_t mediaBox[4]);
  // Writes the whole file through the safe save: a failure throws
  // CFileException and leaves an existing file as it was.
  void Write(const std::string& path);
  // The file's bytes as Write puts them on disk.
  std::string GetBytes();

  CPdfObject* m_pFirstObject = nullptr;
  CPdfPageTree* m_pPageTree = nullptr;
  int32_t m_nNextNumber = 3;

 private:
  void Append(CPdfObject* object);
};

std::string MakeCourierFontName();
