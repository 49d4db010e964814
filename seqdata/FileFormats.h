// The table of file formats the user sees: display names, default extensions
// (which the user may change), whether the program opens the extension, and
// whether documents can be saved in the format. Built statically; changed only
// by the settings load and the defaults page.
#pragma once

#include <cstdint>

#include "seqdata/InputFile.h"

struct CFileFormat {
  FileType code;           // 0 ends the table
  int32_t settingsIndex;   // the number in "FileType%dExt"
  int32_t extEditId;       // extension edit box on the defaults page, 0 for none
  char16_t name[12];       // display name
  char16_t ext[8];         // extension with its dot
  int32_t assocCheckId;    // association check box, 0 for none
  uint8_t associate;       // the program opens files with this extension
  uint8_t saveFormat;      // offered by Save As
};

// 15 rows and an end row whose code is 0.
inline constexpr int kFileFormatRows = 15;
extern CFileFormat g_FileFormats[kFileFormatRows + 1];

// Reader options kept with the file-type settings.
extern bool g_bIgnoreSeqNames;  // keep the file name instead of the stored name
extern bool g_bFastqPlus64;     // FASTQ qualities with offset 64
extern bool g_bFileTrimLowQ;    // trim low-quality ends when a trace file opens

// Per row: "FileType%dExt" (by settings index; at most 7 characters, an empty
// value keeps the default) then "FileType%dAssoc" (by row position); then the
// three reader options.
void LoadFileTypeSettings();
void SaveFileTypeSettings();
