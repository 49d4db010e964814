// The file-type settings: the extension and association of each row of the
// file-format table, and the reader options kept with them.
#pragma once

extern bool g_bFastqPlus64;   // FASTQ qualities with offset 64
extern bool g_bIgnoreSeqNames;  // keep the file name instead of the stored name
extern bool g_bFileTrimLowQ;  // trim low-quality ends when a trace file opens

// Per row: "FileType%dExt" (by settings index; an empty or invalid value keeps
// the default) then "FileType%dAssoc" (by row position); then the three
// reader options.
void LoadFileTypeSettings();
void SaveFileTypeSettings();
