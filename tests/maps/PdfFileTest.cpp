/*
 * Tests CPdfFile output: the exact bytes of a one-page file, object numbering as pages are added,
 * escaping in text runs, acceptance by external PDF tools, and failure on unwritable paths. Each
 * test builds pages with AddPage and runs with AddRun, then reads the result through Write to a
 * scratch file or through GetBytes.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "maps/PdfFile.h"
#include "platform/core/Exception.h"
#include "platform/core/File.h"
#include "support/TestData.h"

namespace {

// Media box in points, written out as "[0 0 595 841]".
const int32_t kA4[4] = {0, 0, 595, 841};

// Writes to the scratch path and returns the file's bytes as a string, so tests can compare the
// output of Write with the output of GetBytes.
std::string WritePdf(CPdfFile& pdf, ScratchFile& file) {
  pdf.Write(file.Path());
  auto bytes = ReadAllBytes(file.Path());
  return std::string(bytes.begin(), bytes.end());
}

// The shell's command -v exits 0 only when the tool is on PATH; tests use this to skip.
bool HaveTool(const char* name) {
  int status = 0;
  RunCommand(std::string("command -v ") + name + " >/dev/null", &status);
  return status == 0;
}

TEST(PdfFile, OnePageIsByteExact) {
  CPdfFile pdf;
  CPdfContent* content = pdf.AddPage(kA4);
  content->AddRun(new CPdfText("ACGT", 10, 20));

  // The stream length 35 counts the run text from BT through the newline after ET.
  const char* objects[] = {
      "1 0 obj\n<< /Type /Catalog\n/Pages 2 0 R\n>>\nendobj\n",
      "2 0 obj\n<< /Type /Pages\n/Kids [ 4 0 R]\n/Count 1\n>>\nendobj\n",
      "3 0 obj\n<< /Type /Font\n/Subtype /Type1\n/BaseFont /Courier\n>>\nendobj\n",
      ("4 0 obj\n<< /Type /Page\n/Parent 2 0 R\n/MediaBox [0 0 595 841]\n/Contents 5 0 R\n"
       "/Resources << /Font << /F1 3 0 R >>\n/ProcSet 6 0 R\n>>\n>>\nendobj\n"),
      "5 0 obj\n<< /Length 35 >>\nstream\nBT\n/F1 12 Tf\n10 20 Td\n(ACGT) Tj\nET\nendstream\nendobj\n",
      "6 0 obj\n[/PDF /Text]\nendobj\n",
  };
  std::string expected = "%PDF-1.4\n";
  // Each in-use entry is a 10-digit zero-padded offset plus " 00000 n\r\n", 20 bytes in all. The
  // offset is the size of expected before the object is appended, so object 1 (after "%PDF-1.4\n")
  // gets 0000000009.
  std::string xref = "xref\n0 7\n0000000000 65535 f\r\n";
  for (const char* o : objects) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", expected.size());
    xref += line;
    expected += o;
  }
  // startxref holds the offset of the "xref" keyword, which is the size once all objects are
  // appended.
  std::string startxref = std::to_string(expected.size());
  expected += xref + "trailer\n<< /Size 7\n/Root 1 0 R\n>>\nstartxref\n" + startxref + "\n%%EOF";

  ScratchFile file(std::string(), "one.pdf");
  EXPECT_EQ(WritePdf(pdf, file), expected);
  // Writing again gives the same file.
  EXPECT_EQ(pdf.GetBytes(), expected);
}

TEST(PdfFile, PageNumberingAndStructure) {
  struct Case {
    int pages;
    const char* kids;
    const char* procSetEntry;
    const char* size;
  } cases[] = {
      {0, "/Kids []\n/Count 0", "4 0 obj\n[/PDF /Text]", "/Size 5\n"},
      {3, "/Kids [ 4 0 R 6 0 R 8 0 R]\n/Count 3", "10 0 obj\n[/PDF /Text]", "/Size 11\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pages);
    CPdfFile pdf;
    for (int i = 0; i < c.pages; ++i) {
      CPdfContent* content = pdf.AddPage(kA4);
      // Objects 1 to 3 are the catalog, page tree and font, so page i is object 4+2i and its
      // content is 5+2i. The ProcSet follows the last page at 4+2n, which is 10 for three pages,
      // and /Size is 2n+5.
      EXPECT_EQ(content->m_nNumber, 5 + 2 * i);
    }
    std::string bytes = pdf.GetBytes();
    EXPECT_NE(bytes.find(c.kids), std::string::npos);
    EXPECT_NE(bytes.find(c.procSetEntry), std::string::npos);
    EXPECT_NE(bytes.find(c.size), std::string::npos);
    // A content without runs has an empty stream.
    if (c.pages) {
      EXPECT_NE(bytes.find("<< /Length 0 >>\nstream\nendstream\nendobj\n"), std::string::npos);
    }
    // Every cross-reference line is 20 bytes, the offsets pointing at their objects.
    size_t x = bytes.find("xref\n");
    size_t first = bytes.find("0000000000 65535 f\r\n", x);
    ASSERT_NE(first, std::string::npos);
    size_t entries = 0;
    // Steps past the free entry 20 bytes at a time until "trailer". Entry k must point at "k 0
    // obj", a string of k's digits plus 6 bytes.
    for (size_t at = first + 20; bytes.compare(at, 7, "trailer") != 0; at += 20, ++entries) {
      ASSERT_EQ(bytes.compare(at + 10, 10, " 00000 n\r\n"), 0);
      size_t offset = std::stoul(bytes.substr(at, 10));
      EXPECT_EQ(bytes.compare(offset, std::to_string(entries + 1).size() + 6, std::to_string(entries + 1) + " 0 obj"), 0);
    }
    // The count is 2n+4 because /Size also counts the free entry 0.
    EXPECT_EQ(entries, size_t(c.pages * 2 + 4));
  }
}

TEST(PdfFile, TextRunsEscapeDelimiters) {
  std::string stream;
  // Parentheses and backslashes each gain a leading backslash, so the literal string stays
  // balanced.
  CPdfText("a(b)c\\", 1, 2, 1, 12).Append(stream);
  EXPECT_EQ(stream, "BT\n/F1 12 Tf\n1 2 Td\n(a\\(b\\)c\\\\) Tj\nET\n");
}

// The file as PDF readers see it: pages, version, size and the text back.
TEST(PdfFile, ReadersAcceptTheFile) {
  if (!HaveTool("pdfinfo")) GTEST_SKIP() << "poppler-utils not installed";
  CPdfFile pdf;
  const char* lines[] = {"1 ACGTACGTAC GTACG", "(paren) \\back\\ slash", "  M  R  *  "};
  for (int page = 0; page < 2; ++page) {
    CPdfContent* content = pdf.AddPage(kA4);
    // Each line sits 14 points below the previous one, starting at y 780.
    for (int i = 0; i < 3; ++i) content->AddRun(new CPdfText(lines[i], 56, 780 - 14 * i));
  }
  ScratchFile file(std::string(), "out.pdf");
  WritePdf(pdf, file);
  // tr -s squeezes runs of spaces, so the matches do not depend on pdfinfo's column alignment.
  std::string info = RunCommand("pdfinfo " + ShellQuote(file.Path()) + " 2>&1 | tr -s ' '");
  EXPECT_NE(info.find("Pages: 2\n"), std::string::npos) << info;
  EXPECT_NE(info.find("PDF version: 1.4\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Page size: 595 x 841 pts"), std::string::npos) << info;
  EXPECT_EQ(info.find("Error"), std::string::npos) << info;
  std::string text = RunCommand("pdftotext -layout " + ShellQuote(file.Path()) + " - 2>&1");
  EXPECT_NE(text.find("1 ACGTACGTAC GTACG"), std::string::npos) << text;
  EXPECT_NE(text.find("(paren) \\back\\ slash"), std::string::npos) << text;
  if (HaveTool("qpdf")) {
    int status = -1;
    std::string check = RunCommand("qpdf --check " + ShellQuote(file.Path()) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
  }
}

TEST(PdfFile, FailedWriteThrowsAndKeepsOldFile) {
  CPdfFile pdf;
  pdf.AddPage(kA4);
  EXPECT_THROW(pdf.Write("/nonexistent-folder/x.pdf"), CFileException);
  // Root ignores directory permissions, so the rest of the test could not fail.
  if (geteuid() == 0) return;  // root writes anywhere
  ScratchFile old(std::string("old"), "old.pdf");
  std::string folder = old.Path().substr(0, old.Path().rfind('/'));
  // Mode 0500 removes write permission from the folder. The write must throw and leave old.pdf
  // holding "old"; 0700 restores the folder so it can be cleaned up.
  chmod(folder.c_str(), 0500);
  EXPECT_THROW(pdf.Write(old.Path()), CFileException);
  chmod(folder.c_str(), 0700);
  auto kept = ReadAllBytes(old.Path());
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "old");
}

}  // namespace
