/*
 * Writes file-type entries into the settings store, loads them into g_FileFormats and checks which
 * are kept, then clears the section and saves it to check the names written. Extension keys are
 * numbered by a file-type index that differs from the table row (FileType7Ext lands in row 9),
 * while association keys use the row itself.
 */
#include <gtest/gtest.h>

#include "seqdata/FileFormats.h"
#include "appcore/AppSettings.h"
#include "shell/FileTypeSettings.h"

TEST(FileTypeSettings, ExtensionsByIndexAssociationsByRowAndInvalidValuesIgnored) {
  CSettingsStore& store = AfxGetSettingsStore();
  store.Open("/nonexistent-tessarin-test/Tessarin.conf");
  CDalvicAppSettings::m_keyOldSettings.Close();
  store.WriteProfileString(kSettingsSection, u"FileType7Ext", u".fas");       // FASTA nucleotide row 9
  store.WriteProfileString(kSettingsSection, u"FileType3Ext", u".genbank1");  // too long: keeps ".gb"
  store.WriteProfileString(kSettingsSection, u"FileType5Ext", u"e;rm -rf");   // not an extension
  store.WriteProfileString(kSettingsSection, u"FileType1Ext", u"");           // empty keeps ".ab1"
  store.WriteProfileString(kSettingsSection, u"FileType2Ext", u"SCF3");       // the dot is added
  store.WriteProfileInt(kSettingsSection, u"FileType9Assoc", 0);              // FASTA nucleotide row
  store.WriteProfileInt(kSettingsSection, u"Fastq +64", 1);
  LoadFileTypeSettings();
  EXPECT_EQ(std::u16string(g_FileFormats[9].m_szExt), u".fas");
  EXPECT_EQ(std::u16string(g_FileFormats[5].m_szExt), u".gb");
  EXPECT_EQ(std::u16string(g_FileFormats[7].m_szExt), u".embl");
  EXPECT_EQ(std::u16string(g_FileFormats[1].m_szExt), u".ab1");
  EXPECT_EQ(std::u16string(g_FileFormats[2].m_szExt), u".SCF3");
  EXPECT_EQ(std::u16string(g_FileFormats[10].m_szExt), u".fasta");  // the protein row has its own number
  // Row 9's written 0 reads as false. Row 7 has no association entry and stays associated.
  EXPECT_FALSE(g_FileFormats[9].m_bAssociate);
  EXPECT_TRUE(g_FileFormats[7].m_bAssociate);
  EXPECT_TRUE(g_bFastqPlus64);
  EXPECT_FALSE(g_bFileTrimLowQ);

  store.DeleteSection(kSettingsSection);
  SaveFileTypeSettings();
  std::vector<std::u16string> names = store.GetValueNames(kSettingsSection);
  // Saving writes 33 values: seven extension keys ending with FileType13Ext, then association keys
  // from FileType3Assoc, with "File Trim Low Q" last.
  ASSERT_EQ(names.size(), 33u);
  EXPECT_EQ(names[0], u"FileType0Ext");
  EXPECT_EQ(names[6], u"FileType13Ext");
  EXPECT_EQ(names[7], u"FileType3Assoc");
  EXPECT_EQ(names[32], u"File Trim Low Q");
  EXPECT_EQ(store.GetProfileString(kSettingsSection, u"FileType7Ext"), u".fas");
  // Restores the flag the load set.
  g_bFastqPlus64 = false;
}
