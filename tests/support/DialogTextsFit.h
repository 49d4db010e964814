// The texts of a dialog fit their controls in a font larger than the one the
// templates were laid out with: each push button, check box, radio button and
// static text is at least as wide as its text (mnemonic '&' left out) and the
// style's margins, and each list column as wide as its header and the texts
// it shows.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTreeView>
#include <string>
#include <vector>

#include "platform/Dialog.h"
#include "support/TestApp.h"

// The application font made larger for the test's lifetime.
class LargerAppFont {
 public:
  explicit LargerAppFont(double factor = 1.3) : m_old(QApplication::font()) {
    QFont f = m_old;
    f.setPointSizeF(m_old.pointSizeF() * factor);
    QApplication::setFont(f);
  }
  ~LargerAppFont() { QApplication::setFont(m_old); }
  LargerAppFont(const LargerAppFont&) = delete;
  LargerAppFont& operator=(const LargerAppFont&) = delete;

 private:
  QFont m_old;
};

// The shown text of a control: without the mnemonic marks ("&&" is one '&').
inline QString PlainControlText(QString text) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

// The width a control needs for its text in its own font; -1 when it shows
// no single-line text.
inline int TextNeedsWidth(const QWidget* w) {
  const QStyle* s = w->style();
  const QFontMetrics fm = w->fontMetrics();
  if (auto* b = qobject_cast<const QPushButton*>(w)) {
    if (b->text().isEmpty()) return -1;
    return fm.horizontalAdvance(PlainControlText(b->text())) + 2 * s->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w);
  }
  if (auto* c = qobject_cast<const QCheckBox*>(w)) {
    if (c->text().isEmpty()) return -1;
    return fm.horizontalAdvance(PlainControlText(c->text())) + s->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) +
           s->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
  }
  if (auto* r = qobject_cast<const QRadioButton*>(w)) {
    if (r->text().isEmpty()) return -1;
    return fm.horizontalAdvance(PlainControlText(r->text())) +
           s->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w) +
           s->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, w);
  }
  if (auto* l = qobject_cast<const QLabel*>(w)) {
    if (l->text().isEmpty() || l->wordWrap() || l->textFormat() == Qt::RichText || l->text().contains(u'\n')) return -1;
    const QString shown = l->buddy() ? PlainControlText(l->text()) : l->text();
    return fm.horizontalAdvance(shown) + 2 * (l->margin() + l->frameWidth());
  }
  return -1;
}

// Every control of the dialog whose text does not fit, with the widths.
inline std::vector<std::string> TextsCutOff(QWidget* dialog) {
  std::vector<std::string> out;
  const QList<QWidget*> all = dialog->findChildren<QWidget*>();
  for (QWidget* w : all) {
    const int need = TextNeedsWidth(w);
    if (need < 0 || !w->isVisibleTo(dialog)) continue;
    if (w->width() < need)
      out.push_back(std::string(w->metaObject()->className()) + " \"" +
                    (qobject_cast<QLabel*>(w) ? static_cast<QLabel*>(w)->text()
                                              : static_cast<QAbstractButton*>(w)->text())
                        .toStdString() +
                    "\" is " + std::to_string(w->width()) + " wide, needs " + std::to_string(need));
  }
  // The columns of the lists: as wide as the header and each shown text.
  for (QTreeView* tree : dialog->findChildren<QTreeView*>()) {
    QAbstractItemModel* m = tree->model();
    if (!m || !tree->isVisibleTo(dialog)) continue;
    const QFontMetrics fm = tree->fontMetrics();
    const QFontMetrics headerFm = tree->header()->fontMetrics();
    for (int c = 0; c < m->columnCount(); ++c) {
      if (tree->isColumnHidden(c)) continue;
      const int width = tree->header()->sectionSize(c);
      std::vector<QString> texts{m->headerData(c, Qt::Horizontal).toString()};
      for (int r = 0; r < m->rowCount(); ++r) texts.push_back(m->index(r, c).data().toString());
      for (size_t i = 0; i < texts.size(); ++i) {
        const int need = (i == 0 ? headerFm : fm).horizontalAdvance(texts[i]);
        if (texts[i].isEmpty()) continue;
        if (width < need)
          out.push_back("column " + std::to_string(c) + " text \"" + texts[i].toStdString() + "\" is " +
                        std::to_string(width) + " wide, needs " + std::to_string(need));
        // Nor may the list's edge cut it off when the dialog opens.
        else if (tree->header()->sectionViewportPosition(c) + need > tree->viewport()->width())
          out.push_back("column " + std::to_string(c) + " text \"" + texts[i].toStdString() + "\" ends at " +
                        std::to_string(tree->header()->sectionViewportPosition(c) + need) + ", the list at " +
                        std::to_string(tree->viewport()->width()));
      }
    }
  }
  return out;
}

inline std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// Every registered dialog template, opened in the larger font: no text is
// cut off.
inline void ExpectEveryDialogTextFits() {
  LargerAppFont larger;
  const std::vector<UINT> ids = AfxDialogTemplateIds();
  ASSERT_FALSE(ids.empty());
  for (UINT id : ids) {
    std::vector<std::string> cut;
    std::string title;
    CDialog::SetModalHook([&](CDialog* d) {
      Pump();
      title = d->GetWidget()->windowTitle().toStdString();
      cut = TextsCutOff(d->GetWidget());
      d->EndDialog(IDCANCEL);
    });
    CDialog dlg(id, nullptr);
    dlg.DoModal();
    CDialog::SetModalHook(nullptr);
    EXPECT_TRUE(cut.empty()) << "template " << id << " \"" << title << "\":\n" << JoinLines(cut);
  }
}
