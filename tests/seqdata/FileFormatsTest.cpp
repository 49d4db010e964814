#include <gtest/gtest.h>

#include "seqdata/FileFormats.h"
#include "shell/core/AppSettings.h"

TEST(FileTypeSettings, ExtensionsByIndexAssociationsByRowAndCutToSeven) {
  CSettingsStore& store = AfxGetSettingsStore();
  store.Open("/nonexistent-tessarin-test/Tessarin.conf");
  CDalvicAppSettings::m_keyOldSettings.Close();
  store.WriteProfileString(kSettingsSection, u"FileType7Ext", u".fas");       // FASTA row 9
  store.WriteProfileString(kSettingsSection, u"FileType3Ext", u".genbank1");  // nine characters
  store.WriteProfileString(kSettingsSection, u"FileType1Ext", u"");           // empty keeps ".ab1"
  store.WriteProfileInt(kSettingsSection, u"FileType9Assoc", 0);              // FASTA nucleotide row
  store.WriteProfileInt(kSettingsSection, u"Fastq +64", 1);
  LoadFileTypeSettings();
  EXPECT_EQ(std::u16string(g_FileFormats[9].ext), u".fas");
  EXPECT_EQ(std::u16string(g_FileFormats[5].ext), u".genban");
  EXPECT_EQ(std::u16string(g_FileFormats[1].ext), u".ab1");
  EXPECT_EQ(std::u16string(g_FileFormats[10].ext), u".fasta");  // the protein row has its own number
  EXPECT_EQ(g_FileFormats[9].associate, 0);
  EXPECT_EQ(g_FileFormats[7].associate, 1);
  EXPECT_TRUE(g_bFastqPlus64);
  EXPECT_FALSE(g_bFileTrimLowQ);

  store.DeleteSection(kSettingsSection);
  SaveFileTypeSettings();
  std::vector<std::u16string> names = store.GetValueNames(kSettingsSection);
  ASSERT_EQ(names.size(), 33u);
  EXPECT_EQ(names[0], u"FileType0Ext");
  EXPECT_EQ(names[6], u"FileType13Ext");
  EXPECT_EQ(names[7], u"FileType3Assoc");
  EXPECT_EQ(names[32], u"File Trim Low Q");
  EXPECT_EQ(store.GetProfileString(kSettingsSection, u"FileType3Ext"), u".genban");
}
