/*
 * Locates the ClustalW program, turns the stored settings into its command line, and runs it in
 * the background on the chosen sequences. CClustalRun writes the sequences as FASTA under numbered
 * ids into a private temporary folder. It starts the program with all its output sent to a file,
 * and reports the outcome once through its callback. It also maps the ids back to names, both for
 * the import into an alignment editor and for the text window. CClustalRunDlg owns one run, starts
 * it once its window exists, opens the result windows when the run ends, then closes and deletes
 * itself. A set of live dialogs lets program exit cancel every run still going.
 */
#include "maps/ClustalRunner.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "maps/AlignEditDoc.h"
#include "platform/App.h"
#include "platform/core/Text.h"
#include "seqdata/Sequence.h"
#include "shell/FontCache.h"
#include "shell/OpenPath.h"
#include "shell/EditDoc.h"
#include "ui_ClustalRun.h"

// This is empty until FindClustalProgram finds something, and once it is set FindClustalProgram
// does not search again.
std::string g_ClustalPath;

namespace {

constexpr UINT kClustalRunTemplate = 184;

// Indexed by the stored matrix index. The order must match the names listed in the parameter
// dialog's combo.
const char* const kDnaMatrices[] = {"IUB", "CLUSTALW"};
const char* const kProtMatrices[] = {"PAM", "BLOSUM", "GONNET", "ID"};

// The path must be both a regular file and executable, so a folder of the same name is passed
// over.
bool IsProgram(const QString& path) {
  QFileInfo info(path);
  return info.isFile() && info.isExecutable();
}

// Every run dialog alive.
std::set<CClustalRunDlg*>& LiveDialogs() {
  // Each dialog adds itself in its constructor and erases itself in its destructor, and CancelAll
  // walks this set.
  static std::set<CClustalRunDlg*> dialogs;
  return dialogs;
}

const bool s_registered = [] {
  AfxRegisterDialogTemplate(kClustalRunTemplate, [](QDialog* d) {
    Ui::ClustalRun ui;
    ui.setupUi(d);
  });
  return true;
}();

}  // namespace

// The search order is: clustalw2, then clustalw, on the search path; then the program's own
// folder; then sibling folders of it. If nothing matches, g_ClustalPath stays empty, which
// RunClustalCommand checks.
void FindClustalProgram() {
  if (!g_ClustalPath.empty()) return;
  for (const char* name : {"clustalw2", "clustalw"}) {
    QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (!found.isEmpty()) {
      g_ClustalPath = found.toStdString();
      return;
    }
  }
  QString dir = QCoreApplication::applicationDirPath();
  for (const char* rel : {"clustalw2", "../clustalw2/clustalw2", "clustalw", "../clustalw/clustalw"}) {
    // cleanPath resolves the "../" entries, so "<dir>/../clustalw/clustalw" becomes a path in the
    // folder beside dir.
    QString path = QDir::cleanPath(dir + QLatin1Char('/') + QString::fromLatin1(rel));
    if (IsProgram(path)) {
      g_ClustalPath = path.toStdString();
      return;
    }
  }
}

// An index out of range falls back to IUB for nucleotides and GONNET for proteins, the same
// defaults the dialog picks, so a bad stored value still yields a valid argument.
const char* ClustalMatrixName(bool nucleotide, int index) {
  if (nucleotide) return index >= 0 && index < 2 ? kDnaMatrices[index] : kDnaMatrices[0];
  return index >= 0 && index < 4 ? kProtMatrices[index] : kProtMatrices[2];
}

std::string FormatClustalNumber(double value) {
  // to_chars never looks at the locale: "15.00" under any.
  char buffer[64];
  // Fixed notation with two decimals, so 0.1 gives "0.10" and 15 gives "15.00".
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  return std::string(buffer, result.ptr);
}

// in.fasta is the file Start writes, and in.aln is the file GetAlnPath reads afterwards, so these
// names must stay in step with those methods.
std::vector<std::string> ClustalArguments(bool nucleotide, const CClustalSettings& s, const std::string& folder) {
  std::vector<std::string> args = {
      "-INFILE=" + folder + "/in.fasta",
      "-OUTFILE=" + folder + "/in.aln",
      nucleotide ? "-TYPE=DNA" : "-TYPE=PROTEIN",
      "-KTUPLE=" + std::to_string(nucleotide ? s.dnaKtuple : s.protKtuple),
      "-TOPDIAGS=" + std::to_string(nucleotide ? s.dnaTopdiags : s.protTopdiags),
      "-WINDOW=" + std::to_string(nucleotide ? s.dnaWindow : s.protWindow),
      "-PAIRGAP=" + std::to_string(nucleotide ? s.dnaPairgap : s.protPairgap),
      std::string(nucleotide ? "-DNAMATRIX=" : "-MATRIX=") +
          ClustalMatrixName(nucleotide, nucleotide ? s.dnaMatrix : s.protMatrix),
      "-GAPOPEN=" + FormatClustalNumber(nucleotide ? s.dnaGapOpen : s.protGapOpen),
      "-GAPEXT=" + FormatClustalNumber(nucleotide ? s.dnaGapExt : s.protGapExt),
  };
  if (s.bQuicktree) args.push_back("-QUICKTREE");
  return args;
}

// ------------------------------------------------------------------ CClustalRun

ClustalInput MakeClustalInput(const std::u16string& name, const CSequence& sequence) {
  // The name is kept as given. Gap characters are dropped, so "AC-G T" becomes "ACGT".
  ClustalInput in{name, {}};
  // The residues without gaps (blanks of aligned reads, '-' of alignment rows).
  for (char c : sequence.GetResidueView())
    if (c != ' ' && c != '-') in.residues += c;
  return in;
}

CClustalRun::CClustalRun(bool nucleotide, std::vector<ClustalInput> inputs, std::function<void(CClustalRun&)> done)
    : m_bNucleotide(nucleotide), m_inputs(std::move(inputs)), m_done(std::move(done)) {}

CClustalRun::~CClustalRun() {
  if (m_process) {
    // The signals are disconnected first, so a finished signal caused by the kill cannot reach
    // Finish and the callback while this object is being destroyed.
    m_process->disconnect();
    if (m_process->state() != QProcess::NotRunning) {
      m_process->kill();
      // Waiting lets the child end before the folder it writes into is removed below.
      m_process->waitForFinished(5000);
    }
  }
  // The process goes before the folder, so the folder is removed only after the child has been
  // handled.
  m_process.reset();
  m_dir.reset();  // removes the folder and everything in it
}

// The folder is empty when m_dir is gone, which happens before Start, after Cancel, or after a
// failed Start.
std::string CClustalRun::GetFolder() const { return m_dir ? m_dir->path().toStdString() : std::string(); }
std::string CClustalRun::GetAlnPath() const { return GetFolder() + "/in.aln"; }
std::string CClustalRun::GetOutputPath() const { return GetFolder() + "/out.txt"; }

// Ids are "S" plus a 1-based index into m_inputs, as Start writes them. With three inputs, "S3"
// gives the third name with blanks turned to underscores ("my seq" becomes "my_seq"). "S0", "S4",
// "Sx" and "S" all come back unchanged.
std::u16string CClustalRun::NameForId(const std::u16string& id) const {
  if (id.size() > 1 && id[0] == u'S') {
    size_t n = 0;
    for (size_t i = 1; i < id.size(); ++i) {
      if (id[i] < u'0' || id[i] > u'9') return id;
      n = n * 10 + size_t(id[i] - u'0');
    }
    if (n >= 1 && n <= m_inputs.size()) {
      std::u16string name = m_inputs[n - 1].name;
      std::replace(name.begin(), name.end(), u' ', u'_');
      return name;
    }
  }
  return id;
}

bool CClustalRun::ImportInto(CAlignEditDoc& doc) const {
  // When the import fails, the document's names are left alone and false is returned. Otherwise
  // each row name, read as an id, is replaced with its input's name before the views are updated.
  if (!doc.m_rows.ImportClustalAln(GetAlnPath())) return false;
  for (int r = 0; r < doc.GetRowCount(); ++r) {
    auto& name = doc.m_rows.GetRowRecord(r).m_name;
    name = NameForId(name);
  }
  doc.UpdateAllViews(nullptr, 1, nullptr);
  doc.SetModifiedFlag(TRUE);
  return true;
}

// Rewrites the .aln text so row lines begin with names instead of ids. The residue column of the
// first row line is taken as the old width. The name column is widened to the longest name plus
// six. Conservation lines shift by the same amount. Example: with the residues at column 16 and a
// longest name of 12 bytes, newWidth is 18, so each row becomes its name padded to 18, and
// conservation lines gain 2 leading blanks.
std::string CClustalRun::NamedAlnText(const std::string& text) const {
  std::vector<std::string> lines;
  // Using at <= size keeps an empty last piece after a trailing newline, so joining with '\n'
  // below restores it. For example, "a\n" splits into "a" and "".
  for (size_t at = 0; at <= text.size();) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  // The id of a row line: "S<n>" then blanks.
  auto idOf = [&](const std::string& line) -> size_t {
    // Returns the length of the id (the index just past its digits), or 0 for any other line. With
    // at least 12 inputs, "S12   ACGT" gives 3. "Sample" gives 0, and "S5" with nothing after it
    // gives 0.
    if (line.size() < 2 || line[0] != 'S') return 0;
    size_t i = 1;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    if (i == 1 || i >= line.size() || (line[i] != ' ' && line[i] != '\t')) return 0;
    // Known by number, not by a changed name: a sequence may be named "S1" itself.
    if (i > 11) return 0;
    unsigned long long n = std::stoull(line.substr(1, i - 1));
    return n >= 1 && n <= m_inputs.size() ? i : 0;
  };
  size_t oldWidth = 0, newWidth = 0;
  for (const auto& line : lines)
    if (size_t id = idOf(line)) {
      // Only the first row line sets the old width, and every row line is then cut at that same
      // column.
      oldWidth = line.find_first_not_of(" \t", id);
      if (oldWidth == std::string::npos) oldWidth = line.size();
      break;
    }
  // If no line is a known row, the text comes back unchanged.
  if (oldWidth == 0) return text;
  for (const ClustalInput& in : m_inputs) newWidth = std::max(newWidth, Utf16ToUtf8(in.name).size() + 6);
  // The new width is never below the old one, so newWidth - oldWidth below cannot underflow. Every
  // name is also shorter than newWidth, so the padding count stays positive.
  newWidth = std::max(newWidth, oldWidth);
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    std::string fixed = line;
    if (size_t id = idOf(line)) {
      std::string name = Utf16ToUtf8(NameForId(std::u16string(line.begin(), line.begin() + long(id))));
      // A row line no longer than the old width has no residues to keep, so only the padded name
      // remains.
      fixed = name + std::string(newWidth - name.size(), ' ') + (line.size() > oldWidth ? line.substr(oldWidth) : "");
    } else if (i > 0 && !line.empty() && line[0] == ' ') {
      fixed = std::string(newWidth - oldWidth, ' ') + line;  // the conservation line under the residues
    }
    out += fixed;
    // A newline goes only between pieces, which mirrors the split above.
    if (i + 1 < lines.size()) out += '\n';
  }
  return out;
}

// Returns false only when the folder or the FASTA file cannot be made. A program that cannot be
// started is reported later through errorOccurred as kNotStarted, so true does not mean it is
// running.
bool CClustalRun::Start(const std::string& program, const CClustalSettings& settings) {
  // A private folder (mode 0700) in the temporary folder, never the current one.
  m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tessarin-clustal-XXXXXX"));
  if (!m_dir->isValid()) {
    m_dir.reset();
    return false;
  }
  // Unique ids as FASTA headers: the names go back onto the rows afterwards,
  // so duplicate and long names survive ClustalW's name handling.
  std::string fasta;
  // Residues are wrapped at 60 per line with CRLF endings, so 130 residues give lines of 60, 60
  // and 10.
  for (size_t i = 0; i < m_inputs.size(); ++i) {
    fasta += ">S" + std::to_string(i + 1) + "\r\n";
    const std::string& residues = m_inputs[i].residues;
    for (size_t p = 0; p < residues.size(); p += 60) fasta += residues.substr(p, 60) + "\r\n";
  }
  QFile in(QString::fromStdString(GetFolder() + "/in.fasta"));
  if (!in.open(QIODevice::WriteOnly) || in.write(fasta.data(), qint64(fasta.size())) != qint64(fasta.size())) {
    // Dropping m_dir removes the folder along with any partly written file.
    m_dir.reset();
    return false;
  }
  in.close();

  m_process = std::make_unique<QProcess>();
  QStringList args;
  for (const std::string& a : ClustalArguments(m_bNucleotide, settings, GetFolder())) args << QString::fromStdString(a);
  m_process->setWorkingDirectory(m_dir->path());
  // Normal and error output both go to out.txt, which is the text shown when no alignment is made.
  m_process->setProcessChannelMode(QProcess::MergedChannels);
  m_process->setStandardOutputFile(QString::fromStdString(GetOutputPath()), QIODevice::Truncate);
  // Input comes from the null device, so the program cannot sit waiting for typed input.
  m_process->setStandardInputFile(QProcess::nullDevice());
  QObject::connect(m_process.get(), &QProcess::finished, [this](int code, QProcess::ExitStatus status) {
    // The guard keeps Finish to a single call, including after Cancel has already set the outcome.
    if (m_outcome != kRunning) return;
    // Success needs a normal exit with code 0 and an existing in.aln. Any other ending counts as
    // kFailed.
    bool ok = status == QProcess::NormalExit && code == 0 && QFileInfo::exists(QString::fromStdString(GetAlnPath()));
    Finish(ok ? kAligned : kFailed);
  });
  QObject::connect(m_process.get(), &QProcess::errorOccurred, [this](QProcess::ProcessError error) {
    // Only FailedToStart is handled here, and other process errors are left to the finished
    // handler.
    if (m_outcome == kRunning && error == QProcess::FailedToStart) Finish(kNotStarted);
  });
  m_process->start(QString::fromStdString(program), args, QIODevice::ReadOnly);
  return true;
}

void CClustalRun::Cancel() {
  if (m_outcome != kRunning) return;
  // The outcome is set before the kill, so both handlers ignore the signals it causes and the
  // callback never runs for a cancelled run.
  m_outcome = kCancelled;
  if (m_process && m_process->state() != QProcess::NotRunning) {
    m_process->kill();
    m_process->waitForFinished(5000);
  }
  // The folder goes now, while the process object remains until destruction.
  m_dir.reset();
}

void CClustalRun::Finish(Outcome outcome) {
  m_outcome = outcome;
  // The callback may delete this object: nothing of it is touched afterwards.
  auto done = m_done;
  if (done) done(*this);
}

// ------------------------------------------------------------------ CClustalRunDlg

IMPLEMENT_DYNAMIC(CClustalRunDlg, CDialog)

std::function<void(CAlignEditDoc*, CDocument*)> CClustalRunDlg::s_pfnOpened;

CClustalRunDlg::CClustalRunDlg(bool nucleotide, std::vector<ClustalInput> inputs)
    : CDialog(kClustalRunTemplate), m_bNucleotide(nucleotide) {
  // The callback only defers the work. OnRunEnded runs on a later pass of the event loop, after
  // the process's signal handler has returned, because OnRunEnded destroys the run that emitted
  // it.
  m_run = std::make_unique<CClustalRun>(nucleotide, std::move(inputs), [this](CClustalRun& run) {
    // Leave the process's signal before the dialog (and the run) goes. The
    // dialog's window is the context: a Cancel (or the program's exit)
    // between the child's end and this call destroys it and the call with it.
    QDialog* dialog = GetDialog();
    if (!dialog) return;
    QTimer::singleShot(0, dialog, [this] {
      // m_run is checked because it may already be gone.
      if (m_run) OnRunEnded(*m_run);
    });
  });
  // Registered so CancelAll can reach this dialog until its destructor removes it.
  LiveDialogs().insert(this);
  // Closing the program during a run ends the child and removes its folder.
  static const bool hooked = [] {
    // Connected once for all dialogs, when the first one is constructed.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { CClustalRunDlg::CancelAll(); });
    return true;
  }();
  (void)hooked;
}

CClustalRunDlg::~CClustalRunDlg() { LiveDialogs().erase(this); }

void CClustalRunDlg::CancelAll() {
  // The set is copied first, because each OnCancel deletes its dialog, and the destructor erases
  // that dialog from the set while it is being walked.
  std::vector<CClustalRunDlg*> all(LiveDialogs().begin(), LiveDialogs().end());
  for (CClustalRunDlg* d : all) d->OnCancel();
}

BOOL CClustalRunDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Starting on a zero timer lets the window show before the child is started.
  QTimer::singleShot(0, GetDialog(), [this] { OnClustalStart(); });
  return TRUE;
}

void CClustalRunDlg::OnClustalStart() {
  FindClustalProgram();
  // A failed start shows message 155 and leaves the dialog open.
  if (!m_run->Start(g_ClustalPath, g_ClustalSettings)) {
    // The dialog stays; Cancel removes what was made.
    AfxMessageBox(155, MB_ICONEXCLAMATION);
  }
}

void CClustalRunDlg::OnRunEnded(CClustalRun& run) {
  CAlignEditDoc* alignment = nullptr;
  CDocument* text = nullptr;
  // kNotStarted shows message 158. Both aligned and failed runs may open windows. A cancelled run
  // opens nothing.
  switch (run.GetOutcome()) {
    case CClustalRun::kNotStarted:
      AfxMessageBox(158, MB_ICONEXCLAMATION);
      break;
    case CClustalRun::kAligned:
    case CClustalRun::kFailed: {
      const bool aligned = run.GetOutcome() == CClustalRun::kAligned;
      const CClustalSettings& s = g_ClustalSettings;
      // The text opens first and the alignment editor, the result the user
      // works on, last: the window opened last is the active one, in front.
      // ClustalW's messages open whatever the options when it made no alignment.
      if ((s.bOpenText || !aligned) && g_pTextTemplate) {
        // An aligned run shows in.aln with its names put back, while a failed run shows out.txt,
        // the merged output of the program.
        std::string path = aligned ? run.GetAlnPath() : run.GetOutputPath();
        if (aligned) {
          // The text shows the names too, not the ids the run gave ClustalW.
          QFile aln(QString::fromStdString(path));
          QFile named(QString::fromStdString(run.GetFolder() + "/named.aln"));
          // If named.aln cannot be written, path stays at in.aln and the text shows the ids.
          if (aln.open(QIODevice::ReadOnly) && named.open(QIODevice::WriteOnly)) {
            std::string text = run.NamedAlnText(aln.readAll().toStdString());
            if (named.write(text.data(), qint64(text.size())) == qint64(text.size())) path = named.fileName().toStdString();
          }
        }
        if (auto* doc = dynamic_cast<CEditDoc*>(g_pTextTemplate->OpenDocumentFile(nullptr))) {
          // Load errors are swallowed, so the text window still opens, possibly empty.
          try {
            CInputFile file(path);
            file.TakeLength();
            doc->LoadFromInputFile(file);
          } catch (const CException&) {
          }
          doc->SetTitle(u"Alignment - Untitled");
          doc->SetModifiedFlag(TRUE);
          if (CEditView* view = doc->GetEditView()) view->SetFont(g_CourierFont.GetSize(12).m_pFont, TRUE);
          text = doc;
        }
      }
      CDocTemplate* tmpl = m_bNucleotide ? g_pNucAlignTemplate : g_pProtAlignTemplate;
      if (aligned && s.bOpenEditor && tmpl) {
        // The static_cast relies on the alignment templates creating CAlignEditDoc documents.
        auto* doc = static_cast<CAlignEditDoc*>(tmpl->OpenDocumentFile(nullptr));
        if (doc) {
          doc->SetTitle(u"Untitled");
          // A failed import closes the new editor, so no empty alignment window is left behind.
          if (run.ImportInto(*doc))
            alignment = doc;
          else
            doc->OnCloseDocument();
        }
      }
      break;
    }
    default: break;
  }
  // A window that was not opened is passed as null.
  if (s_pfnOpened) s_pfnOpened(alignment, text);
  // Close destroys the run and the dialog itself, so nothing of this object is used afterwards.
  Close();
}

void CClustalRunDlg::OnCancel() {
  // Cancel marks the run first, so killing its child produces no OnRunEnded, and only then closes.
  if (m_run) m_run->Cancel();
  Close();
}

void CClustalRunDlg::Close() {
  m_run.reset();  // kills a child still running and removes the folder
  // DestroyWindow leads to PostNcDestroy, which deletes this object.
  DestroyWindow();
}

// Pairs with the new in RunClustalCommand, so every way of closing the dialog frees it.
void CClustalRunDlg::PostNcDestroy() { delete this; }
