/*
 * Gives each class of sequence child frame, nucleotide or protein, one toolbar, one dialog bar of
 * combos and one set of main-menu items, kept in the globals g_NucSeqBars and g_ProtSeqBars.
 * MakeBars fills the missing pieces of a set when a frame is created, so the first frame of a
 * class builds them and later frames reuse them. On activation ShowBars puts the set into the main
 * frame and swaps the menu items of the two classes. Deactivation and closing either hide the
 * sequence menus or hand the bands back to the main frame. A combo choice on a dialog bar reaches
 * whichever view is active as a command.
 */
#include "seqwin/SeqFrame.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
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

namespace {
// Adds a label and an empty combo to the row. The combo's object name is built from its command
// id, and ShowBars fills it later.
QComboBox* AddCombo(QHBoxLayout* row, const char* label, UINT id) {
  row->addWidget(new QLabel(QString::fromUtf8(label)));
  auto* box = new QComboBox;
  box->setObjectName(QStringLiteral("combo%1").arg(id));
  row->addWidget(box);
  // A choice goes to the active view as the combo's selection command.
  QObject::connect(box, qOverload<int>(&QComboBox::activated), box, [id](int index) {
    // With no main frame or no active view the choice is dropped. Otherwise the view gets the
    // command id in the low word, 9 in the high word, and the chosen index as the second argument.
    CMainFrame* main = CMainFrame::Get();
    if (CView* view = main ? main->GetActiveView() : nullptr) view->OnCommand(MAKEWPARAM(WORD(id), 9), index);
  });
  return box;
}

// The sequence windows print nothing: of the print commands only Print
// Setup stays.
constexpr FrameMenuItem kNoPrint[] = {{ID_FILE_PRINT, nullptr, nullptr}, {ID_FILE_PRINT_PREVIEW, nullptr, nullptr}};

// Entries with id 0 are separators, as in the toolbars, and entries that share a fourth string are
// grouped under that label; the two print entries lead the File list.
void AddNucleotideMenus(CMainFrame* main, WindowMenuSections& menus) {
  menus.Add(main, "&File",
            {kNoPrint[0], kNoPrint[1], {ID_FILE_INFORMATION, "&Information...", "Ctrl+I"},
             {ID_FASTA_MULTI_EXPORT, "F&ASTA Multiple Export...", ""}});
  menus.Add(main, "&Edit",
            {{ID_COPY_FASTA, "Copy in F&ASTA Format", "Ctrl+B"},
             {ID_COPY_FASTQ, "Cop&y in FASTQ Format", "Ctrl+Q"},
             {0, nullptr, nullptr},
             {ID_EDIT_SHOW_CHROMATOGRAM, "Show Chro&matogram", "Ctrl+G"},
             {ID_REVERSE_COMPLEMENT, "Re&verse+Complement", "Ctrl+="},
             {0, nullptr, nullptr},
             {ID_SET_LEFT_TRIM, "Set &Left Trim", "Alt+L"},
             {ID_SET_RIGHT_TRIM, "Set &Right Trim", "Alt+R"},
             {ID_CLEAR_LEFT_TRIM, "Clear L&eft Trim", "Ctrl+Alt+L"},
             {ID_CLEAR_RIGHT_TRIM, "Clear R&ight Trim", "Ctrl+Alt+R"},
             {ID_TRIM_VECTOR, "Trim Vector Se&quences", "Alt+V"},
             {ID_TRIM_LOW_QUALITY, "Tr&im Low Quality", "Ctrl+Alt+Q"},
             {ID_DELETE_TRIMMED, "&Delete Trimmed Sequences", "Alt+D"},
             {0, nullptr, nullptr},
             {ID_NEXT_N, "&Next \"N\"", "Ctrl+N"},
             {ID_NEXT_REDUNDANT, "Ne&xt Redundant", "Ctrl+R"},
             {0, nullptr, nullptr},
             {ID_EDIT_GENETIC_CODE, "&Genetic Code...", ""},
             {ID_EDIT_TO_UPPER, "To &Upper", "", "Convert Case"},
             {ID_EDIT_TO_LOWER, "To &Lower", "", "Convert Case"},
             {ID_STRAND_LINEAR, "&Linear", "", "Strand Type"},
             {ID_STRAND_CIRCULAR, "&Circular", "", "Strand Type"},
             {ID_SET_ORIGIN, "Set Number&ing Origin", ""}});
  // One string serves all four translate entries, so they carry the identical group label.
  constexpr const char* kTranslate = "&Translate";
  menus.Add(main, "&Analysis",
            {{ID_TRANSLATE_SELECTION, "&Selection", "Ctrl+T", kTranslate},
             {ID_TRANSLATE_REV_SELECTION, "&Reversed Selection", "Ctrl+Alt+T", kTranslate},
             {ID_TRANSLATE_ALL, "&All", "Ctrl+L", kTranslate},
             {ID_TRANSLATE_REV_ALL, "Re&versed All", "", kTranslate},
             {0, nullptr, nullptr},
             {ID_RESTRICTION_MAP, "&Restriction Enzyme...", "Ctrl+Shift+R"},
             {ID_ORF_MAP, "&Open Reading Frames...", "Alt+O"},
             {ID_DEGENERACY_PLOT, "&Degeneracy Plot...", "Alt+G"},
             {ID_BLAST_SEARCH, "&BLAST Search...", "Ctrl+Alt+B"},
             {0, nullptr, nullptr},
             {ID_FORMAT_SEQUENCE, "&Format Sequence...", ""},
             {ID_FORMAT_PDF, "Format Sequence &PDF...", ""},
             {0, nullptr, nullptr},
             {ID_CLUSTALW, "&ClustalW Multiple Alignment...", ""}});
  constexpr const char* kShown = "Show &Translations";
  menus.Add(main, "&Options",
            {{ID_SHOW_COMPLEMENT, "S&how Complement", "Alt+C"},
             {ID_SHOW_QUALITY, "Show &Quality", "Alt+Q"},
             {ID_TRANSLATION_NONE, "&None", "Ctrl+Shift+T", kShown},
             {ID_TRANSLATION_FRAME, "&Selected Frame", "Alt+T", kShown},
             {ID_TRANSLATION_THREE, "&Three Frames", "Alt+Shift+T", kShown}});
}

// The protein set lacks the FASTQ, chromatogram, reverse-complement, next-N, clear and automatic
// trim, strand and forward translation entries, and adds no Options menu.
void AddProteinMenus(CMainFrame* main, WindowMenuSections& menus) {
  menus.Add(main, "&File",
            {kNoPrint[0], kNoPrint[1], {ID_FILE_INFORMATION, "&Information...", "Ctrl+I"},
             {ID_FASTA_MULTI_EXPORT, "F&ASTA Multiple Export...", ""}});
  menus.Add(main, "&Edit",
            {{ID_COPY_FASTA, "Copy in F&ASTA Format", "Ctrl+B"},
             {0, nullptr, nullptr},
             {ID_SET_LEFT_TRIM, "Set &Left Trim", "Alt+L"},
             {ID_SET_RIGHT_TRIM, "Set &Right Trim", "Alt+R"},
             {0, nullptr, nullptr},
             {ID_NEXT_REDUNDANT, "Ne&xt Redundant", "Ctrl+R"},
             {0, nullptr, nullptr},
             {ID_EDIT_GENETIC_CODE, "&Genetic Code...", ""},
             {ID_EDIT_TO_UPPER, "To &Upper", "", "Convert Case"},
             {ID_EDIT_TO_LOWER, "To &Lower", "", "Convert Case"},
             {ID_SET_ORIGIN, "Set Number&ing Origin", ""}});
  menus.Add(main, "&Analysis",
            {{ID_REVERSE_TRANSLATION, "&Reverse Translation", ""},
             {ID_HYDROPHILICITY_PLOT, "&Hydrophilicity Plot...", ""},
             {ID_ANTIGENICITY_PLOT, "&Antigenicity Plot...", ""},
             {0, nullptr, nullptr},
             {ID_BLAST_SEARCH, "&BLAST Search...", "Ctrl+Alt+B"},
             {ID_FORMAT_SEQUENCE, "&Format Sequence...", ""},
             {0, nullptr, nullptr},
             {ID_CLUSTALW, "&ClustalW Multiple Alignment...", ""}});
}

// Returns false only when the toolbar can't be made, which makes OnCreate fail the frame; with no
// main frame it reports success and builds nothing. Each piece is built only while its pointer is
// null, and a QPointer becomes null again when its widget is destroyed, so a lost bar is rebuilt
// by the next frame created.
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
    // The dialog bar is a row of labelled combos: Columns always and Frame only for nucleotides,
    // so bars.frame stays null for proteins. The stretch keeps the combos at the left.
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 4, 0);
    bars.columns = AddCombo(row, "Columns", IDC_COMBO_COLUMNS);
    if (nucleotide) bars.frame = AddCombo(row, "Frame", IDC_COMBO_FRAME);
    row->addStretch();
    bars.dialogBar = bar;
  }
  // Menu items are added once per class, however many frames come and go.
  if (!bars.menus.Built()) {
    if (nucleotide)
      AddNucleotideMenus(main, bars.menus);
    else
      AddProteinMenus(main, bars.menus);
  }
  return true;
}

// Runs on every activation of a frame of the class. Combos are filled only while empty, so
// repeated activations add no duplicate items.
void ShowBars(SeqFrameBars& bars, bool nucleotide) {
  CMainFrame* main = CMainFrame::Get();
  if (!main) return;
  if (nucleotide && bars.frame && bars.frame->count() == 0)
    bars.frame->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
  if (bars.columns) {
    if (bars.columns->count() == 0)
      bars.columns->addItems({QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("9"),
                              QStringLiteral("10"), QStringLiteral("12"), QStringLiteral("Unlimited")});
    // The Columns choice goes back to the first item, 3, at each activation.
    bars.columns->setCurrentIndex(0);
  }
  // Hands this class's bands to the main frame; RestoreMainBars passes null to take them back.
  main->SetToolBarBand(bars.toolBar);
  main->SetDialogBarBand(bars.dialogBar);
  // The other kind's items go first, so that their keys are back before
  // these take them.
  (nucleotide ? g_ProtSeqBars : g_NucSeqBars).menus.Show(false);
  (nucleotide ? g_NucSeqBars : g_ProtSeqBars).menus.Show(true);
}

}  // namespace

// Finds the toolbar action whose data is ID_LOCK. With no bar nothing happens.
void SetLockIcon(QToolBar* bar, bool locked) {
  if (!bar) return;
  for (QAction* a : bar->actions())
    if (a->data().toUInt() == ID_LOCK) {
      // The desktop theme's picture, else the one the program ships.
      a->setIcon(QIcon::fromTheme(QString::fromLatin1(locked ? "object-locked" : "object-unlocked"),
                                  AfxLoadCommandIcon(locked ? UINT(ID_LOCK) : UINT(IDB_UNLOCKED))));
      // The text names the action a click would take, so a locked document shows Unlock.
      a->setText(QString::fromLatin1(locked ? "Unlock" : "Lock"));
    }
}

IMPLEMENT_DYNAMIC(CSeqFrame, CMDIChildWnd)

namespace {
// Both sets go, since either kind may be the one whose items are showing.
void HideSeqMenus() {
  g_NucSeqBars.menus.Show(false);
  g_ProtSeqBars.menus.Show(false);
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
  // A switch between frames of the same class leaves the shared bars and menus as they are.
  // Nucleotide and protein frames are not kinds of each other, so a switch between them goes on.
  if (activated && deactivated && deactivated->IsKindOf(activated->GetRuntimeClass())) return;
  // The frame being activated installs its class's set.
  if (activate && activated == this) {
    ShowFrameBars();
    return;
  }
  // Otherwise, with nothing activated, the main frame's bars return. When a window that isn't a
  // sequence frame takes over, only the sequence menus go. A sequence frame taking over is left to
  // its own activation call.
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
        // Only the hide case acts: while a sequence window stays active, its class's items are
        // already showing.
        if (!show) HideSeqMenus();
      });
  CMDIChildWnd::PostNcDestroy();
}

IMPLEMENT_DYNCREATE(CNucSeqFrame, CSeqFrame)

int CNucSeqFrame::OnCreate(CCreateContext*) { return MakeBars(g_NucSeqBars, true) ? 0 : -1; }
// Both frame classes use the same helpers, each with its own global set.
void CNucSeqFrame::ShowFrameBars() { ShowBars(g_NucSeqBars, true); }
void CNucSeqFrame::SetLockButton(bool locked) { SetLockIcon(g_NucSeqBars.toolBar, locked); }

// An index past the combo's items is ignored, for example before ShowBars has filled it and the
// count is 0.
void CNucSeqFrame::SetFrameCombo(int frame) {
  if (g_NucSeqBars.frame && g_NucSeqBars.frame->count() > frame) g_NucSeqBars.frame->setCurrentIndex(frame);
}

IMPLEMENT_DYNCREATE(CProtSeqFrame, CSeqFrame)

int CProtSeqFrame::OnCreate(CCreateContext*) { return MakeBars(g_ProtSeqBars, false) ? 0 : -1; }
void CProtSeqFrame::ShowFrameBars() { ShowBars(g_ProtSeqBars, false); }
void CProtSeqFrame::SetLockButton(bool locked) { SetLockIcon(g_ProtSeqBars.toolBar, locked); }
