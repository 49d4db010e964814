// seqdump: opens each file named on the command line with the program's own
// readers and prints what was read, one "key<TAB>value" line each, so that
// scripts and tests can compare the program's reading with other readers.
//
//   file      the path
//   length    bytes
//   type      the FileType code
//   error     the message when a reader refused the file
//
// Exit status 1 when any file was refused, 0 otherwise.
#include <cstdio>
#include <string>

#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "seqdata/InputFile.h"

namespace {

void Line(const char* key, const std::string& value) { std::printf("%s\t%s\n", key, value.c_str()); }

bool DumpFile(const std::string& path) {
  Line("file", path);
  try {
    CInputFile file(path);
    file.TakeLength();
    Line("length", std::to_string(file.m_nLength));
    Line("type", std::to_string(file.m_nFileType));
    return true;
  } catch (const CException& e) {
    std::string text = Utf16ToUtf8(e.GetErrorText());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    Line("error", text);
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool ok = true;
  for (int i = 1; i < argc; ++i) ok = DumpFile(argv[i]) && ok;
  std::fflush(stdout);
  return ok ? 0 : 1;
}
