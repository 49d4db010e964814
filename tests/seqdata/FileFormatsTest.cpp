/*
 * Checks the shared format table: looking formats up by file type, the fields that protein
 * variants share or lack, and that SetFormatExtension stores a valid extension with its leading
 * dot while refusing malformed ones and keeping the stored value.
 */
#include <gtest/gtest.h>

#include <string>

#include "seqdata/FileFormats.h"

TEST(FileFormats, SharedEditBoxesAndValidatedExtensions) {
  int nucFasta = FindFileFormat(kFileFastaNuc), protFasta = FindFileFormat(kFileFastaProt);
  ASSERT_EQ(nucFasta, 9);
  EXPECT_EQ(g_FileFormats[nucFasta].m_nSettingsIndex, 7);
  EXPECT_EQ(std::u16string(g_FileFormats[protFasta].m_szExt), u".fasta");
  EXPECT_EQ(g_FileFormats[kFileFormatRows].m_nType, 0);
  // The protein variants never get a filter line or an association of their own.
  for (FileType t : {kFileFastaProt, kFileGcgProt, kFileLineProt}) EXPECT_EQ(g_FileFormats[FindFileFormat(t)].m_nAssocCheckId, 0);

  // Setting the protein FASTA extension to "fa" shows up on the nucleotide entry as ".fa", so both
  // entries share one extension and a missing dot is added.
  EXPECT_TRUE(SetFormatExtension(protFasta, u"fa"));
  EXPECT_EQ(std::u16string(g_FileFormats[nucFasta].m_szExt), u".fa");
  EXPECT_EQ(std::u16string(g_FileFormats[FindFileFormat(kFileFastq)].m_szExt), u".fastq");
  for (const char16_t* bad : {u".", u".toolong1", u".f;a", u".a b", u"..fa", u".fa*", u".f\u00e4"}) {
    EXPECT_FALSE(SetFormatExtension(nucFasta, bad));
    EXPECT_EQ(std::u16string(g_FileFormats[nucFasta].m_szExt), u".fa");
  }
  EXPECT_TRUE(SetFormatExtension(nucFasta, u".fasta"));
}
