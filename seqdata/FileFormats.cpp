/*
 * Holds the program's table of file formats, which ends in a sentinel row of type 0, and the
 * operations on it. SetFormatExtension checks a new extension and writes it into the row and into
 * every row that shares that row's extension edit box. FindFileFormat maps a FileType to its row
 * by linear search.
 */
#include "seqdata/FileFormats.h"

#include <algorithm>
#include <string>

// Rows with the same edit id (both FASTA rows, both GCG rows, both Line rows) start with one
// extension and SetFormatExtension keeps them together; an edit id of 0 shares with no other row.
CFileFormat g_FileFormats[kFileFormatRows + 1] = {
    {kFileLineNuc, 0, 1041, u"Line", u".seq", 0, false, true},
    {kFileAbif, 1, 0, u"ABI", u".ab1", 1050, true, true},
    {kFileScf, 2, 0, u"SCF", u".scf", 1051, false, true},
    {kFileZtr, 13, 0, u"ZTR", u".ztr", 1152, true, false},
    {kFileSff, 14, 0, u"SFF", u".sff", 1167, true, false},
    {kFileGenBank, 3, 1042, u"GenBank", u".gb", 1054, true, false},
    {kFileGenPept, 4, 1043, u"GenPept", u".gp", 1055, true, false},
    {kFileEmbl, 5, 1044, u"EMBL", u".embl", 1052, true, false},
    {kFileSwissProt, 6, 1045, u"SwissProt", u".sp", 1053, true, false},
    {kFileFastaNuc, 7, 1046, u"FASTA", u".fasta", 1056, true, true},
    {kFileFastaProt, 8, 1046, u"FASTA", u".fasta", 0, false, true},
    {kFileFastq, 15, 0, u"FASTQ", u".fastq", 1175, true, true},
    {kFileGcgNuc, 9, 1047, u"GCG RSF", u".rsf", 1057, true, false},
    {kFileGcgProt, 10, 1047, u"GCG RSF", u".rsf", 0, false, false},
    {kFileLineProt, 11, 1041, u"Line", u".seq", 0, false, true},
    {0, -1, 0, u"", u"", 0, false, false},
};

bool IsValidFormatExtension(std::u16string_view ext) {
  // A length of 2 to 7 is the '.' plus 1 to 6 characters, which with its terminator fits the
  // 8-unit m_szExt.
  if (ext.size() < 2 || ext.size() > 7 || ext[0] != u'.') return false;
  return std::all_of(ext.begin() + 1, ext.end(), [](char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
  });
}

bool SetFormatExtension(int row, std::u16string_view ext) {
  if (row < 0 || row >= kFileFormatRows) return false;
  std::u16string value(ext);
  // An empty input becomes "." here and is then refused by the check below.
  if (value.empty() || value[0] != u'.') value.insert(value.begin(), u'.');
  if (!IsValidFormatExtension(value)) return false;
  int edit = g_FileFormats[row].m_nExtEditId;
  for (int i = 0; i < kFileFormatRows; ++i) {
    // With edit 0 only the row itself is written; otherwise every row carrying the same edit id
    // is, e.g. 1046 writes both FASTA rows.
    if (i != row && (edit == 0 || g_FileFormats[i].m_nExtEditId != edit)) continue;
    // Zeroing first keeps a shorter extension from leaving the tail of the old one behind.
    std::fill(std::begin(g_FileFormats[i].m_szExt), std::end(g_FileFormats[i].m_szExt), u'\0');
    std::copy(value.begin(), value.end(), g_FileFormats[i].m_szExt);
  }
  return true;
}

int FindFileFormat(FileType type) {
  for (int i = 0; i < kFileFormatRows; ++i)
    if (g_FileFormats[i].m_nType == type) return i;
  return -1;
}
