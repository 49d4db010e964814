/*
 * Keeps the program-wide fit-to-one-page flag and builds a one-check-box page for it, used as a
 * print-dialog tab or inside Print Setup. The box starts from the flag, and each toggle writes
 * straight back, so the choice lasts across dialogs for the run.
 */
#include "shell/PrintFit.h"

#include <QCheckBox>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/Print.h"

bool g_bPrintFitOnePage = false;

namespace {
QCheckBox* MakeFitPage(QWidget*& page, const char* text) {
  page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* box = new QCheckBox(QString::fromUtf8(text), page);
  box->setObjectName("fitOnePage_id1059");
  box->setChecked(g_bPrintFitOnePage);
  QObject::connect(box, &QCheckBox::toggled, [](bool on) { g_bPrintFitOnePage = on; });
  layout->addWidget(box);
  layout->addStretch();
  return box;
}
}  // namespace

QCheckBox* AddFitOnePageTab(CPrintInfo* info) {
  QWidget* page = nullptr;
  QCheckBox* box = MakeFitPage(page, "&Fit to one page");
  info->m_pPD->AddOptionTab(page, u"Fit");
  return box;
}

int DoFitPrintSetup(CWnd* parent) {
  QWidget* page = nullptr;
  MakeFitPage(page, "&Fit whole document to one page");
  int result = AfxDoPrintSetup(page, parent);
  delete page;
  return result;
}
