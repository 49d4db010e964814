// Enter in a dialog gives its default button: for each dialog the table
// beside the dialog forms names for a test program, the dialog is opened
// from its template, Return goes to its first edit (or the control with the
// focus when it has none) and the dialog must end with IDOK.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <string>

#include "platform/Dialog.h"
#include "support/TestApp.h"

// The first control in the focus chain that takes typed text on one line.
inline QWidget* FirstEdit(QWidget* dialog) {
  QWidget* w = dialog;
  do {
    w = w->nextInFocusChain();
    const bool edit = qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                      (qobject_cast<QComboBox*>(w) && static_cast<QComboBox*>(w)->isEditable());
    if (edit && w->isVisible() && w->isEnabled() && dialog->isAncestorOf(w)) return w;
  } while (w != dialog);
  return nullptr;
}

inline void ExpectEnterGivesOk(const std::string& program) {
  QFile table(QStringLiteral(TESSARIN_RESOURCES "/dialogs/enter-gives-ok.txt"));
  ASSERT_TRUE(table.open(QIODevice::ReadOnly | QIODevice::Text));
  int rows = 0;
  while (!table.atEnd()) {
    const QString line = QString::fromUtf8(table.readLine()).trimmed();
    const QStringList cells = line.split(u'\t');
    if (line.isEmpty() || line.startsWith(u'#') || cells.size() < 3 || cells[0] != QString::fromStdString(program))
      continue;
    ++rows;
    const UINT id = cells[1].toUInt();
    const std::string name = cells[2].toStdString();
    ASSERT_TRUE(AfxHasDialogTemplate(id)) << name;
    std::string typedInto;
    CDialog::SetModalHook([&](CDialog* d) {
      QWidget* w = d->GetWidget();
      QWidget* target = FirstEdit(w);
      if (target) {
        target->setFocus();
        typedInto = target->objectName().toStdString();
      } else {
        target = QApplication::focusWidget() && w->isAncestorOf(QApplication::focusWidget())
                     ? QApplication::focusWidget()
                     : w;
      }
      QTest::keyClick(target, Qt::Key_Return);
      Pump();
      // Whatever Return opened instead is answered, and the dialog ends.
      if (d->GetWidget() && d->GetWidget()->isVisible()) d->EndDialog(IDABORT);
    });
    CDialog dlg(id, nullptr);
    EXPECT_EQ(dlg.DoModal(), IDOK) << name << " (Return in " << typedInto << ")";
    CDialog::SetModalHook(nullptr);
  }
  EXPECT_GT(rows, 0) << program;
}
