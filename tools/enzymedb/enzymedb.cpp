// enzymedb: builds the enzyme database the program ships from a REBASE file
// in Bairoch format, with the program's own import.
//
//   enzymedb REBASE-FILE DATABASE-FILE
//
// Exit status 1, with the reason on standard error, when the REBASE file
// cannot be read or holds no enzyme.
#include <cstdio>
#include <string>

#include "seqdata/REDatabase.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: enzymedb REBASE-FILE DATABASE-FILE\n");
    return 2;
  }
  try {
    CREDatabase db;
    int n = db.ImportRebase(argv[1]);
    if (n == 0) {
      std::fprintf(stderr, "enzymedb: %s: %s\n", argv[1], Utf16ToUtf8(RebaseNoEnzymesMessage()).c_str());
      return 1;
    }
    db.Save(argv[2]);
    std::printf("%s: %zu enzymes in %zu groups\n", argv[2], db.m_Enzymes.size(), db.m_Groups.size());
  } catch (const CException& e) {
    std::fprintf(stderr, "enzymedb: %s\n", Utf16ToUtf8(e.GetErrorText()).c_str());
    return 1;
  }
  return 0;
}
