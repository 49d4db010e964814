// A whole run through its modeless dialog: which windows open for each
// display option, with the real clustalw and a fake one that leaves no result.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <filesystem>
#include <fstream>

#include "appcore/AppSettings.h"
#include "maps/AlignEditDoc.h"
#include "maps/AlignEditView.h"
#include "maps/ClustalRunner.h"
#include "platform/EditView.h"
#include "seqdata/Sequence.h"
#include "shell/EditDoc.h"
#include "shell/OpenPath.h"
#include "support/TestApp.h"
#include "support/TestData.h"

namespace fs = std::filesystem;

namespace {

TEST(ClustalRunDlg, DisplayOptionsChooseTheWindows) {
  EnsureTestApp();
  CMultiDocTemplate nucTemplate(187, RUNTIME_CLASS(CNucAlignEditDoc), RUNTIME_CLASS(CAlignEditFrame),
                                RUNTIME_CLASS(CAlignEditView));
  CMultiDocTemplate textTemplate(148, RUNTIME_CLASS(CEditDoc), RUNTIME_CLASS(CEditFrame), RUNTIME_CLASS(CEditView));
  g_pNucAlignTemplate = &nucTemplate;
  g_pTextTemplate = &textTemplate;
  g_ClustalPath.clear();
  FindClustalProgram();
  ASSERT_FALSE(g_ClustalPath.empty());
  const std::string clustalw = g_ClustalPath;

  ScratchFile anchor(std::string(), "anchor");
  const std::string dir = fs::path(anchor.Path()).parent_path().string();
  const std::string noResult = dir + "/clustalw2";
  {
    std::ofstream f(noResult);
    f << "#!/bin/sh\necho 'no sequences read'\nexit 0\n";
  }
  fs::permissions(noResult, fs::perms::owner_all);

  struct Case {
    const std::string* program;
    bool editor, text;
    bool alignmentOpens, textOpens;
    const char* textHas;
  };
  const Case cases[] = {
      {&clustalw, true, false, true, false, nullptr},
      {&clustalw, false, true, false, true, "first_read      "},
      {&clustalw, true, true, true, true, "CLUSTAL"},
      {&clustalw, false, false, false, false, nullptr},
      // No result: ClustalW's messages open whatever the options.
      {&noResult, true, false, false, true, "no sequences read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.editor) + std::to_string(c.text) + *c.program);
    g_ClustalPath = *c.program;
    g_ClustalSettings.bOpenEditor = c.editor;
    g_ClustalSettings.bOpenText = c.text;
    bool opened = false;
    CAlignEditDoc* alignment = nullptr;
    std::u16string text;
    CClustalRunDlg::s_pfnOpened = [&](CAlignEditDoc* a, CDocument* t) {
      opened = true;
      alignment = a;
      if (auto* e = dynamic_cast<CEditDoc*>(t); e && e->GetEditView()) text = e->GetEditView()->GetRawText();
      if (a) {
        EXPECT_EQ(a->GetRowCount(), 2);
      }
    };
    auto* dlg = new CClustalRunDlg(true, {MakeClustalInput(u"first read", CNucSequence("ACGTACGTTAGCTAGGATCC")),
                                          MakeClustalInput(u"second", CNucSequence("ACGTACGTAGCTAGGATCC"))});
    ASSERT_TRUE(dlg->Create(184));
    QElapsedTimer t;
    t.start();
    while (!opened && t.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(opened);
    EXPECT_EQ(alignment != nullptr, c.alignmentOpens);
    EXPECT_EQ(!text.empty(), c.textOpens);
    if (c.textHas) {
      EXPECT_NE(text.find(QString::fromLatin1(c.textHas).toStdU16String()), std::u16string::npos);
    }
    for (CDocTemplate* tmpl : {static_cast<CDocTemplate*>(&nucTemplate), static_cast<CDocTemplate*>(&textTemplate)})
      for (CDocument* d : std::vector<CDocument*>(tmpl->GetDocuments())) {
        d->SetModifiedFlag(FALSE);
        d->OnCloseDocument();
      }
  }
  CClustalRunDlg::s_pfnOpened = nullptr;
  g_pNucAlignTemplate = nullptr;
  g_pTextTemplate = nullptr;
  g_ClustalPath.clear();
}

}  // namespace

namespace {

TEST(ClustalRunDlg, ProgramExitEndsARunningChildAndRemovesItsFolder) {
  EnsureTestApp();
  ScratchFile anchor(std::string(), "anchor");
  const std::string dir = fs::path(anchor.Path()).parent_path().string();
  const std::string hang = dir + "/clustalw2";
  const std::string pidFile = dir + "/pid";
  {
    std::ofstream f(hang);
    f << "#!/bin/sh\necho $$ > '" << pidFile << "'\nexec sleep 60\n";
  }
  fs::permissions(hang, fs::perms::owner_all);
  g_ClustalPath = hang;
  bool opened = false;
  CClustalRunDlg::s_pfnOpened = [&](CAlignEditDoc*, CDocument*) { opened = true; };
  auto* dlg = new CClustalRunDlg(true, {MakeClustalInput(u"a", CNucSequence("ACGT")),
                                        MakeClustalInput(u"b", CNucSequence("ACGA"))});
  ASSERT_TRUE(dlg->Create(184));
  // The shell makes the file before it writes the number into it.
  int pid = 0;
  QElapsedTimer t;
  t.start();
  while (pid <= 0 && t.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    std::ifstream(pidFile) >> pid;
  }
  ASSERT_GT(pid, 0);
  const std::string folder = dlg->GetRun()->GetFolder();
  ASSERT_TRUE(fs::is_directory(folder));
  // What the application's aboutToQuit runs.
  CClustalRunDlg::CancelAll();
  EXPECT_FALSE(fs::exists(folder));
  // The child was killed and reaped.
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid)));
  EXPECT_FALSE(opened);
  CClustalRunDlg::s_pfnOpened = nullptr;
  g_ClustalPath.clear();
}

}  // namespace

namespace {

// Cancel (or the program's exit) after the child has ended but before the
// dialog has handled that end: the dialog is gone, and the end must not be
// handled on it. An application event filter cancels at the moment the
// queued call is about to be delivered.
class CancelBeforeTheQueuedEnd : public QObject {
 public:
  CancelBeforeTheQueuedEnd(CClustalRunDlg* dlg) : m_dlg(dlg), m_widget(dlg->GetDialog()) {}
  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (!m_armed || event->type() != QEvent::MetaCall || !m_widget) return false;
    // A call queued without a context goes to the application or to the
    // main thread's object, depending on the Qt version.
    if (receiver != QCoreApplication::instance() && receiver != QThread::currentThread() &&
        receiver != m_widget.data())
      return false;
    if (!m_dlg->GetRun() || m_dlg->GetRun()->GetOutcome() == CClustalRun::kRunning) return false;
    m_armed = false;
    m_fired = true;
    const bool forTheWindow = receiver == m_widget.data();
    CClustalRunDlg::CancelAll();  // deletes the dialog and its window
    // A call queued for the window goes with it, as Qt drops the events of
    // a deleted object; one queued elsewhere still runs.
    return forTheWindow;
  }
  CClustalRunDlg* m_dlg;
  QPointer<QDialog> m_widget;
  bool m_armed = false, m_fired = false;
};

TEST(ClustalRunDlg, CancelBetweenTheChildsEndAndItsHandling) {
  EnsureTestApp();
  ScratchFile anchor(std::string(), "anchor");
  const std::string dir = fs::path(anchor.Path()).parent_path().string();
  const std::string program = dir + "/clustalw2";
  const std::string go = dir + "/go";
  {
    // Ends when told, so the filter is armed only after the start.
    std::ofstream f(program);
    f << "#!/bin/sh\nwhile [ ! -e '" << go << "' ]; do sleep 0.02; done\nexit 0\n";
  }
  fs::permissions(program, fs::perms::owner_all);
  g_ClustalPath = program;
  bool opened = false;
  CClustalRunDlg::s_pfnOpened = [&](CAlignEditDoc*, CDocument*) { opened = true; };
  auto* dlg = new CClustalRunDlg(true, {MakeClustalInput(u"a", CNucSequence("ACGT")),
                                        MakeClustalInput(u"b", CNucSequence("ACGA"))});
  ASSERT_TRUE(dlg->Create(184));
  CancelBeforeTheQueuedEnd filter(dlg);
  QElapsedTimer t;
  t.start();
  while (filter.m_widget && dlg->GetRun()->GetFolder().empty() && t.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_TRUE(filter.m_widget);
  const std::string folder = dlg->GetRun()->GetFolder();
  ASSERT_FALSE(folder.empty());
  QCoreApplication::instance()->installEventFilter(&filter);
  filter.m_armed = true;
  std::ofstream(go) << "go\n";
  t.restart();
  while (filter.m_widget && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  // Whatever else was queued runs too.
  QCoreApplication::processEvents();
  QCoreApplication::instance()->removeEventFilter(&filter);
  EXPECT_TRUE(filter.m_fired);
  EXPECT_FALSE(filter.m_widget);
  EXPECT_FALSE(opened);
  EXPECT_FALSE(fs::exists(folder));
  CClustalRunDlg::s_pfnOpened = nullptr;
  g_ClustalPath.clear();
}

}  // namespace
