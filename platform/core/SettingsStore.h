// The per-user settings file that stands in for the registry.
//
// One file (XDG config folder, "Qorventa/Tessarin.conf") holds named sections
// of typed values. A value keeps the type it was written with: a 32-bit
// number stays a number, text stays text, and a read of the wrong type answers
// the caller's default, as a registry read would. Section and value names are
// compared without regard to ASCII letter case and keep their blanks.
//
// A save goes through the program's safe save (platform/core/SafeSave.h), so
// a crash or a full disk never leaves half a file behind. It merges: under an
// advisory lock it reads the file again and writes back only the values that
// differ from what was read, so two running copies keep each other's
// changes, and lines it cannot parse stay as they stand. A file that exists
// but cannot be read is never written over.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Value types, with the registry's numbers so that code reading raw values
// can test them by their usual names.
enum : uint32_t {
  REG_NONE = 0,
  REG_SZ = 1,
  REG_EXPAND_SZ = 2,
  REG_BINARY = 3,
  REG_DWORD = 4,
};

class CSettingsStore {
 public:
  CSettingsStore() = default;
  explicit CSettingsStore(std::string path) : m_path(std::move(path)) {}

  // Forgets every value and reads the file at path. A missing file is an
  // empty store and counts as success; an unreadable one leaves the store
  // empty, answers false and marks the store unreadable: it will not be saved.
  // Lines that cannot be parsed are skipped.
  bool Open(const std::string& path);
  // The file existed but could not be read; GetOpenError is the errno.
  bool IsUnreadable() const { return m_nOpenError != 0; }
  int GetOpenError() const { return m_nOpenError; }
  // Parses settings text (the file's format) into the store, replacing it.
  void LoadFromText(std::string_view text);
  // The file's text for the current contents.
  std::string SaveToText() const;

  // Saves the values that differ from the file as it was read, merged into
  // the file as it is now (see above); the store then holds the merged file.
  // On failure the old file is untouched and *error (when given) says why.
  // Refused for a store whose file could not be read. Clears the modified
  // flag on success.
  bool Save(std::string* error = nullptr);
  // Saves when something changed; a failure prints one line to standard
  // error. An unreadable store, already reported when it was opened, is
  // left alone. The exit path calls this.
  bool SaveAtExit();

  const std::string& GetPath() const { return m_path; }
  bool IsModified() const { return m_bModified; }

  // Typed reads: the default when the value is absent or of another type
  // (a number must be REG_DWORD of 4 bytes; text must be REG_SZ).
  int GetProfileInt(std::u16string_view section, std::u16string_view entry, int nDefault) const;
  std::u16string GetProfileString(std::u16string_view section, std::u16string_view entry,
                                  std::u16string_view defaultText = {}) const;
  bool GetProfileBinary(std::u16string_view section, std::u16string_view entry,
                        std::vector<uint8_t>& data) const;

  // Typed writes; each replaces a value of any type under that name.
  void WriteProfileInt(std::u16string_view section, std::u16string_view entry, int value);
  void WriteProfileString(std::u16string_view section, std::u16string_view entry, std::u16string_view value);
  void WriteProfileBinary(std::u16string_view section, std::u16string_view entry, const void* data, size_t size);
  // Raw write: any type, any bytes (text as UTF-16LE with its terminating NUL).
  void WriteProfileValue(std::u16string_view section, std::u16string_view entry, uint32_t type,
                         const void* data, size_t size);

  // Raw read: the value's type and bytes. False when absent.
  bool QueryValue(std::u16string_view section, std::u16string_view entry, uint32_t* type,
                  std::vector<uint8_t>* data) const;

  bool DeleteValue(std::u16string_view section, std::u16string_view entry);
  bool DeleteSection(std::u16string_view section);

  bool HasSection(std::u16string_view section) const;
  // Names as first written, in file order.
  std::vector<std::u16string> GetSectionNames() const;
  std::vector<std::u16string> GetValueNames(std::u16string_view section) const;

  // Case-blind name comparison used for sections and values.
  static bool NamesEqual(std::u16string_view a, std::u16string_view b);

 private:
  struct Value {
    std::u16string name;
    uint32_t type;
    std::vector<uint8_t> data;
  };
  struct Section {
    std::u16string name;
    std::vector<Value> values;
  };

  static const Section* FindIn(const std::vector<Section>& sections, std::u16string_view name);
  static const Value* FindIn(const std::vector<Section>& sections, std::u16string_view section,
                             std::u16string_view entry);
  // The file's text with this store's differences from m_base applied.
  std::string MergeInto(std::string_view fileText) const;
  const Section* FindSection(std::u16string_view name) const;
  Section& GetOrAddSection(std::u16string_view name);
  const Value* FindValue(std::u16string_view section, std::u16string_view entry) const;

  std::string m_path;
  std::vector<Section> m_sections;
  std::vector<Section> m_base;  // the file's values as last read or written
  bool m_bModified = false;
  int m_nOpenError = 0;
};

// The settings file's path: $XDG_CONFIG_HOME (when absolute) or ~/.config,
// then "Qorventa/Tessarin.conf".
std::string DefaultSettingsPath();

// The program's one store. It opens DefaultSettingsPath() on first use;
// tests re-point it with Open.
CSettingsStore& AfxGetSettingsStore();

// A read-only handle on one section of the store, standing in for an open
// registry key (the old settings section is read through one).
class CRegKey {
 public:
  // Opens the section; false (and closed) when the store has no such section.
  bool Open(const CSettingsStore& store, std::u16string_view section);
  void Close() { m_pStore = nullptr; m_section.clear(); }
  bool IsOpen() const { return m_pStore != nullptr; }
  // The value's type and bytes; false when closed or absent.
  bool QueryValue(std::u16string_view entry, uint32_t* type, std::vector<uint8_t>* data) const;

 private:
  const CSettingsStore* m_pStore = nullptr;
  std::u16string m_section;
};
