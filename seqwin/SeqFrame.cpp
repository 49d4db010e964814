#include "seqwin/SeqFrame.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>

#include "platform/Doc.h"
#include "platform/EditView.h"
#include "resources/ResourceIds.h"
#include "seqwin/SeqView.h"
#include "shell/MainFrame.h"
#include "shell/WindowMenuKeys.h"

SeqFrameBars g_NucSeqBars;
SeqFrameBars g_ProtSeqBars;

// Every command id of a sequence window reaches the active frame's route.
QMenu* BuildFrameMenu(CMainFrame* main, const char* title, std::initializer_list<FrameMenuItem> items) {
  QMenu* menu = main->GetMainWindow()->menuBar()->addMenu(QString::fromUtf8(title));
  for (const FrameMenuItem& m : items) {
    if (!m.id) {
      menu->addSeparator();
      continue;
    }
    QAction* a = main->AddCommand(menu, m.id, QString::fromUtf8(m.text), QKeySequence(QString::fromUtf8(m.key)));
    a->setCheckable(false);
  }
  ShowWindowMenu(menu, false);
  return menu;
}

namespace {
QAction* TitleAction(QMenuBar* bar, const char* title) {
  const QString plain = QString::fromUtf8(title).remove(QLatin1Char('&'));
  for (QAction* a : bar->actions())
    if (a->menu() && QString(a->text()).remove(QLatin1Char('&')) == plain) return a;
  return nullptr;
}
}  // namespace

QMenu* BuildFrameMenuBefore(CMainFrame* main, const char* title, const char* before,
                            std::initializer_list<FrameMenuItem> items) {
  QMenu* menu = BuildFrameMenu(main, title, items);
  QMenuBar* bar = main->GetMainWindow()->menuBar();
  if (QAction* next = TitleAction(bar, before)) {
    bar->removeAction(menu->menuAction());
    bar->insertAction(next, menu->menuAction());
  }
  return menu;
}

QMenu* BuildMenuSection(CMainFrame* main, const char* host, std::initializer_list<FrameMenuItem> items) {
  // The carrier holds the items for their keys and their update; the host
  // menu shows the same actions below a separator while the section is shown.
  auto* carrier = new QMenu(QString::fromUtf8(host), main->GetMainWindow());
  carrier->setProperty("tessarinSection", true);
  for (const FrameMenuItem& m : items) {
    if (!m.id) {
      carrier->addSeparator();
      continue;
    }
    main->AddCommand(carrier, m.id, QString::fromUtf8(m.text), QKeySequence(QString::fromUtf8(m.key)))
        ->setCheckable(false);
  }
  QAction* hostTitle = TitleAction(main->GetMainWindow()->menuBar(), host);
  if (QMenu* target = hostTitle ? hostTitle->menu() : nullptr) {
    QAction* separator = carrier->actions().value(0);
    if (!separator || !separator->isSeparator()) {
      separator = new QAction(carrier);
      separator->setSeparator(true);
      carrier->insertAction(carrier->actions().value(0), separator);
    }
    // The host's own update (when it opens) covers them as its items.
    target->addActions(carrier->actions());
  }
  for (QAction* a : carrier->actions()) a->setVisible(false);
  return carrier;
}

namespace {
QComboBox* AddCombo(QHBoxLayout* row, const char* label, UINT id) {
  row->addWidget(new QLabel(QString::fromUtf8(label)));
  auto* box = new QComboBox;
  box->setObjectName(QStringLiteral("combo%1").arg(id));
  row->addWidget(box);
  // A choice goes to the active view as the combo's selection command.
  QObject::connect(box, qOverload<int>(&QComboBox::activated), box, [id](int index) {
    CMainFrame* main = CMainFrame::Get();
    if (CView* view = main ? main->GetActiveView() : nullptr) view->OnCommand(MAKEWPARAM(WORD(id), 9), index);
  });
  return box;
}

bool MakeBars(SeqFrameBars& bars, bool nucleotide) {
  CMainFrame* main = CMainFrame::Get();
  if (!main) return true;
  if (!bars.toolBar) {
    if (nucleotide)
      bars.toolBar = main->CreateToolBar(QStringLiteral("Nucleotide"),
                                         {{ID_FILE_OPEN, "document-open", "Open"},
                                          {ID_FILE_SAVE, "document-save", "Save"},
                                          {0, nullptr, nullptr},
                                          {ID_EDIT_CUT, "edit-cut", "Cut"},
                                          {ID_EDIT_COPY, "edit-copy", "Copy"},
                                          {ID_EDIT_PASTE, "edit-paste", "Paste"},
                                          {0, nullptr, nullptr},
                                          {ID_NEXT_N, "go-next", "Next \"N\""},
                                          {ID_EDIT_FIND, "edit-find", "Find"},
                                          {ID_REVERSE_COMPLEMENT, "object-flip-horizontal", "Reverse+Complement"},
                                          {ID_SHIFT_FRAME, "go-last", "Shift Frame"},
                                          {ID_TRANSLATE_SELECTION, "format-text-bold", "Translate"},
                                          {ID_RESTRICTION_MAP, "view-list-details", "Restriction Map"},
                                          {ID_ORF_MAP, "view-list-tree", "ORF Map"},
                                          {ID_EDIT_SHOW_CHROMATOGRAM, "view-statistics", "Show Chromatogram"},
                                          {0, nullptr, nullptr},
                                          {ID_LOCK, "object-locked", "Lock/Unlock"},
                                          {0, nullptr, nullptr},
                                          {ID_HELP_CONTENTS, "help-contents", "Help"}});
    else
      bars.toolBar = main->CreateToolBar(QStringLiteral("Protein"), {{ID_FILE_OPEN, "document-open", "Open"},
                                                                     {ID_FILE_SAVE, "document-save", "Save"},
                                                                     {0, nullptr, nullptr},
                                                                     {ID_EDIT_CUT, "edit-cut", "Cut"},
                                                                     {ID_EDIT_COPY, "edit-copy", "Copy"},
                                                                     {ID_EDIT_PASTE, "edit-paste", "Paste"},
                                                                     {0, nullptr, nullptr},
                                                                     {ID_EDIT_FIND, "edit-find", "Find"},
                                                                     {0, nullptr, nullptr},
                                                                     {ID_LOCK, "object-locked", "Lock/Unlock"},
                                                                     {0, nullptr, nullptr},
                                                                     {ID_HELP_CONTENTS, "help-contents", "Help"}});
    if (!bars.toolBar) return false;
  }
  if (!bars.dialogBar) {
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 4, 0);
    bars.columns = AddCombo(row, "Columns", IDC_COMBO_COLUMNS);
    if (nucleotide) bars.frame = AddCombo(row, "Frame", IDC_COMBO_FRAME);
    row->addStretch();
    bars.dialogBar = bar;
  }
  if (!bars.menu) {
    if (nucleotide)
      bars.menu = BuildFrameMenuBefore(main, "&Sequence", "&Window",
                            {{ID_FILE_INFORMATION, "&Information...", "Ctrl+I"},
                             {ID_FASTA_MULTI_EXPORT, "F&ASTA Multiple Export...", ""},
                             {0, nullptr, nullptr},
                             {ID_COPY_FASTA, "Copy in F&ASTA Format", "Ctrl+B"},
                             {ID_COPY_FASTQ, "Cop&y in FASTQ Format", "Ctrl+Q"},
                             {ID_EDIT_SHOW_CHROMATOGRAM, "Show Chro&matogram", "Ctrl+G"},
                             {ID_NEXT_N, "&Next \"N\"", "Ctrl+N"},
                             {ID_NEXT_REDUNDANT, "Ne&xt Redundant", "Ctrl+R"},
                             {ID_REVERSE_COMPLEMENT, "Re&verse+Complement", "Ctrl+="},
                             {ID_EDIT_TO_UPPER, "To &Upper", ""},
                             {ID_EDIT_TO_LOWER, "To &Lower", ""},
                             {ID_STRAND_LINEAR, "&Linear", ""},
                             {ID_STRAND_CIRCULAR, "&Circular", ""},
                             {ID_EDIT_GENETIC_CODE, "&Genetic Code...", ""},
                             {ID_SET_ORIGIN, "Set Number&ing Origin", ""},
                             {0, nullptr, nullptr},
                             {ID_SET_LEFT_TRIM, "Set &Left Trim", "Alt+L"},
                             {ID_SET_RIGHT_TRIM, "Set &Right Trim", "Alt+R"},
                             {ID_CLEAR_LEFT_TRIM, "Clear L&eft Trim", "Ctrl+Alt+L"},
                             {ID_CLEAR_RIGHT_TRIM, "Clear R&ight Trim", "Ctrl+Alt+R"},
                             {ID_TRIM_VECTOR, "Trim Vector Se&quences", "Alt+V"},
                             {ID_TRIM_LOW_QUALITY, "Tr&im Low Quality", "Ctrl+Alt+Q"},
                             {ID_DELETE_TRIMMED, "&Delete Trimmed Sequences", "Alt+D"},
                             {0, nullptr, nullptr},
                             {ID_SHOW_COMPLEMENT, "S&how Complement", "Alt+C"},
                             {ID_SHOW_QUALITY, "Show &Quality", "Alt+Q"},
                             {ID_TRANSLATION_NONE, "Translation: &None", "Ctrl+Shift+T"},
                             {ID_TRANSLATION_FRAME, "Translation: &Selected Frame", "Alt+T"},
                             {ID_TRANSLATION_THREE, "Translation: &Three Frames", "Alt+Shift+T"},
                             {ID_SHIFT_FRAME, "Shift &Frame", ""},
                             {0, nullptr, nullptr},
                             {ID_TRANSLATE_SELECTION, "Translate &Selection", "Ctrl+T"},
                             {ID_TRANSLATE_REV_SELECTION, "Translate &Reversed Selection", "Ctrl+Alt+T"},
                             {ID_TRANSLATE_ALL, "Translate &All", "Ctrl+L"},
                             {ID_TRANSLATE_REV_ALL, "Translate Re&versed All", ""},
                             {ID_RESTRICTION_MAP, "&Restriction Enzyme...", "Ctrl+Shift+R"},
                             {ID_ORF_MAP, "&Open Reading Frames...", "Alt+O"},
                             {ID_DEGENERACY_PLOT, "&Degeneracy Plot...", "Alt+G"},
                             {ID_BLAST_SEARCH, "&BLAST Search...", "Ctrl+Alt+B"},
                             {ID_FORMAT_SEQUENCE, "&Format Sequence...", ""},
                             {ID_FORMAT_PDF, "Format Sequence &PDF...", ""},
                             {ID_CLUSTALW, "&ClustalW Multiple Alignment...", ""}});
    else
      bars.menu = BuildFrameMenuBefore(main, "&Sequence", "&Window",
                            {{ID_FILE_INFORMATION, "&Information...", "Ctrl+I"},
                             {ID_FASTA_MULTI_EXPORT, "F&ASTA Multiple Export...", ""},
                             {0, nullptr, nullptr},
                             {ID_COPY_FASTA, "Copy in F&ASTA Format", "Ctrl+B"},
                             {ID_NEXT_REDUNDANT, "Ne&xt Redundant", "Ctrl+R"},
                             {ID_EDIT_TO_UPPER, "To &Upper", ""},
                             {ID_EDIT_TO_LOWER, "To &Lower", ""},
                             {ID_EDIT_GENETIC_CODE, "&Genetic Code...", ""},
                             {ID_SET_ORIGIN, "Set Number&ing Origin", ""},
                             {0, nullptr, nullptr},
                             {ID_REVERSE_TRANSLATION, "&Reverse Translation", ""},
                             {ID_HYDROPHILICITY_PLOT, "&Hydrophilicity Plot...", ""},
                             {ID_ANTIGENICITY_PLOT, "&Antigenicity Plot...", ""},
                             {ID_BLAST_SEARCH, "&BLAST Search...", "Ctrl+Alt+B"},
                             {ID_FORMAT_SEQUENCE, "&Format Sequence...", ""},
                             {ID_CLUSTALW, "&ClustalW Multiple Alignment...", ""}});
  }
  return true;
}

void ShowBars(SeqFrameBars& bars, bool nucleotide) {
  CMainFrame* main = CMainFrame::Get();
  if (!main) return;
  if (nucleotide && bars.frame && bars.frame->count() == 0)
    bars.frame->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
  if (bars.columns) {
    if (bars.columns->count() == 0)
      bars.columns->addItems({QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("9"),
                              QStringLiteral("10"), QStringLiteral("12"), QStringLiteral("Unlimited")});
    bars.columns->setCurrentIndex(0);
  }
  main->SetToolBarBand(bars.toolBar);
  main->SetDialogBarBand(bars.dialogBar);
  // The other kind's menu goes first, so that its keys are back before this
  // one takes them.
  ShowWindowMenu((nucleotide ? g_ProtSeqBars : g_NucSeqBars).menu, false);
  ShowWindowMenu((nucleotide ? g_NucSeqBars : g_ProtSeqBars).menu, true);
}

}  // namespace

void SetLockIcon(QToolBar* bar, bool locked) {
  if (!bar) return;
  for (QAction* a : bar->actions())
    if (a->data().toUInt() == ID_LOCK) {
      // The desktop theme's picture, else the one the program ships.
      a->setIcon(QIcon::fromTheme(QString::fromLatin1(locked ? "object-locked" : "object-unlocked"),
                                  AfxLoadCommandIcon(locked ? UINT(ID_LOCK) : UINT(IDB_UNLOCKED))));
      a->setText(QString::fromLatin1(locked ? "Unlock" : "Lock"));
    }
}

IMPLEMENT_DYNAMIC(CSeqFrame, CMDIChildWnd)

namespace {
void HideSeqMenus() {
  ShowWindowMenu(g_NucSeqBars.menu, false);
  ShowWindowMenu(g_ProtSeqBars.menu, false);
}

// The main frame's own bars and menus, once no child window is left.
void RestoreMainBars() {
  if (CMainFrame* main = CMainFrame::Get()) {
    main->SetToolBarBand(nullptr);
    main->SetDialogBarBand(nullptr);
  }
  HideSeqMenus();
}
}  // namespace

void CSeqFrame::OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated) {
  CMDIChildWnd::OnMDIActivate(activate, activated, deactivated);
  if (activated && deactivated && deactivated->IsKindOf(activated->GetRuntimeClass())) return;
  if (activate && activated == this) {
    ShowFrameBars();
    return;
  }
  if (!activated)
    RestoreMainBars();
  else if (!dynamic_cast<CSeqFrame*>(activated))
    HideSeqMenus();
}

// A sequence opened before the main window was laid out: the working size
// has just replaced the fitted one, so fit again.
void CSeqFrame::OnDefaultSizeApplied() {
  // After the new size has reached the views' layout.
  for (CView* view : GetViews())
    if (auto* seq = dynamic_cast<CSeqView*>(view); seq && seq->GetWidget())
      QTimer::singleShot(0, seq->GetWidget(), [seq] { seq->FitFrameToSequence(); });
}

void CSeqFrame::PostNcDestroy() {
  // The window system reports no activation change for a closing window
  // while others remain: the sequence menus go unless a sequence window is
  // the active one, and the main bars come back with the last child window.
  EndWindowMenuOnClose(
      this, [](CMDIChildWnd* w) { return dynamic_cast<CSeqFrame*>(w) != nullptr; },
      [](bool show) {
        if (!show) HideSeqMenus();
      });
  CMDIChildWnd::PostNcDestroy();
}

IMPLEMENT_DYNCREATE(CNucSeqFrame, CSeqFrame)

int CNucSeqFrame::OnCreate(CCreateContext*) { return MakeBars(g_NucSeqBars, true) ? 0 : -1; }
void CNucSeqFrame::ShowFrameBars() { ShowBars(g_NucSeqBars, true); }
void CNucSeqFrame::SetLockButton(bool locked) { SetLockIcon(g_NucSeqBars.toolBar, locked); }

void CNucSeqFrame::SetFrameCombo(int frame) {
  if (g_NucSeqBars.frame && g_NucSeqBars.frame->count() > frame) g_NucSeqBars.frame->setCurrentIndex(frame);
}

IMPLEMENT_DYNCREATE(CProtSeqFrame, CSeqFrame)

int CProtSeqFrame::OnCreate(CCreateContext*) { return MakeBars(g_ProtSeqBars, false) ? 0 : -1; }
void CProtSeqFrame::ShowFrameBars() { ShowBars(g_ProtSeqBars, false); }
void CProtSeqFrame::SetLockButton(bool locked) { SetLockIcon(g_ProtSeqBars.toolBar, locked); }
