// The table of file formats the user sees: display names, default extensions
// (the user may change them), whether the program opens files with the
// extension, and whether documents can be saved in the format.
#pragma once

#include <cstdint>
#include <string_view>

#include "seqdata/InputFile.h"

struct CFileFormat {
  FileType m_nType;          // 0 ends the table
  int32_t m_nSettingsIndex;  // n of the setting "FileType%dExt"
  int32_t m_nExtEditId;      // extension edit box on the defaults page; rows sharing one share the extension
  char16_t m_szName[12];
  char16_t m_szExt[8];       // with its leading '.'
  int32_t m_nAssocCheckId;   // association check box; only these rows get a filter line and an association
  bool m_bAssociate;         // kept in "FileType%dAssoc" by row position
  bool m_bSaveFormat;
};

constexpr int kFileFormatRows = 15;
extern CFileFormat g_FileFormats[kFileFormatRows + 1];

// An extension the user may give a format: a '.', then 1 to 6 ASCII letters
// or digits. Anything else could break the open dialog's filters or the
// association entries.
bool IsValidFormatExtension(std::u16string_view ext);
// Sets the extension of the row and of every row sharing its edit box. A
// missing leading '.' is added; an invalid extension changes nothing and
// gives false.
bool SetFormatExtension(int row, std::u16string_view ext);
// The row of a FileType, or -1.
int FindFileFormat(FileType type);
