// The program as the desktop's opener of its file types, per user, in the
// freedesktop way: a desktop entry of its own, a MIME package naming the
// types (one glob per file type, magic for the trace formats) and the
// defaults in mimeapps.list. Nothing is written for all users.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The folders of the XDG base directories, read from the environment on
// every call so tests can point them at private folders.
struct CXdgFolders {
  std::string dataHome;    // $XDG_DATA_HOME or ~/.local/share
  std::string configHome;  // $XDG_CONFIG_HOME or ~/.config
  std::vector<std::string> dataDirs;  // $XDG_DATA_DIRS or /usr/local/share:/usr/share
};
CXdgFolders XdgFolders();

// The id of the program's own desktop entry (distinct from the installed
// menu entry, which it must not hide).
inline constexpr const char* kDesktopEntryId = "tessarin-files.desktop";

std::string DesktopEntryPath();   // <data home>/applications/<id>
std::string MimePackagePath();    // <data home>/mime/packages/tessarin.xml
std::string MimeAppsListPath();   // <config home>/mimeapps.list

// The MIME type the program gives files with this extension (".ab1",
// ".gpj"...), from the current extensions of the file-format table; empty
// when the program claims no type for it.
std::string MimeTypeForExtension(std::u16string_view ext);

// The text of the desktop entry and the MIME package for the current
// file-format table; empty when the executable's path cannot be written
// into an Exec line.
std::string DesktopEntryText(const std::string& programPath);
std::string MimePackageText();

// An Exec argument quoted as the desktop-entry rules require (the quoting
// of arguments, then the escaping of string values, '%' doubled); empty for
// a path with a control character.
std::string QuoteExecArgument(const std::string& arg);

// Writes the desktop entry and the MIME package when they differ from what
// is there; true when something was written (the caller then tells the
// desktop). Failures are ignored.
bool RegisterProgId();

// Makes the program the default opener of the extension's type. With
// respectOtherOwners, a default that names a desktop entry found in any XDG
// applications folder is kept. Returns true when mimeapps.list was written;
// associated tells whether the type now opens with the program (left alone
// when the extension has no type of ours or the list cannot be read).
bool AssociateExtension(std::u16string_view ext, bool respectOtherOwners, bool& associated);
// Takes the program out of the extension type's default; true when a line
// changed. A default naming another program is left alone.
bool RemoveAssociation(std::u16string_view ext);
// Register (associate, not respecting other owners) or release one type, as
// the defaults page's OK does per check box; true when the registration
// changed. Call NotifyAssociationsChanged once afterwards when any did.
bool SetAssociation(std::u16string_view ext, bool associate);
// Rebuilds the per-user MIME database so the desktop sees the change.
void NotifyAssociationsChanged();

// First run: every table row with an association check box and its
// associate flag set, then ".grs", ".gpj" and ".gln", other owners respected; a
// row's flag becomes whether its type now opens with the program.
void AssociateFileTypesFirstRun();

// "--uninstall": takes the program out of every default, removes its desktop
// entry and MIME package and its own files from the data folder, and the
// data folder itself when nothing else is left in it. Answers the paths it
// could not remove (none: everything of the program's is gone).
std::vector<std::string> UninstallCleanUp(const std::string& dataFolder);
