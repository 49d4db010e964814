#include "seqdata/FileFormats.h"

#include <string>

#include "platform/core/Text.h"
#include "shell/core/AppSettings.h"

CFileFormat g_FileFormats[kFileFormatRows + 1] = {
    {kFileLineNuc, 0, 1041, u"Line", u".seq", 0, 0, 1},
    {kFileAbif, 1, 0, u"ABI", u".ab1", 1050, 1, 1},
    {kFileScf, 2, 0, u"SCF", u".scf", 1051, 0, 1},
    {kFileZtr, 13, 0, u"ZTR", u".ztr", 1152, 1, 0},
    {kFileSff, 14, 0, u"SFF", u".sff", 1167, 1, 0},
    {kFileGenBank, 3, 1042, u"GenBank", u".gb", 1054, 1, 0},
    {kFileGenPept, 4, 1043, u"GenPept", u".gp", 1055, 1, 0},
    {kFileEmbl, 5, 1044, u"EMBL", u".embl", 1052, 1, 0},
    {kFileSwissProt, 6, 1045, u"SwissProt", u".sp", 1053, 1, 0},
    {kFileFastaNuc, 7, 1046, u"FASTA", u".fasta", 1056, 1, 1},
    {kFileFastaProt, 8, 1046, u"FASTA", u".fasta", 0, 0, 1},
    {kFileFastq, 15, 0, u"FASTQ", u".fastq", 1175, 1, 1},
    {kFileGcgNuc, 9, 1047, u"GCG RSF", u".rsf", 1057, 1, 0},
    {kFileGcgProt, 10, 1047, u"GCG RSF", u".rsf", 0, 0, 0},
    {kFileLineProt, 11, 1041, u"Line", u".seq", 0, 0, 1},
    {0, -1, 0, u"", u"", 0, 0, 0},
};

// g_bIgnoreSeqNames lives with the ABIF reader, its first user.
bool g_bFastqPlus64 = false;
bool g_bFileTrimLowQ = false;

void LoadFileTypeSettings() {
  for (int row = 0; g_FileFormats[row].code != 0; ++row) {
    CFileFormat& f = g_FileFormats[row];
    std::u16string ext;
    CDalvicAppSettings::GetSettingString(FormatText(u"FileType%dExt", {int64_t(f.settingsIndex)}), f.ext, ext);
    ext = CutUtf16(ext, 7);
    ext.copy(f.ext, ext.size());
    f.ext[ext.size()] = 0;
    f.associate = CDalvicAppSettings::GetSettingInt(FormatText(u"FileType%dAssoc", {int64_t(row)}), f.associate) != 0;
  }
  g_bIgnoreSeqNames = CDalvicAppSettings::GetSettingInt(u"IgnoreSeqNames", 0) != 0;
  g_bFastqPlus64 = CDalvicAppSettings::GetSettingInt(u"Fastq +64", 0) != 0;
  g_bFileTrimLowQ = CDalvicAppSettings::GetSettingInt(u"File Trim Low Q", 0) != 0;
}

void SaveFileTypeSettings() {
  CSettingsStore& store = AfxGetSettingsStore();
  for (int row = 0; g_FileFormats[row].code != 0; ++row) {
    const CFileFormat& f = g_FileFormats[row];
    store.WriteProfileString(kSettingsSection, FormatText(u"FileType%dExt", {int64_t(f.settingsIndex)}), f.ext);
    store.WriteProfileInt(kSettingsSection, FormatText(u"FileType%dAssoc", {int64_t(row)}), f.associate ? 1 : 0);
  }
  store.WriteProfileInt(kSettingsSection, u"IgnoreSeqNames", g_bIgnoreSeqNames ? 1 : 0);
  store.WriteProfileInt(kSettingsSection, u"Fastq +64", g_bFastqPlus64 ? 1 : 0);
  store.WriteProfileInt(kSettingsSection, u"File Trim Low Q", g_bFileTrimLowQ ? 1 : 0);
}
