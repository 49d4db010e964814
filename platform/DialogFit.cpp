// Dialog controls as wide as their texts. A template is laid out for the
// font of the desktop it was drawn on; a larger font, a scale factor or
// another style must not cut a caption or a column's text off.
#include <QAbstractItemModel>
#include <QAbstractItemDelegate>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>
#include <algorithm>
#include <vector>

#include "platform/Dialog.h"

namespace {

// The text as shown: the mnemonic marks left out ("&&" shows one '&').
QString WithoutMnemonics(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

// The width the control needs to show its whole text in its own font and
// style; 0 for a control without a one-line text.
int WidthForText(const QWidget* w) {
  const QStyle* s = w->style();
  const QFontMetrics fm = w->fontMetrics();
  int text = 0, room = 0;
  if (auto* b = qobject_cast<const QPushButton*>(w)) {
    if (b->text().isEmpty()) return 0;
    text = fm.horizontalAdvance(WithoutMnemonics(b->text()));
    room = 2 * (s->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w) +
                s->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w));
    if (!b->icon().isNull()) room += b->iconSize().width() + 4;
  } else if (auto* c = qobject_cast<const QCheckBox*>(w)) {
    if (c->text().isEmpty()) return 0;
    text = fm.horizontalAdvance(WithoutMnemonics(c->text()));
    room = s->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) +
           s->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w) + 2;
  } else if (auto* r = qobject_cast<const QRadioButton*>(w)) {
    if (r->text().isEmpty()) return 0;
    text = fm.horizontalAdvance(WithoutMnemonics(r->text()));
    room = s->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w) +
           s->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, w) + 2;
  } else if (auto* l = qobject_cast<const QLabel*>(w)) {
    // Wrapped and rich texts find their own lines.
    if (l->text().isEmpty() || l->wordWrap() || l->textFormat() == Qt::RichText || l->text().contains(u'\n')) return 0;
    text = fm.horizontalAdvance(l->buddy() ? WithoutMnemonics(l->text()) : l->text());
    room = 2 * (l->margin() + l->frameWidth()) + std::max(0, l->indent());
  } else {
    return 0;
  }
  // The style's own measure may take more (a minimum button width).
  return std::max(text + room, w->sizeHint().width());
}

// A control placed by its geometry, not by a layout: it grows to the right
// and the controls on its row beyond it move along, so the order stays.
void GrowPlaced(QWidget* w, int width) {
  QWidget* parent = w->parentWidget();
  const QRect old = w->geometry();
  const int by = width - old.width();
  if (!parent || by <= 0) return;
  for (QWidget* sibling : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (sibling == w || sibling->isWindow()) continue;
    const QRect g = sibling->geometry();
    const bool sameRow = g.top() < old.bottom() && old.top() < g.bottom();
    if (sameRow && g.left() >= old.right()) sibling->move(g.left() + by, g.top());
  }
  w->resize(width, old.height());
  int right = 0;
  for (QWidget* sibling : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!sibling->isWindow()) right = std::max(right, sibling->geometry().right() + 1);
  const int margin = std::max(0, parent->width() - right);
  if (parent->width() < right + std::min(margin, 8)) parent->resize(right + 8, parent->height());
}

// Whether the layout, or one nested in it, places the widget.
bool Places(QLayout* layout, const QWidget* w) {
  for (int i = 0; layout && i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (item->widget() == w || Places(item->layout(), w)) return true;
  }
  return false;
}

// The widest a list grows to show its columns: most of its screen.
int WidestList(const QWidget* w) {
  const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry().width() * 9 / 10 : 1000;
}

// The widest of the texts a list column shows, as its delegate draws them.
int ContentWidth(const QTreeView* tree, int column) {
  const QAbstractItemModel* m = tree->model();
  const int rows = std::min(m->rowCount(), 2000);
  int widest = 0;
  for (int r = 0; r < rows; ++r) {
    const QModelIndex idx = m->index(r, column);
    QStyleOptionViewItem opt;
    opt.initFrom(tree->viewport());
    opt.font = tree->font();
    opt.decorationSize = tree->iconSize().isValid() ? tree->iconSize() : QSize(16, 16);
    widest = std::max(widest, tree->itemDelegateForIndex(idx)->sizeHint(opt, idx).width());
  }
  return widest;
}

// Each column as wide as its header and the texts it shows; the list as
// wide as its columns (up to most of the screen), so none is cut off at
// the list's edge when the dialog opens.
void FitColumns(QTreeView* tree) {
  QAbstractItemModel* m = tree->model();
  QHeaderView* header = tree->header();
  if (!m || !header || m->columnCount() == 0) return;
  tree->ensurePolished();
  for (int c = 0; c < m->columnCount(); ++c) {
    if (tree->isColumnHidden(c)) continue;
    const int need = std::max(header->sectionSizeHint(c), ContentWidth(tree, c));
    if (header->sectionSize(c) < need) header->resizeSection(c, need);
  }
  int width = header->length() + 2 * tree->frameWidth();
  if (tree->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
    width += tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree);
  width = std::min(width, WidestList(tree));
  if (tree->minimumWidth() < width) tree->setMinimumWidth(width);
}

}  // namespace

void AfxFitControlsToText(QWidget* dialog) {
  if (!dialog) return;
  dialog->ensurePolished();
  for (QWidget* w : dialog->findChildren<QWidget*>()) {
    if (auto* tree = qobject_cast<QTreeView*>(w)) {
      FitColumns(tree);
      continue;
    }
    const int need = WidthForText(w);
    if (need <= w->minimumWidth()) continue;
    if (w->parentWidget() && Places(w->parentWidget()->layout(), w)) {
      // The layout widens the row, and the dialog with it.
      if (w->maximumWidth() < need) w->setMaximumWidth(need);
      w->setMinimumWidth(need);
    } else if (w->width() < need) {
      GrowPlaced(w, need);
    }
  }
  if (QLayout* layout = dialog->layout()) layout->activate();
  const QSize min = dialog->minimumSizeHint();
  if (min.isValid() && (dialog->width() < min.width() || dialog->height() < min.height()))
    dialog->resize(dialog->size().expandedTo(min));
}
