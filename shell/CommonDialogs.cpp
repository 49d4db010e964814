/*
 * Implements the shared file dialogs and the confirmation box on Qt's non-native dialogs.
 * ShowCustomOkCancelBox splits a format into message and OK caption, formats it, and either hands
 * it to the test hook or builds a fixed-layout box. CSaveDialog reruns the platform dialog until
 * OnFileNameOK accepts a name; that step forces the chosen filter's first extension and confirms
 * replacement through the box. The open dialogs take their filters from BuildOpenFilters or as
 * given, and all three pass them through ToNameFilters. Each dialog has a static test chooser that
 * replaces the platform dialog when set.
 */
#include "shell/CommonDialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <sys/stat.h>

#include "platform/App.h"
#include "platform/Wnd.h"
#include "seqdata/FileFormats.h"
#include "appcore/ActivityMask.h"
#include "platform/core/SafeSave.h"

namespace {
// Empty until SetOkCancelBoxHook installs one; while it is set, every box is answered by the hook
// instead of being shown.
OkCancelBoxHook g_okCancelHook;

// Ignores case only for ASCII letters, folding A to Z onto a to z by adding 32; other characters
// must match exactly, and views of different lengths never match.
bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = char16_t(x + 32);
    if (y >= u'A' && y <= u'Z') y = char16_t(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Falls back to the main window's widget when parent is null or has none; the result may be null,
// which makes the dialog top-level.
QWidget* ParentWidget(CWnd* parent) {
  if (parent && parent->GetWidget()) return parent->GetWidget();
  CWnd* main = AfxGetMainWnd();
  return main ? main->GetWidget() : nullptr;
}
}  // namespace

OkCancelFormat SplitOkCancelFormat(std::u16string_view format) {
  OkCancelFormat out{format, u"OK"};
  // Without a NUL, the whole format is the message and the caption stays "OK". With a NUL but no
  // '#' after it, the message is cut at the NUL and the caption is still "OK". For example,
  // "Delete?", NUL, "#Remove" gives message "Delete?" and caption "Remove"; a second NUL would end
  // the caption.
  size_t nul = format.find(u'\0');
  if (nul == std::u16string_view::npos) return out;
  out.message = format.substr(0, nul);
  std::u16string_view tail = format.substr(nul + 1);
  if (!tail.empty() && tail[0] == u'#') {
    tail.remove_prefix(1);
    out.caption = std::u16string(tail.substr(0, tail.find(u'\0')));
  }
  return out;
}

void SetOkCancelBoxHook(OkCancelBoxHook hook) { g_okCancelHook = std::move(hook); }

int ShowCustomOkCancelBox(std::u16string_view format, CWnd* parent, std::initializer_list<FormatArg> args) {
  OkCancelFormat f = SplitOkCancelFormat(format);
  std::u16string message = FormatText(f.message, args);
  // The cap applies after formatting, so the arguments cannot push the message past 511
  // characters.
  if (message.size() > 511) message.resize(511);
  // The hook gets the same capped message and caption a user would see.
  if (g_okCancelHook) return g_okCancelHook(message, f.caption);

  // The box keeps its size; only the two buttons grow to the caption.
  QDialog box(ParentWidget(parent));
  box.setWindowTitle(QStringLiteral("Tessarin"));
  auto* text = new QLabel(QString::fromStdU16String(message));
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* ok = new QPushButton(QString::fromStdU16String(f.caption));
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  ok->setDefault(true);
  QFontMetrics fm(ok->font());
  // Both buttons get one width: the wider of the caption's text advance and Cancel's size hint,
  // plus four average characters. A long caption such as "Replace" therefore widens both buttons
  // alike.
  int width = std::max(fm.horizontalAdvance(ok->text()), cancel->sizeHint().width()) + 4 * fm.averageCharWidth();
  ok->setFixedWidth(width);
  cancel->setFixedWidth(width);
  QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &box, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(&box);
  layout->addWidget(text, 1);
  layout->addLayout(buttons);
  box.setMinimumSize(360, 140);
  // Any way out but OK, closing the window included, counts as Cancel.
  return box.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void ForceFileExtension(std::string& path, std::u16string_view ext) {
  // An empty extension or one holding a wildcard, such as "*" from All Files, leaves the path
  // untouched.
  if (ext.empty() || ext.find(u'*') != std::u16string_view::npos || ext.find(u'?') != std::u16string_view::npos) return;
  std::string wanted = Utf16ToUtf8(ext);
  // Only a dot after the last slash counts, so a dot in a folder name is ignored; "/a.b/name" with
  // ".fa" becomes "/a.b/name.fa".
  size_t nameStart = path.find_last_of('/');
  nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
  size_t dot = path.find_last_of('.');
  // A matching last extension in another case is rewritten as given, so "x.FASTA" with ".fasta"
  // gives "x.fasta". A different extension is kept and ext appended, so "x.txt" gives
  // "x.txt.fasta".
  if (dot != std::string::npos && dot >= nameStart &&
      EqualNoCase(Utf8ToUtf16(path.substr(dot)), Utf8ToUtf16(wanted))) {
    path.replace(dot, std::string::npos, wanted);
    return;
  }
  path += wanted;
}

// ---------------------------------------------------------------- save dialog

CSaveDialog::Chooser CSaveDialog::s_testChooser;
CSaveDialog::Offer CSaveDialog::s_lastOffer;

std::string CSaveDialog::InFolderOfOpen(const std::string& name) {
  // A name that already holds a folder is returned as it is.
  if (name.find('/') != std::string::npos) return name;
  CWinApp* app = AfxGetApp();
  // With no recent files, or a recent entry without a folder, the bare name is returned.
  if (!app || !app->m_pRecentFileList || app->m_pRecentFileList->GetCount() == 0) return name;
  std::string folder = FolderOfPath((*app->m_pRecentFileList)[0]);
  if (folder.empty()) return name;
  // A slash is inserted only when the folder does not already end in one.
  return folder + (folder.back() == '/' ? "" : "/") + name;
}

CSaveDialog::CSaveDialog(std::vector<FileFilter> filters, std::vector<int> keys, int currentFileType,
                         std::string initialPath)
    : m_filters(std::move(filters)), m_keys(std::move(keys)), m_path(InFolderOfOpen(initialPath)) {
  // Starts at k = 1 because key 0 is the default. A match sets the 1-based index k + 1; no match
  // leaves index 1. For example, keys {5, 7, 9} with current type 9 give index 3.
  for (size_t k = 1; k < m_keys.size(); ++k)
    if (m_keys[k] == currentFileType) {
      m_nFilterIndex = int(k) + 1;
      break;
    }
}

int CSaveDialog::GetChosenFileType() const {
  // An index of 0 or below wraps to a huge size_t; like any index past the keys, it falls back to
  // the first key, or 0 when there are no keys.
  size_t k = size_t(m_nFilterIndex - 1);
  return k < m_keys.size() ? m_keys[k] : (m_keys.empty() ? 0 : m_keys[0]);
}

bool CSaveDialog::OnFileNameOK(std::string& path) {
  size_t k = size_t(m_nFilterIndex - 1);
  if (k < m_filters.size()) {
    // Only the filter's first pattern, before any ';', is used, without its leading '*';
    // "*.fa;*.fasta" therefore forces ".fa".
    std::u16string pattern = m_filters[k].second.substr(0, m_filters[k].second.find(u';'));
    if (!pattern.empty()) ForceFileExtension(path, std::u16string_view(pattern).substr(1));
  }
  // m_refuse sees the name with its forced extension. A refused name goes back to the dialog
  // without the replace question.
  if (m_refuse && m_refuse(path)) return false;
  struct stat st;
  // A path that stat cannot reach is taken as new and accepted without asking.
  if (::stat(path.c_str(), &st) != 0) return true;
  static const char16_t kReplace[] =
      u"File \"%s\" already exists. If you replace it, the existing file will be deleted.\0#Replace";
  // The length counts char16_t units and leaves out only the array's final NUL. The inner NUL and
  // the "#Replace" tail stay, so SplitOkCancelFormat finds the caption.
  return ShowCustomOkCancelBox(std::u16string_view(kReplace, sizeof kReplace / 2 - 1), nullptr,
                               {std::u16string_view(Utf8ToUtf16(path))}) == IDOK;
}

int CSaveDialog::DoModal() {
  CActivityScope activity(ActivityBitMask(kActFileDialog));
  for (;;) {
    // Works on copies so that a cancelled run leaves the stored path and index unchanged.
    std::string path = m_path;
    int index = m_nFilterIndex;
    if (!RunPlatformDialog(path, index) || path.empty()) return IDCANCEL;
    // The user's path and filter are stored before the check, so a rejected name is offered again
    // next round. The forced extension is stored only when the name is accepted.
    m_nFilterIndex = index;
    m_path = path;
    if (OnFileNameOK(path)) {
      m_path = path;
      return IDOK;
    }
  }
}

bool CSaveDialog::RunPlatformDialog(std::string& path, int& filterIndex) {
  // Recorded before the test chooser runs, so tests can inspect exactly what would have been
  // offered.
  s_lastOffer = {m_filters, filterIndex, path};
  if (s_testChooser) return s_testChooser(path, filterIndex);
  QFileDialog dlg(ParentWidget(nullptr));
  dlg.setOption(QFileDialog::DontUseNativeDialog);
  dlg.setOption(QFileDialog::DontConfirmOverwrite);  // the dialog asks itself, for typed names too
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setFileMode(QFileDialog::AnyFile);
  QStringList filters = ToNameFilters(m_filters);
  dlg.setNameFilters(filters);
  if (filterIndex >= 1 && filterIndex <= filters.size()) dlg.selectNameFilter(filters[filterIndex - 1]);
  // A path ending in '/' is taken as the folder to start in; any other path is preselected as the
  // file name.
  if (!path.empty() && path.back() == '/') dlg.setDirectory(QString::fromStdString(path));
  else if (!path.empty()) dlg.selectFile(QString::fromStdString(path));
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
  path = dlg.selectedFiles().front().toStdString();
  // A selected filter missing from the list makes indexOf return -1; the result is clamped to the
  // first filter.
  filterIndex = int(filters.indexOf(dlg.selectedNameFilter())) + 1;
  if (filterIndex < 1) filterIndex = 1;
  return true;
}

// ---------------------------------------------------------------- open dialog

std::vector<FileFilter> BuildOpenFilters(bool nucleotideOnly) {
  std::vector<FileFilter> out;
  // With nucleotideOnly, only formats whose type shares a bit with 0x50 are kept; otherwise ~0
  // keeps every format.
  const int mask = nucleotideOnly ? 0x50 : ~0;
  FileFilter all;
  if (nucleotideOnly) {
    all = {u"All Nucleotide Files",
           u"*.abi;*.ab1;*.scf;*.ztr;*.sff;*.emb;*.embl;*.gb;*.fa;*.fasta;*.fna;*.ffn;*.frn;*.fq;*.fastq;*.rsf;"
           u"*.gcg;*.seq;*.dna;*.nuc;*.nt;*.rna"};
  } else {
    all = {u"All Sequence Files",
           u"*.abi;*.ab1;*.scf;*.ztr;*.sff;*.emb;*.embl;*.sp;*.gb;*.gp;*.fa;*.fasta;*.fna;*.ffn;*.faa;*.frn;*.fq;"
           u"*.fastq;*.rsf;*.gcg;*.seq;*.dna;*.aa;*.nuc;*.nt;*.rna"};
  }
  // User extensions join the collective entry unless its text already holds them.
  for (int row = 0; g_FileFormats[row].m_nType != 0; ++row) {
    // The table is read up to the first row whose type is 0.
    const CFileFormat& f = g_FileFormats[row];
    if (!(f.m_nType & mask)) continue;
    std::u16string ext = f.m_szExt;
    if (ext.empty()) continue;
    // The search covers the description, a NUL and the patterns, so an extension already named in
    // either is not added twice; a format with ".fa" is skipped because "*.fa" is already there.
    if ((all.first + u'\0' + all.second).find(ext) == std::u16string::npos) all.second += u";*" + ext;
  }
  out.push_back(all);
  out.push_back({u"Chromatogram Files", u"*.abi;*.ab1;*.scf;*.ztr"});
  if (!nucleotideOnly) {
    out.push_back({u"Project Files (*.gpj)", u"*.gpj"});
    out.push_back({u"Graphics Files (*.grs)", u"*.grs"});
  }
  for (int row = 0; g_FileFormats[row].m_nType != 0; ++row) {
    const CFileFormat& f = g_FileFormats[row];
    // Only formats with an association check id get an entry of their own, one "Name Files (*ext)"
    // line each.
    if (!f.m_nAssocCheckId || !(f.m_nType & mask)) continue;
    std::u16string ext = f.m_szExt;
    out.push_back({FormatText(u"%s Files (*%s)", {std::u16string_view(f.m_szName), std::u16string_view(ext)}),
                   u"*" + ext});
  }
  // The last entry matches every file.
  out.push_back({u"All Files (*.*)", u"*"});
  return out;
}

QStringList ToNameFilters(const std::vector<FileFilter>& filters) {
  QStringList out;
  for (const FileFilter& f : filters) {
    QString desc = QString::fromStdU16String(f.first);
    // Qt separates patterns with blanks rather than ';'.
    QString patterns = QString::fromStdU16String(f.second).replace(u';', u' ');
    // Qt reads the patterns from the last parentheses; a description that
    // already shows them keeps its text and gets the real list.
    int paren = desc.lastIndexOf(QStringLiteral(" ("));
    // "All Files (*.*)" becomes "All Files (*)", because the shown parentheses are replaced by the
    // real pattern list.
    if (paren >= 0) desc.truncate(paren);
    out << QStringLiteral("%1 (%2)").arg(desc, patterns);
  }
  return out;
}

CMultiOpenFileDialog::Chooser CMultiOpenFileDialog::s_testChooser;

CMultiOpenFileDialog::CMultiOpenFileDialog(int filterIndex, bool nucleotideOnly, bool single, const std::string& folder)
    : m_filters(BuildOpenFilters(nucleotideOnly)), m_nFilterIndex(filterIndex), m_folder(folder), m_bSingle(single) {}

int CMultiOpenFileDialog::DoModal() {
  // Cleared first so that a cancel leaves no paths from an earlier run.
  m_paths.clear();
  if (s_testChooser) {
    if (!s_testChooser(m_paths, m_nFilterIndex) || m_paths.empty()) return IDCANCEL;
    // In single mode, only the test's first path is kept.
    if (m_bSingle) m_paths.resize(1);
    return IDOK;
  }
  QFileDialog dlg(ParentWidget(nullptr));
  dlg.setOption(QFileDialog::DontUseNativeDialog);
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  dlg.setFileMode(m_bSingle ? QFileDialog::ExistingFile : QFileDialog::ExistingFiles);
  QStringList filters = ToNameFilters(m_filters);
  dlg.setNameFilters(filters);
  if (m_nFilterIndex >= 1 && m_nFilterIndex <= filters.size()) dlg.selectNameFilter(filters[m_nFilterIndex - 1]);
  if (!m_folder.empty()) dlg.setDirectory(QString::fromStdString(m_folder));
  if (dlg.exec() != QDialog::Accepted) return IDCANCEL;
  for (const QString& p : dlg.selectedFiles()) m_paths.push_back(p.toStdString());
  int index = int(filters.indexOf(dlg.selectedNameFilter())) + 1;
  // An unknown selected filter keeps the previous index.
  if (index >= 1) m_nFilterIndex = index;
  return m_paths.empty() ? IDCANCEL : IDOK;
}

// ---------------------------------------------------------------- single open dialog

COpenFileDialog::Chooser COpenFileDialog::s_testChooser;

COpenFileDialog::COpenFileDialog(std::u16string defaultExt, std::vector<FileFilter> filters)
    : m_defExt(std::move(defaultExt)), m_filters(std::move(filters)) {}

std::string COpenFileDialog::CompleteName(const std::string& typed) const {
  size_t nameStart = typed.find_last_of('/');
  nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
  // The typed name is returned unchanged when there is no default extension, when its file part is
  // empty (a path ending in '/'), or when its file part already has a dot.
  if (m_defExt.empty() || nameStart >= typed.size() || typed.find('.', nameStart) != std::string::npos) return typed;
  std::string ext = Utf16ToUtf8(m_defExt);
  // A dot is added when the default lacks one: both "seq" and ".seq" turn "a/b" into "a/b.seq".
  return typed + (ext[0] == '.' ? ext : "." + ext);
}

int COpenFileDialog::DoModal() {
  m_path.clear();
  std::string typed;
  if (s_testChooser) {
    if (!s_testChooser(typed) || typed.empty()) return IDCANCEL;
  } else {
    QFileDialog dlg(ParentWidget(nullptr));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setNameFilters(ToNameFilters(m_filters));
    // Qt wants the suffix without its dot, which is stripped only when the last dot is the first
    // character.
    std::u16string suffix = m_defExt.substr(m_defExt.rfind(u'.') == 0 ? 1 : 0);
    dlg.setDefaultSuffix(QString::fromStdU16String(suffix));
    if (!m_folder.empty()) dlg.setDirectory(QString::fromStdString(m_folder));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return IDCANCEL;
    typed = dlg.selectedFiles().front().toStdString();
  }
  // Completion applies both to names from the test chooser and to names from the dialog.
  m_path = CompleteName(typed);
  return IDOK;
}
