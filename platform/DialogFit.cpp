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
#include <map>
#include <tuple>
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

// The width the delegate draws each text of a list column at (the first
// 2000 rows).
std::vector<int> TextWidths(const QTreeView* tree, int column) {
  const QAbstractItemModel* m = tree->model();
  const int rows = std::min(m->rowCount(), 2000);
  std::vector<int> widths;
  widths.reserve(size_t(rows));
  for (int r = 0; r < rows; ++r) {
    const QModelIndex idx = m->index(r, column);
    QStyleOptionViewItem opt;
    opt.initFrom(tree->viewport());
    opt.font = tree->font();
    opt.decorationSize = tree->iconSize().isValid() ? tree->iconSize() : QSize(16, 16);
    widths.push_back(tree->itemDelegateForIndex(idx)->sizeHint(opt, idx).width());
  }
  return widths;
}

// Column widths the user dragged, kept for the run: by the dialog's
// template, the list's control id and the column.
using ColumnKey = std::tuple<unsigned, unsigned, int>;
std::map<ColumnKey, int>& UserWidths() {
  static std::map<ColumnKey, int> widths;
  return widths;
}

const char* const kSizingProperty = "afxUserSizingColumns";

// The part of a key that names the list: 0 when the list has no place to
// be remembered by (no template, no control id).
std::pair<unsigned, unsigned> ListKey(const QTreeView* tree) {
  const QWidget* window = tree->window();
  const unsigned templ = window ? window->property(kDialogTemplateProperty).toUInt() : 0;
  const unsigned id = AfxControlId(tree);
  return templ && id ? std::pair(templ, id) : std::pair(0u, 0u);
}

// Notes the widths the user gives the columns by dragging a header's edge
// (or double-clicking it); widths set by the program pass unnoticed.
class CUserSizing : public QObject {
 public:
  CUserSizing(QTreeView* tree) : QObject(tree), m_tree(tree) {
    QHeaderView* header = tree->header();
    header->viewport()->installEventFilter(this);
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
      const auto [templ, id] = ListKey(m_tree);
      if (m_pressed && templ) UserWidths()[{templ, id, column}] = width;
    });
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) m_pressed = true;
    else if (e->type() == QEvent::MouseButtonRelease) m_pressed = false;
    return false;
  }

 private:
  QTreeView* m_tree;
  bool m_pressed = false;
};

// The pixels of a list that are not its columns: the frame and room for a
// vertical scroll bar.
int ListChrome(const QTreeView* tree) {
  int chrome = 2 * tree->frameWidth();
  if (tree->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
    chrome += tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree);
  return chrome;
}

// Fits the columns to a list room pixels wide (growList: the list may grow
// to show its headers and short texts, up to most of the screen).
void FitColumns(QTreeView* tree, bool growList) {
  QAbstractItemModel* m = tree->model();
  QHeaderView* header = tree->header();
  if (!m || !header || m->columnCount() == 0) return;
  tree->ensurePolished();
  if (!tree->property(kSizingProperty).toBool()) {
    new CUserSizing(tree);
    tree->setProperty(kSizingProperty, true);
  }
  const int columns = m->columnCount();
  const auto [templ, id] = ListKey(tree);
  std::vector<int> heading(size_t(columns), 0), width(size_t(columns), 0);
  std::vector<bool> fixed(size_t(columns), false);
  int headings = 0;
  for (int c = 0; c < columns; ++c) {
    if (tree->isColumnHidden(c)) continue;
    heading[size_t(c)] = header->sectionSizeHint(c);
    headings += heading[size_t(c)];
  }
  const int chrome = ListChrome(tree);
  const int widest = std::max(1, WidestList(tree) - chrome);
  for (int c = 0; c < columns; ++c) {
    if (tree->isColumnHidden(c)) continue;
    if (templ) {
      auto it = UserWidths().find({templ, id, c});
      if (it != UserWidths().end()) {
        width[size_t(c)] = it->second;
        fixed[size_t(c)] = true;
        continue;
      }
    }
    // A text short enough to leave every other column's header in the
    // widest list counts; a longer one is elided. A width the program gave
    // the column stands when it is within that share.
    const int room = std::max(heading[size_t(c)], widest - (headings - heading[size_t(c)]));
    int need = heading[size_t(c)];
    for (int w : TextWidths(tree, c))
      if (w <= room) need = std::max(need, w);
    const int now = header->sectionSize(c);
    width[size_t(c)] = now <= room ? std::max(now, need) : need;
  }
  int total = 0;
  for (int w : width) total += w;
  // The room the columns share: the list as wide as it is or will be, grown
  // to show them when it may.
  int room = std::max(0, (tree->isVisible() ? tree->width() : std::max(tree->width(), tree->minimumWidth())) - chrome);
  if (growList) {
    room = std::max(room, std::min(total, widest));
    if (tree->minimumWidth() < room + chrome) tree->setMinimumWidth(room + chrome);
  }
  // Too wide together: the widest columns the program sized give way, down
  // to their headers, until every header shows.
  int free = room;
  int over = 0;
  for (int c = 0; c < columns; ++c) {
    if (fixed[size_t(c)]) free -= width[size_t(c)];
    else over += width[size_t(c)];
  }
  if (over > free) {
    int lo = 0, hi = 0;
    for (int c = 0; c < columns; ++c)
      if (!fixed[size_t(c)]) hi = std::max(hi, width[size_t(c)]);
    auto cappedTotal = [&](int level) {
      int sum = 0;
      for (int c = 0; c < columns; ++c)
        if (!fixed[size_t(c)]) sum += std::min(width[size_t(c)], std::max(heading[size_t(c)], level));
      return sum;
    };
    while (lo < hi) {
      const int mid = lo + (hi - lo + 1) / 2;
      if (cappedTotal(mid) <= free) lo = mid;
      else hi = mid - 1;
    }
    for (int c = 0; c < columns; ++c)
      if (!fixed[size_t(c)]) width[size_t(c)] = std::min(width[size_t(c)], std::max(heading[size_t(c)], lo));
  }
  for (int c = 0; c < columns; ++c)
    if (!tree->isColumnHidden(c) && header->sectionSize(c) != width[size_t(c)]) header->resizeSection(c, width[size_t(c)]);
}

}  // namespace

void AfxFitControlsToText(QWidget* dialog) {
  if (!dialog) return;
  dialog->ensurePolished();
  for (QWidget* w : dialog->findChildren<QWidget*>()) {
    if (auto* tree = qobject_cast<QTreeView*>(w)) {
      FitColumns(tree, true);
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

void AfxFitListColumns(QTreeView* tree) {
  if (tree) FitColumns(tree, false);
}
