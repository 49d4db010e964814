// The words of a PDF file as pdftotext -bbox places them: what printing
// tests check the printed pages with.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestData.h"

// One word of a PDF page as pdftotext places it, in points from the top.
struct PdfWord {
  int page;
  double xMin, yMin, xMax, yMax;
  std::string text;
};

struct PdfLayout {
  double width = 0, height = 0;
  int pages = 0;
  std::vector<PdfWord> words;
};

inline PdfLayout ReadPdfLayout(const std::string& pdf) {
  int status = 0;
  std::string html = RunCommand("pdftotext -bbox " + ShellQuote(pdf) + " - 2>&1", &status);
  EXPECT_EQ(status, 0) << html;
  PdfLayout out;
  auto number = [](const std::string& tag, const char* key) {
    size_t at = tag.find(std::string(key) + "=\"");
    return at == std::string::npos ? 0.0 : std::atof(tag.c_str() + at + std::strlen(key) + 2);
  };
  std::istringstream in(html);
  for (std::string line; std::getline(in, line);) {
    if (line.find("<page ") != std::string::npos) {
      ++out.pages;
      out.width = number(line, "width");
      out.height = number(line, "height");
    } else if (line.find("<word ") != std::string::npos) {
      size_t gt = line.find('>'), lt = line.find("</word>");
      out.words.push_back({out.pages, number(line, "xMin"), number(line, "yMin"), number(line, "xMax"),
                           number(line, "yMax"), line.substr(gt + 1, lt - gt - 1)});
    }
  }
  return out;
}
