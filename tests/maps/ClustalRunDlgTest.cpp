// A whole run through its modeless dialog: which windows open for each
// display option, with the real clustalw and a fake one that leaves no result.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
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
