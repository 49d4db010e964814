/*
 * Reads and writes the Files page's settings through the application settings store. Each row of
 * the format table keeps its extension under a key numbered by m_nSettingsIndex and its
 * association flag under a key numbered by row position; both functions build the same keys, so a
 * save is read back by the next load. Three global flags are stored beside them.
 */
#include "shell/FileTypeSettings.h"

#include <algorithm>
#include <string>

#include "platform/core/Text.h"
#include "seqdata/FileFormats.h"
#include "appcore/AppSettings.h"

bool g_bFileTrimLowQ = false;

void LoadFileTypeSettings() {
  for (int row = 0; g_FileFormats[row].m_nType != 0; ++row) {
    CFileFormat& f = g_FileFormats[row];
    std::u16string ext;
    CDalvicAppSettings::GetSettingString(FormatText(u"FileType%dExt", {int64_t(f.m_nSettingsIndex)}), f.m_szExt, ext);
    // A hand-edited value that is no extension must not reach filters or associations.
    if (!ext.empty() && ext[0] != u'.') ext.insert(ext.begin(), u'.');
    // A value that fails the check leaves the table's built-in extension in place.
    if (IsValidFormatExtension(ext)) {
      // Zero-filling first means a shorter extension leaves no trailing characters from the old
      // one and stays terminated.
      std::fill(std::begin(f.m_szExt), std::end(f.m_szExt), u'\0');
      std::copy(ext.begin(), ext.end(), f.m_szExt);
    }
    f.m_bAssociate = CDalvicAppSettings::GetSettingInt(FormatText(u"FileType%dAssoc", {int64_t(row)}), f.m_bAssociate) != 0;
  }
  g_bIgnoreSeqNames = CDalvicAppSettings::GetSettingInt(u"IgnoreSeqNames", 0) != 0;
  g_bFastqPlus64 = CDalvicAppSettings::GetSettingInt(u"Fastq +64", 0) != 0;
  g_bFileTrimLowQ = CDalvicAppSettings::GetSettingInt(u"File Trim Low Q", 0) != 0;
}

void SaveFileTypeSettings() {
  CSettingsStore& store = AfxGetSettingsStore();
  for (int row = 0; g_FileFormats[row].m_nType != 0; ++row) {
    const CFileFormat& f = g_FileFormats[row];
    store.WriteProfileString(kSettingsSection, FormatText(u"FileType%dExt", {int64_t(f.m_nSettingsIndex)}), f.m_szExt);
    store.WriteProfileInt(kSettingsSection, FormatText(u"FileType%dAssoc", {int64_t(row)}), f.m_bAssociate ? 1 : 0);
  }
  store.WriteProfileInt(kSettingsSection, u"IgnoreSeqNames", g_bIgnoreSeqNames ? 1 : 0);
  store.WriteProfileInt(kSettingsSection, u"Fastq +64", g_bFastqPlus64 ? 1 : 0);
  store.WriteProfileInt(kSettingsSection, u"File Trim Low Q", g_bFileTrimLowQ ? 1 : 0);
}
