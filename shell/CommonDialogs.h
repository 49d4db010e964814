// Dialogs that several parts of the program share: the confirmation box whose
// OK button names the action, the save dialog that forces the chosen type's
// extension and asks before replacing a file, and the multi-select open
// dialog with the program's filters.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QStringList>

#include "platform/core/Text.h"

class CWnd;

// A box format carries its OK caption after the message: "message", NUL,
// '#', caption. Without that tail the caption is "OK". The view's length
// bounds every read, so a format without a tail is never read past its end.
struct OkCancelFormat {
  std::u16string_view message;
  std::u16string caption;
};
OkCancelFormat SplitOkCancelFormat(std::u16string_view format);

// Formats the message (at most 511 characters) and asks; IDOK or IDCANCEL.
int ShowCustomOkCancelBox(std::u16string_view format, CWnd* parent, std::initializer_list<FormatArg> args = {});
// Tests answer the box: the hook gets the message and the caption.
using OkCancelBoxHook = std::function<int(const std::u16string& message, const std::u16string& caption)>;
void SetOkCancelBoxHook(OkCancelBoxHook hook);

// Makes the file name end in ext (with its dot): a last extension equal to
// it in any letter case is rewritten as given, otherwise ext is appended. A
// wildcard extension (".*") changes nothing.
void ForceFileExtension(std::string& path, std::u16string_view ext);

// One filter line: description and patterns separated by ';'.
using FileFilter = std::pair<std::u16string, std::u16string>;

class CSaveDialog {
 public:
  // fileTypeKeys: one FileType per filter, key k for filter index k + 1; the
  // first key is the default and never searched for.
  CSaveDialog(std::vector<FileFilter> filters, std::vector<int> fileTypeKeys, int currentFileType,
              std::string initialPath = {});
  virtual ~CSaveDialog() = default;

  // IDOK with the chosen path (extension forced, replacement confirmed) or IDCANCEL.
  int DoModal();
  const std::string& GetPathName() const { return m_path; }
  int GetFilterIndex() const { return m_nFilterIndex; }
  int GetChosenFileType() const;

  // Checks a chosen name: forces the extension, refuses what m_refuse
  // refuses and asks before replacing an existing file. False keeps the
  // dialog open.
  bool OnFileNameOK(std::string& path);
  // A path the document must not be saved to: the function tells the user
  // why and returns true, and the dialog comes back.
  std::function<bool(const std::string& path)> m_refuse;

  // The platform dialog; tests replace it. False when cancelled. The
  // chooser gets the offered path and the preselected filter index, as the
  // user sees them; s_lastOffer holds the whole offer, the filters too.
  using Chooser = std::function<bool(std::string& path, int& filterIndex)>;
  static Chooser s_testChooser;
  struct Offer {
    std::vector<FileFilter> filters;
    int filterIndex = 0;
    std::string path;
  };
  static Offer s_lastOffer;

  // Where a proposed name without a folder starts: the folder File/Open
  // shows (that of the most recent file), else the name as it is.
  static std::string InFolderOfOpen(const std::string& name);

 protected:
  virtual bool RunPlatformDialog(std::string& path, int& filterIndex);

  std::vector<FileFilter> m_filters;
  std::vector<int> m_keys;
  int m_nFilterIndex = 1;
  std::string m_path;
};

// The filters of File/Open (nucleotide only: of the project's Add Files).
std::vector<FileFilter> BuildOpenFilters(bool nucleotideOnly);

class CMultiOpenFileDialog {
 public:
  // single: one file only; folder: where the dialog starts (empty: its default).
  CMultiOpenFileDialog(int filterIndex, bool nucleotideOnly, bool single = false, const std::string& folder = {});
  // IDOK when files were chosen.
  int DoModal();
  void SetInitialFolder(const std::string& folder) { m_folder = folder; }
  const std::vector<std::string>& GetPaths() const { return m_paths; }
  int GetFilterIndex() const { return m_nFilterIndex; }
  const std::vector<FileFilter>& GetFilters() const { return m_filters; }

  // Tests choose the files: false cancels.
  using Chooser = std::function<bool(std::vector<std::string>& paths, int& filterIndex)>;
  static Chooser s_testChooser;

 private:
  std::vector<FileFilter> m_filters;
  int m_nFilterIndex;
  std::string m_folder;
  std::vector<std::string> m_paths;
  bool m_bSingle = false;
};

// A dialog that opens one file. A name typed without an extension gets the
// default extension (with its dot).
class COpenFileDialog {
 public:
  COpenFileDialog(std::u16string defaultExt, std::vector<FileFilter> filters);
  void SetInitialFolder(const std::string& folder) { m_folder = folder; }
  // IDOK when a file was chosen.
  int DoModal();
  const std::string& GetPathName() const { return m_path; }
  // Completes a typed name: the default extension when its file name has none.
  std::string CompleteName(const std::string& typed) const;

  // Tests type the name: false cancels.
  using Chooser = std::function<bool(std::string& typed)>;
  static Chooser s_testChooser;

 private:
  std::u16string m_defExt;
  std::vector<FileFilter> m_filters;
  std::string m_folder;
  std::string m_path;
};

// "desc (patterns)" lines for the platform dialog.
QStringList ToNameFilters(const std::vector<FileFilter>& filters);
