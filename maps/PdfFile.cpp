/*
 * Builds a PDF file in memory. CPdfFile keeps its objects in one linked list in number order:
 * catalog 1, page tree 2, Courier font 3, then each page followed by its content. GetBytes gathers
 * the resource entries of all objects into one dictionary copied into every page. It then writes
 * each object, recording its offset, adds a procedure set numbered after the last object, and ends
 * with the cross-reference table and trailer. The table lists offsets in list order from object 1,
 * so list order must match object numbers.
 */
#include "maps/PdfFile.h"

#include <cstdio>
#include <cstring>

#include "platform/core/SafeSave.h"

namespace {

template <typename... Args>
void AppendF(std::string& out, const char* format, Args... args) {
  // Measures with a null buffer, grows out by one more byte for the terminator snprintf writes,
  // then trims that byte.
  int n = std::snprintf(nullptr, 0, format, args...);
  size_t at = out.size();
  out.resize(at + size_t(n) + 1);
  std::snprintf(out.data() + at, size_t(n) + 1, format, args...);
  out.resize(at + size_t(n));
}

// The object's entry appended into a fixed-room buffer as the page's
// resource text; entries that do not fit are left out.
int AppendEntry(char* buffer, int room, const char* format, int a, int b = 0) {
  if (room <= 0) return 0;
  int n = std::snprintf(buffer, size_t(room), format, a, b);
  // A truncated entry counts 0 characters, so the next entry overwrites its partial text and the
  // dictionary holds only whole entries.
  return n < 0 || n >= room ? 0 : n;
}

}  // namespace

std::string MakeCourierFontName() { return "Courier"; }

void CPdfObject::WriteHeader(std::string& out) {
  // Text position equals file offset because out starts at the file's first byte, as the
  // cross-reference table needs.
  m_nOffset = int32_t(out.size());
  AppendF(out, "%d 0 obj\n", m_nNumber);
}

void CPdfText::Append(std::string& stream) {
  // A string literal ends at an unbalanced parenthesis and a backslash starts
  // an escape: both are escaped so that any text shows as it is.
  std::string text;
  text.reserve(m_text.size());
  for (char c : m_text) {
    // "a(b" becomes "a\(b".
    if (c == '\\' || c == '(' || c == ')') text += '\\';
    text += c;
  }
  // One text object per run: font /F<n> at its size, moved to (x, y), showing the string.
  AppendF(stream, "BT\n/F%d %d Tf\n%d %d Td\n(%s) Tj\nET\n", m_nFont, m_nFontSize, m_x, m_y, text.c_str());
}

void CPdfCatalog::Write(std::string& out) {
  WriteHeader(out);
  AppendF(out, "<< /Type /Catalog\n/Pages %d 0 R\n>>\nendobj\n", m_nPages);
}

void CPdfPageTree::Write(std::string& out) {
  WriteHeader(out);
  out += "<< /Type /Pages\n/Kids [";
  int count = 0;
  // Kids follows the page chain, and the same loop counts the pages for /Count.
  for (CPdfPage* p = m_pFirstPage; p; p = p->m_pNextPage, ++count) AppendF(out, " %d 0 R", p->m_nNumber);
  AppendF(out, "]\n/Count %d\n>>\nendobj\n", count);
}

int CPdfFont::GetResourceEntry(char* buffer, int room) {
  return AppendEntry(buffer, room, "/Font << /F%d %d 0 R >>\n", m_nFontNumber, m_nNumber);
}

void CPdfFont::Write(std::string& out) {
  WriteHeader(out);
  AppendF(out, "<< /Type /Font\n/Subtype /Type%d\n/BaseFont /%s\n>>\nendobj\n", m_nSubtype, m_baseFont.c_str());
}

CPdfContent::~CPdfContent() {
  for (CPdfDraw* r = m_pFirstRun; r;) {
    CPdfDraw* next = r->m_pNext;
    delete r;
    r = next;
  }
}

void CPdfContent::AddRun(CPdfDraw* run) {
  CPdfDraw** link = &m_pFirstRun;
  while (*link) link = &(*link)->m_pNext;
  *link = run;
}

void CPdfContent::Write(std::string& out) {
  WriteHeader(out);
  std::string stream;
  for (CPdfDraw* r = m_pFirstRun; r; r = r->m_pNext) r->Append(stream);
  // /Length is the stream's byte count; the stream ends with the newline after ET, so endstream
  // starts a line.
  AppendF(out, "<< /Length %d >>\nstream\n", int(stream.size()));
  out += stream;
  out += "endstream\nendobj\n";
}

CPdfPage::CPdfPage(int32_t number, CPdfContent* content, const int32_t mediaBox[4], int32_t parent)
    : CPdfObject(number), m_pContent(content), m_nParent(parent) {
  std::memcpy(m_mediaBox, mediaBox, sizeof m_mediaBox);
}

void CPdfPage::Write(std::string& out) {
  WriteHeader(out);
  AppendF(out, "<< /Type /Page\n/Parent %d 0 R\n/MediaBox [%d %d %d %d]\n/Contents %d 0 R\n/Resources << %s>>\n>>\nendobj\n",
          m_nParent, m_mediaBox[0], m_mediaBox[1], m_mediaBox[2], m_mediaBox[3], m_pContent->m_nNumber,
          m_resources.c_str());
}

int CPdfProcSet::GetResourceEntry(char* buffer, int room) {
  return AppendEntry(buffer, room, "/ProcSet %d 0 R\n", m_nNumber);
}

void CPdfProcSet::Write(std::string& out) {
  WriteHeader(out);
  out += "[/PDF /Text]\nendobj\n";
}

CPdfFile::CPdfFile() {
  m_pFirstObject = new CPdfCatalog(1, 2);
  m_pPageTree = new CPdfPageTree(2);
  m_pFirstObject->m_pNext = m_pPageTree;
  // Subtype 1 writes /Type1, and font number 1 is the /F1 that CPdfText uses by default.
  Append(new CPdfFont(3, 1, 1, MakeCourierFontName()));
  m_nNextNumber = 4;
}

CPdfFile::~CPdfFile() {
  for (CPdfObject* o = m_pFirstObject; o;) {
    CPdfObject* next = o->m_pNext;
    delete o;
    o = next;
  }
}

void CPdfFile::Append(CPdfObject* object) {
  CPdfObject** link = &m_pFirstObject;
  while (*link) link = &(*link)->m_pNext;
  *link = object;
}

CPdfContent* CPdfFile::AddPage(const int32_t mediaBox[4]) {
  // The page takes the next number and its content the one after; both go onto the list in that
  // order, keeping numbers and list order together.
  auto* content = new CPdfContent(m_nNextNumber + 1);
  auto* page = new CPdfPage(m_nNextNumber, content, mediaBox, m_pPageTree->m_nNumber);
  CPdfPage** link = &m_pPageTree->m_pFirstPage;
  while (*link) link = &(*link)->m_pNextPage;
  *link = page;
  Append(page);
  Append(content);
  m_nNextNumber += 2;
  return content;
}

std::string CPdfFile::GetBytes() {
  // One 256-byte dictionary is shared by all pages; AppendEntry drops entries that do not fit.
  char resources[256] = {};
  int used = 0;
  for (CPdfObject* o = m_pFirstObject; o; o = o->m_pNext)
    used += o->GetResourceEntry(resources + used, int(sizeof resources) - used);
  // The procedure set takes the next number; the count is not kept, so a
  // second write gives the same bytes.
  CPdfProcSet procSet(m_nNextNumber);
  // Object 0 plus numbers 1..m_nNextNumber: with one page m_nNextNumber is 6, the procedure set is
  // 6, and /Size is 7.
  const int size = m_nNextNumber + 1;
  used += procSet.GetResourceEntry(resources + used, int(sizeof resources) - used);
  for (CPdfPage* p = m_pPageTree->m_pFirstPage; p; p = p->m_pNextPage) p->m_resources.assign(resources, size_t(used));

  std::string out = "%PDF-1.4\n";
  for (CPdfObject* o = m_pFirstObject; o; o = o->m_pNext) o->Write(out);
  procSet.Write(out);
  int xref = int(out.size());
  // Each entry is exactly 20 bytes with "\r\n"; entry 0 is the free-list head with generation
  // 65535.
  AppendF(out, "xref\n0 %d\n0000000000 65535 f\r\n", size);
  for (CPdfObject* o = m_pFirstObject; o; o = o->m_pNext) AppendF(out, "%010d 00000 n\r\n", o->m_nOffset);
  AppendF(out, "%010d 00000 n\r\n", procSet.m_nOffset);
  // "%%%%" prints as "%%", so the file ends with %%EOF.
  AppendF(out, "trailer\n<< /Size %d\n/Root 1 0 R\n>>\nstartxref\n%d\n%%%%EOF", size, xref);
  return out;
}

void CPdfFile::Write(const std::string& path) {
  std::string bytes = GetBytes();
  SaveFileSafely(path, bytes.data(), bytes.size());
}
