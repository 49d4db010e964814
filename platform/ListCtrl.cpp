/*
 * Builds a report-style list control on a QTreeView. CListModel keeps the rows (one text per
 * column with a callback flag, an image index and item data) and the columns, and it answers the
 * view; text or images marked as callbacks are asked of the owner through LVN_GETDISPINFO each
 * time they are shown. CListCtrl::Model installs the model, a delegate and event filters the first
 * time the tree is used, and the CListCtrl methods then read and change the model's rows and the
 * tree's selection model. The delegate and event filter turn renames, keys, clicks and selection
 * changes into notifications sent with AfxSendNotify, and CListView hosts one CListCtrl inside a
 * margin-less box.
 */
#include "platform/ListCtrl.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>

#include "platform/Doc.h"

// The pointer value -1 is only ever compared, never read through; it marks text that the owner
// supplies on request.
char16_t* const LPSTR_TEXTCALLBACK = reinterpret_cast<char16_t*>(intptr_t(-1));

namespace {
// The style bits live as a dynamic property on the tree widget, so GetStyle and ModifyStyle read
// them back from the widget itself.
const char* const kStyleProperty = "lvStyle";
// Capacity in characters offered to LVN_GETDISPINFO handlers; the buffer has one more zeroed slot
// for the terminator.
constexpr int kDispTextMax = 260;
constexpr UINT kPaneId = 0xE900;  // the first pane of a frame
}  // namespace

// ---------------------------------------------------------------- model

class CListModel : public QAbstractTableModel {
 public:
  // InsertRow and InsertItem give text and callback the same length, one entry per column and at
  // least one. callback[i] true means text[i] is ignored and asked of the owner; image
  // I_IMAGECALLBACK asks for the image the same way.
  struct Row {
    std::vector<std::u16string> text;
    std::vector<bool> callback;
    int image = I_IMAGENONE;
    uintptr_t data = 0;
  };
  struct Column {
    QString heading;
    int format = LVCFMT_LEFT;
  };

  explicit CListModel(QTreeView* tree) : QAbstractTableModel(tree), m_tree(tree) {}

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
  // At least one column, so rows inserted before any InsertColumn still show their label.
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : std::max(1, int(m_cols.size()));
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= int(m_rows.size())) return {};
    const Row& r = m_rows[size_t(index.row())];
    int col = index.column();
    switch (role) {
      case Qt::DisplayRole:
      case Qt::EditRole: return QString::fromStdU16String(Text(index.row(), col));
      case Qt::DecorationRole: {
        // Icons appear only in column 0, and only while a small image list is set.
        if (col != 0 || !m_images[LVSIL_SMALL]) return {};
        int image = r.image == I_IMAGECALLBACK ? AskImage(index.row()) : r.image;
        // An index outside the image list shows no icon.
        if (image < 0 || image >= m_images[LVSIL_SMALL]->GetImageCount()) return {};
        return m_images[LVSIL_SMALL]->GetImage(image);
      }
      case Qt::TextAlignmentRole: {
        // The placeholder column that stands in while no column exists aligns left.
        int fmt = col < int(m_cols.size()) ? m_cols[size_t(col)].format : LVCFMT_LEFT;
        Qt::Alignment h = fmt == LVCFMT_RIGHT    ? Qt::AlignRight
                          : fmt == LVCFMT_CENTER ? Qt::AlignHCenter
                                                 : Qt::AlignLeft;
        return QVariant::fromValue(h | Qt::AlignVCenter);
      }
      default: return {};
    }
  }

  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o != Qt::Horizontal || section >= int(m_cols.size())) return {};
    if (role == Qt::DisplayRole) return m_cols[size_t(section)].heading;
    // The header takes the alignment of the column's cells through row 0; with no rows that index
    // is invalid, data returns nothing and the heading gets no alignment.
    if (role == Qt::TextAlignmentRole) return data(index(0, section), role);
    return {};
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only the label column can be renamed.
    if (index.column() == 0) f |= Qt::ItemIsEditable;
    return f;
  }

  // The end of a rename: the owner decides whether the new label stays.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (role != Qt::EditRole || index.column() != 0) return false;
    std::u16string text = value.toString().toStdU16String();
    // Returning true only ends the editor; whether the label actually changes is decided inside
    // EndLabelEdit by the owner's answer.
    EndLabelEdit(index.row(), &text);
    return true;
  }

  // A null text means the rename was cancelled: the owner is told with a null pszText and nothing
  // is stored. The new label is copied into buffer, so the handler gets a writable string without
  // touching the caller's text, and a nonzero result keeps the label.
  void EndLabelEdit(int row, const std::u16string* text) {
    CListCtrl* ctrl = Ctrl();
    if (!ctrl || row < 0 || row >= int(m_rows.size())) return;
    std::u16string buffer = text ? *text : std::u16string();
    NMLVDISPINFO di = Request(LVN_ENDLABELEDIT, LVIF_TEXT, row);
    di.item.pszText = text ? buffer.data() : nullptr;
    // Here cchTextMax carries the length of the new label rather than a capacity.
    di.item.cchTextMax = int(buffer.size());
    LRESULT accepted = AfxSendNotify(ctrl, &di.hdr);
    // The row is checked again because the handler may have deleted rows while the notification
    // ran.
    if (text && accepted && row < int(m_rows.size())) {
      Row& r = m_rows[size_t(row)];
      // A callback label is not stored; the redraw alone makes the view ask the owner for it
      // again.
      if (!r.callback.empty() && !r.callback[0]) r.text[0] = *text;
      emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }
  }

  std::u16string Text(int row, int col) const {
    const Row& r = m_rows[size_t(row)];
    // Columns past the row's texts read as empty.
    if (col >= int(r.text.size())) return {};
    if (!r.callback[size_t(col)]) return r.text[size_t(col)];
    return AskText(row, col);
  }

  std::u16string AskText(int row, int col) const {
    CListCtrl* ctrl = Ctrl();
    if (!ctrl) return {};
    char16_t buffer[kDispTextMax + 1] = {};
    NMLVDISPINFO di = Request(LVN_GETDISPINFO, LVIF_TEXT, row);
    di.item.iSubItem = col;
    di.item.pszText = buffer;
    di.item.cchTextMax = kDispTextMax;
    AfxSendNotify(ctrl, &di.hdr);
    // A handler that leaves pszText null or sets it to the callback marker yields an empty text.
    if (!di.item.pszText || di.item.pszText == LPSTR_TEXTCALLBACK) return {};
    // The handler may point at its own text instead of filling the buffer.
    const char16_t* p = di.item.pszText;
    size_t n = 0;
    // Text in the buffer is read to at most kDispTextMax characters; text the handler points to
    // elsewhere is read up to its terminator.
    size_t cap = p == buffer ? size_t(kDispTextMax) : SIZE_MAX;
    while (n < cap && p[n]) ++n;
    return std::u16string(p, n);
  }

  int AskImage(int row) const {
    CListCtrl* ctrl = Ctrl();
    if (!ctrl) return I_IMAGENONE;
    NMLVDISPINFO di = Request(LVN_GETDISPINFO, LVIF_IMAGE, row);
    // Preset so that a handler that ignores the request leaves the item without an icon.
    di.item.iImage = I_IMAGENONE;
    AfxSendNotify(ctrl, &di.hdr);
    return di.item.iImage;
  }

  // Looked up anew on each call; it is null when no CListCtrl is attached to the tree, and the
  // notifications are then skipped.
  CListCtrl* Ctrl() const { return dynamic_cast<CListCtrl*>(AfxControlWnd(m_tree)); }

  // A notification about one item, carrying the item's data.
  NMLVDISPINFO Request(UINT code, UINT mask, int row) const {
    NMLVDISPINFO di;
    di.hdr.code = code;
    di.item.mask = mask;
    di.item.iItem = row;
    // The caller must pass an existing row, because its item data is read here.
    di.item.lParam = LPARAM(m_rows[size_t(row)].data);
    return di;
  }

  void Redraw(int first, int last) {
    if (m_rows.empty()) return;
    // Both ends are clamped to existing rows and last is never before first: with 5 rows,
    // Redraw(-3, 10) covers rows 0 to 4 and Redraw(3, 1) covers only row 3.
    first = std::clamp(first, 0, int(m_rows.size()) - 1);
    last = std::clamp(last, first, int(m_rows.size()) - 1);
    emit dataChanged(index(first, 0), index(last, columnCount() - 1));
  }

  void InsertColumn(int col, const QString& heading, int format) {
    // Out-of-range positions are clamped: with 2 columns, InsertColumn(9, ...) appends at position
    // 2.
    col = std::clamp(col, 0, int(m_cols.size()));
    // The model always shows one column; the first real one takes its place.
    bool first = m_cols.empty();
    // The first real column replaces the placeholder, so the column count the view sees stays 1
    // and no insertion is signalled.
    if (!first) beginInsertColumns({}, col, col);
    m_cols.insert(m_cols.begin() + col, Column{heading, format});
    // Rows are widened only when shorter than the new column count; when the first column arrives,
    // each row's single existing text becomes that column's text.
    for (Row& r : m_rows)
      if (r.text.size() < m_cols.size()) {
        r.text.insert(r.text.begin() + std::min<size_t>(size_t(col), r.text.size()), std::u16string());
        r.callback.insert(r.callback.begin() + std::min<size_t>(size_t(col), r.callback.size()), false);
      }
    if (!first) endInsertColumns();
    emit headerDataChanged(Qt::Horizontal, col, col);
  }

  bool DeleteColumn(int col) {
    if (col < 0 || col >= int(m_cols.size())) return false;
    // Removing the only column brings back the placeholder, so the view's column count stays 1 and
    // no removal is signalled.
    bool last = m_cols.size() == 1;
    if (!last) beginRemoveColumns({}, col, col);
    m_cols.erase(m_cols.begin() + col);
    for (Row& r : m_rows)
      if (col < int(r.text.size())) {
        // After the only column is removed the rows hold no texts, and Text then returns an empty
        // string for every cell.
        r.text.erase(r.text.begin() + col);
        r.callback.erase(r.callback.begin() + col);
      }
    if (!last) endRemoveColumns();
    return true;
  }

  int InsertRow(int at, Row row) {
    // The position is clamped: with 3 rows, InsertRow(7, ...) appends at 3, and the actual index
    // is returned.
    at = std::clamp(at, 0, int(m_rows.size()));
    size_t cols = std::max<size_t>(1, m_cols.size());
    row.text.resize(cols);
    row.callback.resize(cols, false);
    beginInsertRows({}, at, at);
    m_rows.insert(m_rows.begin() + at, std::move(row));
    endInsertRows();
    return at;
  }

  bool RemoveRow(int at) {
    if (at < 0 || at >= int(m_rows.size())) return false;
    beginRemoveRows({}, at, at);
    m_rows.erase(m_rows.begin() + at);
    endRemoveRows();
    return true;
  }

  void Clear() {
    beginResetModel();
    m_rows.clear();
    endResetModel();
  }

  // Sorts a permutation of row numbers by calling compare on the rows' item data, a negative
  // result putting a before b; the stable sort keeps rows that compare equal in their old order.
  // Rows are moved only after sorting, so compare always sees the original rows.
  void Sort(PFNLVCOMPARE compare, LPARAM sortData) {
    std::vector<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return compare(LPARAM(m_rows[size_t(a)].data), LPARAM(m_rows[size_t(b)].data), sortData) < 0;
    });
    emit layoutAboutToBeChanged();
    std::vector<int> newRowOf(m_rows.size());
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    for (size_t i = 0; i < order.size(); ++i) {
      // newRowOf maps each old row to its new one: order {2, 0, 1} gives newRowOf[2] = 0,
      // newRowOf[0] = 1 and newRowOf[1] = 2.
      newRowOf[size_t(order[i])] = int(i);
      sorted.push_back(std::move(m_rows[size_t(order[i])]));
    }
    m_rows = std::move(sorted);
    // Persistent indexes such as the selection and the current item are moved along with their
    // rows, so the same items stay selected after a sort.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    for (const QModelIndex& i : from) to.append(index(newRowOf[size_t(i.row())], i.column()));
    changePersistentIndexList(from, to);
    emit layoutChanged();
  }

  QTreeView* m_tree;
  std::vector<Row> m_rows;
  std::vector<Column> m_cols;
  // Indexed by the LVSIL_ values and not owned; CListCtrl::SetImageList replaces the entries.
  CImageList* m_images[3] = {nullptr, nullptr, nullptr};
};

namespace {

// Renames in place; a label edit the owner refuses to start never opens.
class CListDelegate : public QStyledItemDelegate {
 public:
  CListDelegate(QTreeView* tree, CListModel* model) : QStyledItemDelegate(tree), m_model(model) {
    // Escape closes the editor with RevertModelCache, and the owner then gets a cancelling
    // LVN_ENDLABELEDIT with a null text; a committed rename has already cleared m_editRow in
    // setModelData, so no cancellation follows it.
    connect(this, &QAbstractItemDelegate::closeEditor, this, [this](QWidget*, EndEditHint hint) {
      if (hint == RevertModelCache && m_editRow >= 0) m_model->EndLabelEdit(m_editRow, nullptr);
      m_editRow = -1;
    });
  }
  // Sends LVN_BEGINLABELEDIT first; a nonzero answer from the owner returns no editor, so none
  // opens.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
    CListCtrl* ctrl = m_model->Ctrl();
    if (!ctrl) return nullptr;
    NMLVDISPINFO di = m_model->Request(LVN_BEGINLABELEDIT, LVIF_TEXT, index.row());
    if (AfxSendNotify(ctrl, &di.hdr)) return nullptr;
    m_editRow = index.row();
    return QStyledItemDelegate::createEditor(parent, opt, index);
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    m_editRow = -1;
    QStyledItemDelegate::setModelData(editor, model, index);
  }
  // Makes the protected initStyleOption available to SetColumnWidth and HitTest, which size and
  // locate cells the way the delegate paints them.
  void Init(QStyleOptionViewItem* opt, const QModelIndex& index) const { initStyleOption(opt, index); }

 private:
  CListModel* m_model;
  // Mutable because createEditor and setModelData are const overrides.
  mutable int m_editRow = -1;
};

class CListEvents : public QObject {
 public:
  explicit CListEvents(QTreeView* tree) : QObject(tree), m_tree(tree) {}

  bool eventFilter(QObject* obj, QEvent* e) override {
    const QEvent::Type t = e->type();
    // Only key presses, mouse releases and double clicks are looked at; every other event passes
    // through untouched.
    if (t != QEvent::KeyPress && t != QEvent::MouseButtonRelease && t != QEvent::MouseButtonDblClick) return false;
    CListCtrl* ctrl = dynamic_cast<CListCtrl*>(AfxControlWnd(m_tree));
    if (!ctrl) return false;
    if (obj == m_tree && t == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      NMLVKEYDOWN kd;
      kd.hdr.code = LVN_KEYDOWN;
      kd.wVKey = WORD(VirtualKeyFromQt(k->key()));
      // Keys that map to virtual key 0 are not reported, and the key press always continues to the
      // tree.
      if (kd.wVKey) AfxSendNotify(ctrl, &kd.hdr);
      return false;
    }
    // Mouse events are taken only from the viewport, where the filter is also installed.
    if (obj != m_tree->viewport() || t == QEvent::KeyPress) return false;
    UINT code = 0;
    auto* m = static_cast<QMouseEvent*>(e);
    // Any release except a right-button one counts as NM_CLICK; only a left double click becomes
    // NM_DBLCLK.
    if (e->type() == QEvent::MouseButtonRelease)
      code = m->button() == Qt::RightButton ? NM_RCLICK : NM_CLICK;
    else if (e->type() == QEvent::MouseButtonDblClick && m->button() == Qt::LeftButton)
      code = NM_DBLCLK;
    if (!code) return false;
    // Converted to tree coordinates because HitTest maps its point from the tree to the viewport.
    QPoint p = m_tree->viewport()->mapTo(m_tree, m->position().toPoint());
    NMITEMACTIVATE act;
    act.hdr.code = code;
    act.ptAction = POINT{p.x(), p.y()};
    LVHITTESTINFO hit;
    hit.pt = act.ptAction;
    act.iItem = ctrl->HitTest(&hit);
    act.iSubItem = hit.iSubItem;
    QPointer<QTreeView> guard(m_tree);
    AfxSendNotify(ctrl, &act.hdr);
    // The handler may have closed the window.
    return guard.isNull();
  }

 private:
  QTreeView* m_tree;
};

}  // namespace

// ---------------------------------------------------------------- CListCtrl

IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

static void ApplyStyle(QTreeView* tree, DWORD style) {
  // The whole style is stored, but only LVS_SINGLESEL (single or extended selection),
  // LVS_EDITLABELS (rename by clicking a selected item) and LVS_NOSORTHEADER (header not
  // clickable) change the tree.
  tree->setProperty(kStyleProperty, uint(style));
  tree->setSelectionMode((style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                 : QAbstractItemView::ExtendedSelection);
  tree->setEditTriggers((style & LVS_EDITLABELS) ? QAbstractItemView::SelectedClicked
                                                 : QAbstractItemView::NoEditTriggers);
  tree->header()->setSectionsClickable(!(style & LVS_NOSORTHEADER));
}

// Returns the model, creating and wiring it the first time; because the const getters call it too,
// any of them may install the model. It is null when the attached widget is not a QTreeView.
CListModel* CListCtrl::Model() const {
  auto* tree = qobject_cast<QTreeView*>(m_pWidget);
  if (!tree) return nullptr;
  if (auto* m = dynamic_cast<CListModel*>(tree->model())) return m;
  // First use of this tree as a list control.
  auto* model = new CListModel(tree);
  // A tree made elsewhere without a stored style gets one derived from its current selection mode
  // and edit triggers.
  if (!tree->property(kStyleProperty).isValid()) {
    DWORD style = LVS_REPORT | LVS_SHOWSELALWAYS;
    if (tree->selectionMode() == QAbstractItemView::SingleSelection) style |= LVS_SINGLESEL;
    if (tree->editTriggers() & (QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed))
      style |= LVS_EDITLABELS;
    tree->setProperty(kStyleProperty, uint(style));
  }
  // The model is set before the selectionChanged connection below because setModel gives the tree
  // a new selection model.
  tree->setModel(model);
  tree->setItemDelegate(new CListDelegate(tree, model));
  tree->setRootIsDecorated(false);
  tree->setItemsExpandable(false);
  tree->setUniformRowHeights(true);
  tree->setAllColumnsShowFocus(true);
  // Header clicks never reorder rows; only SortItems changes the order.
  tree->setSortingEnabled(false);
  tree->setSelectionBehavior(QAbstractItemView::SelectRows);
  tree->header()->setStretchLastSection(false);
  tree->header()->setSortIndicatorShown(false);
  ApplyStyle(tree, tree->property(kStyleProperty).toUInt());
  auto* events = new CListEvents(tree);
  tree->installEventFilter(events);
  tree->viewport()->installEventFilter(events);
  // A header click becomes LVN_COLUMNCLICK with iItem -1 and the clicked column in iSubItem.
  QObject::connect(tree->header(), &QHeaderView::sectionClicked, tree, [tree](int col) {
    if (auto* ctrl = dynamic_cast<CListCtrl*>(AfxControlWnd(tree))) {
      NMLISTVIEW lv;
      lv.hdr.code = LVN_COLUMNCLICK;
      lv.iItem = -1;
      lv.iSubItem = col;
      AfxSendNotify(ctrl, &lv.hdr);
    }
  });
  QObject::connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, tree,
                   [tree](const QItemSelection& on, const QItemSelection& off) {
                     auto* ctrl = dynamic_cast<CListCtrl*>(AfxControlWnd(tree));
                     if (!ctrl) return;
                     auto send = [&](const QItemSelection& sel, UINT newState, UINT oldState) {
                       std::vector<int> rows;
                       // Each selected row appears once per column in the selection, so only its
                       // column-0 index is counted, giving one LVN_ITEMCHANGED per row.
                       for (const QModelIndex& i : sel.indexes())
                         if (i.column() == 0) rows.push_back(i.row());
                       for (int row : rows) {
                         NMLISTVIEW lv;
                         lv.hdr.code = LVN_ITEMCHANGED;
                         lv.iItem = row;
                         lv.uChanged = LVIF_STATE;
                         lv.uNewState = newState;
                         lv.uOldState = oldState;
                         lv.lParam = LPARAM(ctrl->GetItemData(row));
                         AfxSendNotify(ctrl, &lv.hdr);
                       }
                     };
                     // Deselections are reported before the new selections.
                     send(off, 0, LVIS_SELECTED);
                     send(on, LVIS_SELECTED, 0);
                   });
  return model;
}

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  QWidget* host = parent ? parent->GetWidget() : nullptr;
  auto* tree = new QTreeView(host);
  AfxSetControlId(tree, id);
  // The style is stored before Model runs so that the given style is applied instead of one
  // derived from the tree's defaults.
  tree->setProperty(kStyleProperty, uint(style));
  tree->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  tree->setFrameShape((style & WS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
  // Must come before Model, which finds the tree through m_pWidget.
  AttachWidget(tree);
  Model();
  if (style & WS_VISIBLE) tree->show();
  return TRUE;
}

QTreeView* CListCtrl::GetTree() const { return qobject_cast<QTreeView*>(m_pWidget); }

// Zero when no widget is attached.
DWORD CListCtrl::GetStyle() const { return m_pWidget ? DWORD(m_pWidget->property(kStyleProperty).toUInt()) : 0; }

void CListCtrl::ModifyStyle(DWORD remove, DWORD add) {
  // Bits are removed before they are added: a style with LVS_SINGLESEL passed through
  // ModifyStyle(LVS_SINGLESEL, LVS_EDITLABELS) gets extended selection and renaming.
  if (QTreeView* tree = GetTree()) ApplyStyle(tree, (GetStyle() & ~remove) | add);
}

DWORD CListCtrl::SetExtendedStyle(DWORD exStyle) {
  // Rows are always selected whole; grid lines are the style's business.
  return exStyle;
}

int CListCtrl::InsertColumn(int col, const char16_t* heading, int format, int width, int) {
  CListModel* m = Model();
  if (!m) return -1;
  // Clamped the same way as in the model, so the returned index is the column's actual position; a
  // negative width leaves the header's default size.
  col = std::clamp(col, 0, int(m->m_cols.size()));
  m->InsertColumn(col, QString::fromUtf16(heading ? heading : u""), format);
  if (width >= 0) GetTree()->header()->resizeSection(col, width);
  return col;
}

BOOL CListCtrl::DeleteColumn(int col) { return Model() && Model()->DeleteColumn(col); }

int CListCtrl::GetColumnCount() const { return Model() ? int(Model()->m_cols.size()) : 0; }

int CListCtrl::GetColumnWidth(int col) const { return GetTree() ? GetTree()->header()->sectionSize(col) : 0; }

BOOL CListCtrl::SetColumnWidth(int col, int width) {
  QTreeView* tree = GetTree();
  CListModel* m = Model();
  // Column 0 is accepted even when no column exists, since the placeholder is still shown.
  if (!tree || !m || col < 0 || col >= std::max(1, int(m->m_cols.size()))) return FALSE;
  // LVSCW_AUTOSIZE fits the widest cell of the column, not counting the heading; a list with no
  // rows gives width 0.
  if (width == LVSCW_AUTOSIZE) {
    auto* delegate = static_cast<CListDelegate*>(tree->itemDelegate());
    int widest = 0;
    for (int row = 0; row < m->rowCount(); ++row) {
      QStyleOptionViewItem opt;
      opt.initFrom(tree->viewport());
      // A 16x16 icon size is assumed when the tree has no valid icon size.
      opt.decorationSize = tree->iconSize().isValid() ? tree->iconSize() : QSize(16, 16);
      QModelIndex idx = m->index(row, col);
      delegate->Init(&opt, idx);
      widest = std::max(widest, delegate->sizeHint(opt, idx).width());
    }
    width = widest;
  } else if (width == LVSCW_AUTOSIZE_USEHEADER) {
    width = tree->header()->sectionSizeHint(col);
    if (col == int(m->m_cols.size()) - 1) {
      int others = 0;
      for (int c = 0; c < col; ++c) others += tree->header()->sectionSize(c);
      width = std::max(width, tree->viewport()->width() - others);
    }
  }
  // Any width still negative is set to 0.
  tree->header()->resizeSection(col, std::max(0, width));
  return TRUE;
}

int CListCtrl::InsertItem(const LVITEM* item) {
  CListModel* m = Model();
  if (!m || !item) return -1;
  // Only the label text is taken from item; iSubItem is not read, and other columns start empty.
  CListModel::Row row;
  size_t cols = std::max<size_t>(1, m->m_cols.size());
  row.text.resize(cols);
  row.callback.resize(cols, false);
  if (item->mask & LVIF_TEXT) {
    if (item->pszText == LPSTR_TEXTCALLBACK)
      row.callback[0] = true;
    else if (item->pszText)
      row.text[0] = item->pszText;
  }
  if (item->mask & LVIF_IMAGE) row.image = item->iImage;
  if (item->mask & LVIF_PARAM) row.data = uintptr_t(item->lParam);
  // A negative iItem appends; an index past the end is clamped to an append by InsertRow.
  int at = m->InsertRow(item->iItem < 0 ? int(m->m_rows.size()) : item->iItem, std::move(row));
  // The state is applied to the row's actual index after insertion, which can differ from iItem.
  if (item->mask & LVIF_STATE) SetItemState(at, item->state, item->stateMask);
  return at;
}

int CListCtrl::InsertItem(int index, const char16_t* text, int image) {
  LVITEM it;
  // When image is I_IMAGENONE the image bit stays clear, and the row keeps its default
  // I_IMAGENONE.
  it.mask = LVIF_TEXT | (image != I_IMAGENONE ? UINT(LVIF_IMAGE) : 0u);
  it.iItem = index;
  it.pszText = const_cast<char16_t*>(text);
  it.iImage = image;
  return InsertItem(&it);
}

BOOL CListCtrl::SetItem(const LVITEM* item) {
  CListModel* m = Model();
  if (!m || !item || item->iItem < 0 || item->iItem >= int(m->m_rows.size())) return FALSE;
  CListModel::Row& r = m->m_rows[size_t(item->iItem)];
  if (item->mask & LVIF_TEXT) {
    // A sub-item outside the row's columns fails before anything on the row changes.
    if (item->iSubItem < 0 || item->iSubItem >= int(r.text.size())) return FALSE;
    bool cb = item->pszText == LPSTR_TEXTCALLBACK;
    r.callback[size_t(item->iSubItem)] = cb;
    // The callback marker sets the flag and clears the stored text; a null pszText clears the text
    // without asking the owner.
    r.text[size_t(item->iSubItem)] = cb || !item->pszText ? std::u16string() : std::u16string(item->pszText);
  }
  if (item->mask & LVIF_IMAGE) r.image = item->iImage;
  if (item->mask & LVIF_PARAM) r.data = uintptr_t(item->lParam);
  if (item->mask & LVIF_STATE) SetItemState(item->iItem, item->state, item->stateMask);
  m->Redraw(item->iItem, item->iItem);
  return TRUE;
}

// Fails for rows out of range; text is fetched through Text, so callback columns are asked of the
// owner.
BOOL CListCtrl::GetItem(LVITEM* item) const {
  CListModel* m = Model();
  if (!m || !item || item->iItem < 0 || item->iItem >= int(m->m_rows.size())) return FALSE;
  const CListModel::Row& r = m->m_rows[size_t(item->iItem)];
  if ((item->mask & LVIF_TEXT) && item->pszText && item->cchTextMax > 0) {
    std::u16string t = m->Text(item->iItem, item->iSubItem);
    // Truncated to leave room for the terminator: with cchTextMax 4, "Apples" comes back as "App".
    size_t n = std::min(t.size(), size_t(item->cchTextMax - 1));
    std::copy(t.begin(), t.begin() + long(n), item->pszText);
    item->pszText[n] = 0;
  }
  // The stored image is returned as it is, so a callback image reads back as I_IMAGECALLBACK.
  if (item->mask & LVIF_IMAGE) item->iImage = r.image;
  if (item->mask & LVIF_PARAM) item->lParam = LPARAM(r.data);
  if (item->mask & LVIF_STATE) item->state = GetItemState(item->iItem, item->stateMask);
  return TRUE;
}

// Goes through SetItem, so a null text clears the cell.
BOOL CListCtrl::SetItemText(int item, int subItem, const char16_t* text) {
  LVITEM it;
  it.mask = LVIF_TEXT;
  it.iItem = item;
  it.iSubItem = subItem;
  it.pszText = const_cast<char16_t*>(text);
  return SetItem(&it);
}

std::u16string CListCtrl::GetItemText(int item, int subItem) const {
  CListModel* m = Model();
  if (!m || item < 0 || item >= int(m->m_rows.size())) return {};
  return m->Text(item, subItem);
}

BOOL CListCtrl::SetItemData(int item, uintptr_t data) {
  LVITEM it;
  it.mask = LVIF_PARAM;
  it.iItem = item;
  it.lParam = LPARAM(data);
  return SetItem(&it);
}

// Out-of-range rows read as 0, the same as data that was never set.
uintptr_t CListCtrl::GetItemData(int item) const {
  CListModel* m = Model();
  return m && item >= 0 && item < int(m->m_rows.size()) ? m->m_rows[size_t(item)].data : 0;
}

BOOL CListCtrl::DeleteItem(int item) { return Model() && Model()->RemoveRow(item); }

// Removes only the rows; columns and image lists stay.
BOOL CListCtrl::DeleteAllItems() {
  if (!Model()) return FALSE;
  Model()->Clear();
  return TRUE;
}

int CListCtrl::GetItemCount() const { return Model() ? int(Model()->m_rows.size()) : 0; }

BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
  CListModel* m = Model();
  QTreeView* tree = GetTree();
  if (!m || !tree) return FALSE;
  // Any negative item applies to every row: SetItemState(-1, 0, LVIS_SELECTED) clears the whole
  // selection, and on an empty list the loop runs zero times and still returns TRUE.
  int first = item < 0 ? 0 : item, last = item < 0 ? int(m->m_rows.size()) - 1 : item;
  if (item >= int(m->m_rows.size())) return FALSE;
  QItemSelectionModel* sel = tree->selectionModel();
  for (int row = first; row <= last; ++row) {
    QModelIndex idx = m->index(row, 0);
    // Only LVIS_SELECTED and LVIS_FOCUSED are handled, and focus can be set but not cleared. Each
    // selection change here also sends LVN_ITEMCHANGED through the handler connected in Model.
    if (mask & LVIS_SELECTED)
      sel->select(idx, ((state & LVIS_SELECTED) ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                           QItemSelectionModel::Rows);
    if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED)) sel->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
  }
  return TRUE;
}

// Read from the tree's selection model on each call, not stored with the row, then limited to
// mask.
UINT CListCtrl::GetItemState(int item, UINT mask) const {
  CListModel* m = Model();
  QTreeView* tree = GetTree();
  if (!m || !tree || item < 0 || item >= int(m->m_rows.size())) return 0;
  UINT state = 0;
  if (tree->selectionModel()->isRowSelected(item, {})) state |= LVIS_SELECTED;
  if (tree->selectionModel()->currentIndex().row() == item) state |= LVIS_FOCUSED;
  return state & mask;
}

int CListCtrl::GetNextItem(int start, UINT flags) const {
  int n = GetItemCount();
  // Searches forward from the row after start, so start -1 begins at row 0; flags 0 returns the
  // next row, and other flags do not filter.
  for (int i = std::max(0, start + 1); i < n; ++i) {
    if ((flags & LVNI_SELECTED) && !GetItemState(i, LVIS_SELECTED)) continue;
    if ((flags & LVNI_FOCUSED) && !GetItemState(i, LVIS_FOCUSED)) continue;
    return i;
  }
  return -1;
}

UINT CListCtrl::GetSelectedCount() const {
  QTreeView* tree = GetTree();
  // Counts rows selected across all their columns, which the row selection used here always
  // produces.
  return tree && Model() ? UINT(tree->selectionModel()->selectedRows().size()) : 0;
}

// The current row stands for the selection mark; -1 when there is none.
int CListCtrl::GetSelectionMark() const {
  QTreeView* tree = GetTree();
  return tree && Model() && tree->selectionModel()->currentIndex().isValid()
             ? tree->selectionModel()->currentIndex().row()
             : -1;
}

BOOL CListCtrl::EnsureVisible(int item, BOOL) {
  CListModel* m = Model();
  if (!m || item < 0 || item >= int(m->m_rows.size())) return FALSE;
  GetTree()->scrollTo(m->index(item, 0));
  return TRUE;
}

// Bounds are clamped by the model's Redraw, and an empty list redraws nothing.
BOOL CListCtrl::RedrawItems(int first, int last) {
  if (!Model()) return FALSE;
  Model()->Redraw(first, last);
  return TRUE;
}

BOOL CListCtrl::GetItemRect(int item, RECT* rect, UINT) const {
  CListModel* m = Model();
  QTreeView* tree = GetTree();
  if (!m || !tree || item < 0 || item >= int(m->m_rows.size())) return FALSE;
  QRect r = tree->visualRect(m->index(item, 0));
  int right = 0;
  // The right edge uses the summed width of all columns, so the rectangle spans the whole row:
  // columns of 100 and 150 with the row starting at x = 2 end at x = 252.
  for (int c = 0; c < m->columnCount(); ++c) right += tree->header()->sectionSize(c);
  QPoint tl = tree->viewport()->mapTo(tree, r.topLeft());
  *rect = CRect(tl.x(), tl.y(), tl.x() + std::max(r.width(), right), tl.y() + r.height());
  return TRUE;
}

CImageList* CListCtrl::SetImageList(CImageList* images, int which) {
  CListModel* m = Model();
  // which must be 0, 1 or 2; the list is not owned, and the previous one is returned for the
  // caller to keep or free.
  if (!m || which < 0 || which > 2) return nullptr;
  CImageList* old = m->m_images[which];
  m->m_images[which] = images;
  if (images && which == LVSIL_SMALL) {
    CSize s = images->GetImageSize();
    GetTree()->setIconSize(QSize(s.cx, s.cy));
  }
  // Redraws every row so icons from the new list show at once.
  if (!m->m_rows.empty()) m->Redraw(0, int(m->m_rows.size()) - 1);
  return old;
}

CImageList* CListCtrl::GetImageList(int which) const {
  CListModel* m = Model();
  return m && which >= 0 && which <= 2 ? m->m_images[which] : nullptr;
}

// pt is in tree coordinates; points outside the viewport, such as on the header, miss and return
// -1 with LVHT_NOWHERE.
int CListCtrl::HitTest(LVHITTESTINFO* info) const {
  info->flags = LVHT_NOWHERE;
  info->iItem = -1;
  info->iSubItem = 0;
  QTreeView* tree = GetTree();
  CListModel* m = Model();
  if (!tree || !m) return -1;
  QPoint vp = tree->viewport()->mapFrom(tree, QPoint(info->pt.x, info->pt.y));
  if (!tree->viewport()->rect().contains(vp)) return -1;
  QModelIndex idx = tree->indexAt(vp);
  if (!idx.isValid()) return -1;
  info->iItem = idx.row();
  info->iSubItem = idx.column();
  info->flags = LVHT_ONITEMLABEL;
  // In column 0 with a small image list, the style option is built as the delegate paints it and
  // the style's decoration rectangle tells whether the point is on the icon rather than the label.
  if (idx.column() == 0 && m->m_images[LVSIL_SMALL]) {
    auto* delegate = static_cast<CListDelegate*>(tree->itemDelegate());
    QStyleOptionViewItem opt;
    opt.initFrom(tree->viewport());
    opt.rect = tree->visualRect(idx);
    opt.decorationSize = tree->iconSize();
    delegate->Init(&opt, idx);
    QRect icon = tree->style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, tree);
    if ((opt.features & QStyleOptionViewItem::HasDecoration) && icon.contains(vp)) info->flags = LVHT_ONITEMICON;
  }
  return info->iItem;
}

int CListCtrl::HitTest(CPoint pt, UINT* flags) const {
  LVHITTESTINFO info;
  info.pt = pt;
  int item = HitTest(&info);
  // flags may be null when the caller wants only the item.
  if (flags) *flags = info.flags;
  return item;
}

BOOL CListCtrl::SortItems(PFNLVCOMPARE compare, LPARAM sortData) {
  // A null compare fails without touching the rows.
  if (!Model() || !compare) return FALSE;
  Model()->Sort(compare, sortData);
  return TRUE;
}

BOOL CListCtrl::EditLabel(int item) {
  CListModel* m = Model();
  QTreeView* tree = GetTree();
  if (!m || !tree || item < 0 || item >= int(m->m_rows.size())) return FALSE;
  QModelIndex idx = m->index(item, 0);
  // The item becomes current first, then the editor is requested; the delegate still asks the
  // owner through LVN_BEGINLABELEDIT.
  tree->setCurrentIndex(idx);
  tree->edit(idx);
  // TRUE only when an editor widget actually opened on the item, so a refusal by the owner returns
  // FALSE.
  return tree->indexWidget(idx) != nullptr;
}

void CListCtrl::SetRedraw(BOOL redraw) {
  QTreeView* tree = GetTree();
  if (!tree) return;
  tree->setUpdatesEnabled(redraw != FALSE);
  // Turning redraw back on repaints the whole viewport at once.
  if (redraw) tree->viewport()->update();
}

// ---------------------------------------------------------------- CListView

IMPLEMENT_DYNAMIC(CListView, CView)

namespace {
// The list's focus makes its view the frame's active one.
class CListViewFocus : public QObject {
 public:
  CListViewFocus(CListView* view, QObject* parent) : QObject(parent), m_view(view) {}
  // Focus entering the list runs the view's OnSetFocus and makes the view its frame's active view;
  // losing focus runs OnKillFocus. Handler exceptions are contained by AfxRunGuarded, and the
  // event is never consumed.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::FocusIn) {
      AfxRunGuarded([&] { m_view->OnSetFocus(nullptr); });
      if (CFrameWnd* f = m_view->GetParentFrame()) f->SetActiveView(m_view);
    } else if (e->type() == QEvent::FocusOut) {
      AfxRunGuarded([&] { m_view->OnKillFocus(nullptr); });
    }
    return false;
  }

 private:
  CListView* m_view;
};
}  // namespace

// The view owns its list control and deletes it in the destructor.
CListView::CListView() : m_pList(new CListCtrl) {}

CListView::~CListView() { delete m_pList; }

// The list fills a margin-less box that serves as the view's widget; the rect given to Create only
// matters until the layout resizes the list. It uses the view's default style plus WS_CHILD and
// WS_VISIBLE and the first-pane id, and it is added to the context's document when there is one.
BOOL CListView::Create(QWidget* parent, CCreateContext* context) {
  auto* box = new QWidget(parent);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  AttachWidget(box);
  m_pList->Create(WS_CHILD | WS_VISIBLE | m_dwDefaultStyle, CRect(0, 0, 100, 100), this, kPaneId);
  layout->addWidget(m_pList->GetWidget());
  m_pList->GetWidget()->installEventFilter(new CListViewFocus(this, m_pList->GetWidget()));
  // Focusing the view hands the focus on to the list.
  box->setFocusProxy(m_pList->GetWidget());
  if (context && context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(this);
  return TRUE;
}

CListCtrl& CListView::GetListCtrl() const { return *m_pList; }

BOOL CListView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  // Notifications from other windows take the usual CView path.
  if (hdr->hwndFrom != m_pList->GetSafeHwnd()) return CView::OnNotify(wParam, lParam, result);
  // The list's own notifications go first to the view's OnChildNotify, and only when that does not
  // handle them are they passed on to the parent window.
  if (OnChildNotify(WM_NOTIFY, wParam, lParam, result)) return TRUE;
  CWnd* parent = GetParent();
  return parent ? parent->OnNotify(wParam, lParam, result) : FALSE;
}
