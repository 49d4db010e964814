/*
 * Tests a list-control wrapper that shows a report list in a Qt tree view and reports user actions
 * through notification message maps. CListHost keeps the entries. Its rows hold only an index into
 * them, and texts and check images are fetched through LVN_GETDISPINFO. Clicks, Space, header
 * clicks, label edits and selection changes arrive as notifications. These change m_entries or
 * fill counters and logs that the tests then read. The fixture registers a dialog template whose
 * tree view carries the control id in its object name, creates the host and fetches the tree. The
 * last test checks that reflected handlers in a control or view answer before the parent's map.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

#include "platform/Dialog.h"
#include "platform/ListCtrl.h"
#include "support/TestApp.h"

namespace {

// IDD_LIST_HOST is the template registered in SetUp. IDC_ENTRIES is the id used by the message
// map, by DDX_Control and in the tree's object name.
enum : UINT { IDD_LIST_HOST = 9100, IDC_ENTRIES = 1025 };

// The data behind one row. A row keeps only the entry's index as its item data, so the index
// survives sorting.
struct Entry {
  std::u16string name;
  int length;
  bool enabled;
};

// A dialog with a report list whose texts and check images come on demand,
// as the program's enzyme and vector lists do.
class CListHost : public CDialog {
 public:
  CListHost() : CDialog(IDD_LIST_HOST) {}
  void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, IDC_ENTRIES, m_list); }
  // Column 0 text, column 1 text and the image are callbacks, so every display goes through
  // OnGetDispInfo. Column 2 holds stored text, so a test can read both kinds side by side.
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    m_images.CreateCheckBoxes(16);
    m_list.SetImageList(&m_images, LVSIL_SMALL);
    m_list.InsertColumn(0, u"Name", LVCFMT_LEFT, 120);
    m_list.InsertColumn(1, u"Length", LVCFMT_RIGHT, 60);
    m_list.InsertColumn(2, u"Note", LVCFMT_LEFT, 60);
    for (size_t i = 0; i < m_entries.size(); ++i) {
      LVITEM it;
      it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
      it.iItem = int(i);
      it.pszText = LPSTR_TEXTCALLBACK;
      it.iImage = I_IMAGECALLBACK;
      it.lParam = LPARAM(i);
      m_list.InsertItem(&it);
      m_list.SetItemText(int(i), 1, LPSTR_TEXTCALLBACK);
      m_list.SetItemText(int(i), 2, u"fixed");
    }
    return TRUE;
  }
  // Item data indexes m_entries. Subitem 0 gives the name, and any other callback subitem gives
  // the length in decimal.
  void OnGetDispInfo(NMHDR* hdr, LRESULT*) {
    auto* di = reinterpret_cast<NMLVDISPINFO*>(hdr);
    const Entry& e = m_entries[size_t(di->item.lParam)];
    if (di->item.mask & LVIF_TEXT) {
      std::u16string t = di->item.iSubItem == 0 ? e.name : QString::number(e.length).toStdU16String();
      // Leaves room for the terminator. With cchTextMax 4, "7249" is cut to "724".
      size_t n = std::min(t.size(), size_t(di->item.cchTextMax - 1));
      std::copy(t.begin(), t.begin() + long(n), di->item.pszText);
      di->item.pszText[n] = 0;
    }
    // Image index 1 stands for enabled and 0 for disabled, matching the two images
    // CreateCheckBoxes made.
    if (di->item.mask & LVIF_IMAGE) di->item.iImage = e.enabled ? 1 : 0;
  }
  // Toggles only when the hit test puts the point on the item's icon. Every click is counted, even
  // a miss, so the tests can tell the notification arrived.
  void OnClick(NMHDR* hdr, LRESULT*) {
    auto* act = reinterpret_cast<NMITEMACTIVATE*>(hdr);
    LVHITTESTINFO hit;
    hit.pt = act->ptAction;
    int item = m_list.HitTest(&hit);
    if (item >= 0 && (hit.flags & LVHT_ONITEMICON)) Toggle(item);
    ++clicks;
  }
  void OnKeyDown(NMHDR* hdr, LRESULT*) {
    auto* kd = reinterpret_cast<NMLVKEYDOWN*>(hdr);
    // GetNextItem gives -1 when no item has focus, and Toggle ignores that.
    if (kd->wVKey == VK_SPACE) Toggle(m_list.GetNextItem(-1, LVNI_FOCUSED));
  }
  void OnColumnClick(NMHDR* hdr, LRESULT*) {
    int col = reinterpret_cast<NMLISTVIEW*>(hdr)->iSubItem;
    // The same column again flips the order.
    m_sort = col == (m_sort & 0xFF) ? (m_sort ^ 0x100) : col;
    m_list.SortItems(&CListHost::Compare, LPARAM(this));
  }
  void OnItemChanged(NMHDR* hdr, LRESULT*) {
    auto* lv = reinterpret_cast<NMLISTVIEW*>(hdr);
    // Deselection records the bare item data: item 0 losing its selection gives 0.
    changes.push_back(int(lv->lParam) * 10 + ((lv->uNewState & LVIS_SELECTED) ? 1 : 0));
  }
  // A nonzero result refuses the edit, and no editor opens.
  void OnBeginLabelEdit(NMHDR*, LRESULT* result) { *result = m_refuseEdit ? TRUE : FALSE; }
  // A null pszText means the edit was cancelled. An empty text is logged but refused. Returning
  // true keeps the label, and the name is stored too, because the next display reads it back
  // through the callback.
  void OnEndLabelEdit(NMHDR* hdr, LRESULT* result) {
    auto* di = reinterpret_cast<NMLVDISPINFO*>(hdr);
    edits.push_back(di->item.pszText ? QString::fromUtf16(di->item.pszText) : QStringLiteral("<cancelled>"));
    bool take = di->item.pszText && di->item.pszText[0];
    if (take) m_entries[size_t(di->item.lParam)].name = di->item.pszText;
    *result = take;
  }
  // Goes from row to entry through the item data, because rows move when sorted. Update makes the
  // list ask for the new image.
  void Toggle(int item) {
    if (item < 0) return;
    Entry& e = m_entries[size_t(m_list.GetItemData(item))];
    e.enabled = !e.enabled;
    m_list.Update(item);
  }
  // Receives the item data of two rows and the host passed to SortItems. Names compare by char16_t
  // value, so "M13" < "adapter" < "pUC19" ('M' 77, 'a' 97, 'p' 112). Lengths give -1, 0 or 1
  // through comparisons rather than subtraction.
  static int Compare(LPARAM a, LPARAM b, LPARAM self) {
    auto* host = reinterpret_cast<CListHost*>(self);
    const Entry& x = host->m_entries[size_t(a)];
    const Entry& y = host->m_entries[size_t(b)];
    int col = host->m_sort & 0xFF;
    int r = col == 0 ? x.name.compare(y.name) : (x.length > y.length) - (x.length < y.length);
    return (host->m_sort & 0x100) ? -r : r;
  }
  // Reads column 0 in displayed row order, through the callback.
  std::vector<std::u16string> Names() const {
    std::vector<std::u16string> out;
    for (int i = 0; i < m_list.GetItemCount(); ++i) out.push_back(m_list.GetItemText(i, 0));
    return out;
  }

  CListCtrl m_list;
  CImageList m_images;
  // The vector positions 0 to 2 are the item data given to the rows.
  std::vector<Entry> m_entries{{u"pUC19", 2686, true}, {u"M13", 7249, false}, {u"adapter", 33, true}};
  // 0xFF matches no column, so the first header click always sorts ascending.
  int m_sort = 0xFF;
  bool m_refuseEdit = false;
  int clicks = 0;
  std::vector<QString> edits;
  std::vector<int> changes;  // item data x 10 + selected
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CListHost, CDialog)
  ON_NOTIFY(LVN_GETDISPINFO, IDC_ENTRIES, OnGetDispInfo)
  ON_NOTIFY(NM_CLICK, IDC_ENTRIES, OnClick)
  ON_NOTIFY(LVN_KEYDOWN, IDC_ENTRIES, OnKeyDown)
  ON_NOTIFY(LVN_COLUMNCLICK, IDC_ENTRIES, OnColumnClick)
  ON_NOTIFY(LVN_BEGINLABELEDIT, IDC_ENTRIES, OnBeginLabelEdit)
  ON_NOTIFY(LVN_ENDLABELEDIT, IDC_ENTRIES, OnEndLabelEdit)
  ON_NOTIFY(LVN_ITEMCHANGED, IDC_ENTRIES, OnItemChanged)
END_MESSAGE_MAP()

class ListCtrlTest : public ::testing::Test {
 protected:
  // The lambda builds the dialog's widgets when Create runs.
  void SetUp() override {
    EnsureTestApp();
    AfxRegisterDialogTemplate(IDD_LIST_HOST, [](QDialog* d) {
      auto* layout = new QVBoxLayout(d);
      auto* tree = new QTreeView(d);
      tree->setObjectName(QStringLiteral("entries_id1025"));
      tree->setSelectionMode(QAbstractItemView::SingleSelection);
      layout->addWidget(tree);
      d->resize(320, 240);
    });
    m_host.Create(IDD_LIST_HOST);
    // GetTree gives the widget behind the control, so the tests can click and read its model
    // directly.
    m_tree = m_host.m_list.GetTree();
    ASSERT_NE(m_tree, nullptr);
  }
  void TearDown() override { m_host.DestroyWindow(); }

  // Returns viewport coordinates, which is what QTest clicks on the viewport expect.
  QPoint ItemCentre(int item, int col = 0) const {
    QRect r = m_tree->visualRect(m_tree->model()->index(item, col));
    return r.center();
  }
  // The check icon's middle, in viewport coordinates.
  QPoint IconPoint(int item) const {
    QRect r = m_tree->visualRect(m_tree->model()->index(item, 0));
    for (int x = r.left(); x < r.right(); ++x) {
      QPoint vp(x, r.center().y());
      LVHITTESTINFO hit;
      QPoint client = m_tree->viewport()->mapTo(m_tree, vp);
      hit.pt = POINT{client.x(), client.y()};
      if (m_host.m_list.HitTest(&hit) == item && hit.flags == LVHT_ONITEMICON) return vp + QPoint(3, 0);
    }
    return {};
  }
  // The open editor (closed ones linger until deleted later).
  QLineEdit* Editor() const {
    for (QLineEdit* e : m_tree->viewport()->findChildren<QLineEdit*>())
      if (e->isVisible()) return e;
    return nullptr;
  }

  CListHost m_host;
  QTreeView* m_tree = nullptr;
};

// Column 1 text comes from the callback and column 2 from stored text. Item data 2 is the index
// set in OnInitDialog.
TEST_F(ListCtrlTest, TextsAndImagesComeOnDemand) {
  CListCtrl& list = m_host.m_list;
  ASSERT_EQ(list.GetItemCount(), 3);
  EXPECT_EQ(list.GetColumnCount(), 3);
  EXPECT_EQ(list.GetItemText(1, 0), u"M13");
  EXPECT_EQ(list.GetItemText(1, 1), u"7249");
  EXPECT_EQ(list.GetItemText(1, 2), u"fixed");
  EXPECT_EQ(list.GetItemData(2), 2u);
  EXPECT_EQ(m_tree->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Length"));
  EXPECT_EQ(list.GetColumnWidth(0), 120);
  // Changing the data behind an item shows after the item is redrawn.
  m_host.m_entries[0].name = u"pBR322";
  list.Update(0);
  EXPECT_EQ(m_tree->model()->data(m_tree->model()->index(0, 0)).toString(), QStringLiteral("pBR322"));
  EXPECT_TRUE(m_tree->model()->data(m_tree->model()->index(0, 0), Qt::DecorationRole).isValid());
}

// The rows start as pUC19, M13, adapter. The first click on column 0 sorts ascending and the
// second descending. Column 1 sorts by lengths 33, 2686, 7249, then reverses. Back on column 0,
// since m_sort is then 0x101, the order is ascending again.
TEST_F(ListCtrlTest, SortingUsesTheCallersComparisonAndKeepsTheSelection) {
  struct Step {
    int column;  // header clicked
    std::vector<std::u16string> order;
  } steps[] = {
      {0, {u"M13", u"adapter", u"pUC19"}}, {0, {u"pUC19", u"adapter", u"M13"}}, {1, {u"adapter", u"pUC19", u"M13"}},
      {1, {u"M13", u"pUC19", u"adapter"}}, {0, {u"M13", u"adapter", u"pUC19"}},
  };
  CListCtrl& list = m_host.m_list;
  // Row 2 is "adapter". Each sort must carry its selection and focus along with it.
  list.SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  for (const Step& s : steps) {
    QHeaderView* header = m_tree->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(s.column) + 5, 5));
    EXPECT_EQ(m_host.Names(), s.order);
    int sel = list.GetNextItem(-1, LVNI_SELECTED);
    ASSERT_GE(sel, 0);
    EXPECT_EQ(list.GetItemText(sel, 0), u"adapter");
    EXPECT_EQ(list.GetSelectedCount(), 1u);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), sel);
  }
}

// The entries start as {true, false, true}. Two icon clicks on item 1 toggle it twice. A click on
// item 0's column 1 and a click below the rows change nothing. Space on focused item 0 and an icon
// click on item 2 toggle those.
TEST_F(ListCtrlTest, CheckIconsToggleByClickOnTheIconAndBySpace) {
  enum How { IconClick, LabelClick, Space, Nowhere };
  struct Step {
    How how;
    int item;
    std::vector<bool> enabled;
  } steps[] = {
      {IconClick, 1, {true, true, true}}, {IconClick, 1, {true, false, true}}, {LabelClick, 0, {true, false, true}},
      {Space, 0, {false, false, true}},   {Nowhere, 0, {false, false, true}},  {IconClick, 2, {false, false, false}},
  };
  // Gives the viewport room below the three rows for the Nowhere step and the final hit test.
  m_tree->resize(300, 200);
  m_host.GetWidget()->show();
  for (const Step& s : steps) {
    int before = m_host.clicks;
    switch (s.how) {
      case IconClick: {
        QPoint p = IconPoint(s.item);
        ASSERT_FALSE(p.isNull());
        QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, {}, p);
        break;
      }
      case LabelClick: QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, {}, ItemCentre(s.item, 1)); break;
      case Space:
        m_host.m_list.SetItemState(s.item, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
        QTest::keyClick(m_tree, Qt::Key_Space);
        break;
      case Nowhere:
        QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, {}, QPoint(5, m_tree->viewport()->height() - 3));
        break;
    }
    // Space arrives as LVN_KEYDOWN, not NM_CLICK, so it leaves the click count unchanged.
    if (s.how != Space) {
      EXPECT_EQ(m_host.clicks, before + 1);
    }
    std::vector<bool> now;
    for (const Entry& e : m_host.m_entries) now.push_back(e.enabled);
    EXPECT_EQ(now, s.enabled);
  }
  // The hit test names where a point is.
  LVHITTESTINFO below;
  // Hit-test points are in tree coordinates, which is why the label point below is mapped from the
  // viewport.
  below.pt = POINT{5, m_tree->height() - 3};
  EXPECT_EQ(m_host.m_list.HitTest(&below), -1);
  EXPECT_EQ(below.flags, UINT(LVHT_NOWHERE));
  QPoint label = m_tree->viewport()->mapTo(m_tree, ItemCentre(1, 2));
  UINT flags = 0;
  EXPECT_EQ(m_host.m_list.HitTest(CPoint(label.x(), label.y()), &flags), 1);
  EXPECT_EQ(flags, UINT(LVHT_ONITEMLABEL));
}

// The cases run in order on item 1, each starting from the name the case before left. Escape sends
// a null text. An empty text is logged but refused. A refused begin opens no editor and sends no
// end notice.
TEST_F(ListCtrlTest, RenameInPlace) {
  enum End { Enter, Escape, EmptyRefused, BeginRefused };
  struct Case {
    End end;
    const char* typed;
    const char* shown;   // item 1's text afterwards
    const char* notice;  // what LVN_ENDLABELEDIT carried, "" none
  } cases[] = {
      {Enter, "pGEM", "pGEM", "pGEM"},
      {Escape, "lost", "pGEM", "<cancelled>"},
      {EmptyRefused, "", "pGEM", ""},
      {BeginRefused, "x", "pGEM", nullptr},
  };
  m_host.GetWidget()->show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    m_host.edits.clear();
    // Must be set before EditLabel, because the begin notice is handled inside that call.
    m_host.m_refuseEdit = c.end == BeginRefused;
    BOOL started = m_host.m_list.EditLabel(1);
    EXPECT_EQ(started != FALSE, c.end != BeginRefused);
    if (started) {
      QLineEdit* editor = Editor();
      ASSERT_NE(editor, nullptr);
      EXPECT_EQ(editor->text(), QString::fromStdU16String(m_host.m_list.GetItemText(1, 0)));
      // Clearing first means the typed text replaces the old name instead of adding to it.
      editor->selectAll();
      QTest::keyClick(editor, Qt::Key_Backspace);
      QTest::keyClicks(editor, QString::fromLatin1(c.typed));
      QTest::keyClick(editor, c.end == Escape ? Qt::Key_Escape : Qt::Key_Return);
      // Lets the editor finish committing and closing before the results are checked.
      QCoreApplication::processEvents();
    }
    EXPECT_EQ(m_host.m_list.GetItemText(1, 0), QString::fromLatin1(c.shown).toStdU16String());
    if (c.notice) {
      ASSERT_EQ(m_host.edits.size(), 1u);
      EXPECT_EQ(m_host.edits[0], QString::fromLatin1(c.notice));
    } else {
      EXPECT_TRUE(m_host.edits.empty());
    }
  }
}

TEST_F(ListCtrlTest, SelectionChangesAreTold) {
  m_host.GetWidget()->show();
  m_host.m_list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  // The click lands on column 1, away from the icon, so only the selection changes.
  QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, {}, ItemCentre(2, 1));
  // The item's data with its new state: 0 selected, then 0 left and 2 selected.
  EXPECT_EQ(m_host.changes, (std::vector<int>{1, 0, 21}));
  EXPECT_EQ(m_host.m_list.GetNextItem(-1, LVNI_SELECTED), 2);
}

// "plain" goes in at row 1 and pushes M13 to row 2. Deleting it brings M13 back to row 1, and an
// index past the end fails.
TEST_F(ListCtrlTest, ItemsColumnsAndRedraw) {
  CListCtrl& list = m_host.m_list;
  EXPECT_EQ(list.InsertItem(1, u"plain"), 1);
  EXPECT_EQ(list.GetItemCount(), 4);
  EXPECT_EQ(list.GetItemText(1, 0), u"plain");
  EXPECT_EQ(list.GetItemText(1, 1), u"");
  EXPECT_TRUE(list.SetItemData(1, 77));
  EXPECT_EQ(list.GetItemData(1), 77u);
  EXPECT_TRUE(list.DeleteItem(1));
  EXPECT_FALSE(list.DeleteItem(9));
  EXPECT_EQ(list.GetItemText(1, 0), u"M13");
  // A batch of changes with drawing off, then one repaint.
  list.SetRedraw(FALSE);
  EXPECT_FALSE(m_tree->updatesEnabled());
  list.SetRedraw(TRUE);
  EXPECT_TRUE(m_tree->updatesEnabled());
  // Column widths: the widest item, the heading.
  list.SetColumnWidth(1, LVSCW_AUTOSIZE);
  int items = list.GetColumnWidth(1);
  EXPECT_GT(items, m_tree->fontMetrics().horizontalAdvance(QStringLiteral("7249")));
  list.SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);
  EXPECT_GE(list.GetColumnWidth(1), m_tree->fontMetrics().horizontalAdvance(QStringLiteral("Length")));
  EXPECT_TRUE(list.DeleteAllItems());
  EXPECT_EQ(list.GetItemCount(), 0);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), -1);
}

// ---------------------------------------------------------------- reflection

enum : UINT { IDD_VIEW_HOST = 9101 };

// A list control that answers its own texts: its parent never sees them.
class CSelfList : public CListCtrl {
 public:
  // Writes a one-letter answer and its terminator into the buffer the control supplies.
  void OnGetDispInfo(NMHDR* hdr, LRESULT*) {
    auto* di = reinterpret_cast<NMLVDISPINFO*>(hdr);
    di->item.pszText[0] = u'R';
    di->item.pszText[1] = 0;
  }
  // Returning FALSE passes the click on to the parent as well, so both counters reach 1.
  BOOL OnClickEx(NMHDR*, LRESULT*) {
    ++ownClicks;
    return FALSE;  // the parent hears of it too
  }
  int ownClicks = 0;
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSelfList, CListCtrl)
  ON_NOTIFY_REFLECT(LVN_GETDISPINFO, OnGetDispInfo)
  ON_NOTIFY_REFLECT_EX(NM_CLICK, OnClickEx)
END_MESSAGE_MAP()

class CViewHost : public CDialog {
 public:
  CViewHost() : CDialog(IDD_VIEW_HOST) {}
  // The range maps catch any child id. parentDispInfo staying 0 shows the reflected handler took
  // the request.
  void OnAnyDispInfo(NMHDR*, LRESULT*) { ++parentDispInfo; }
  void OnAnyClick(NMHDR*, LRESULT*) { ++parentClicks; }
  // Only double clicks from the child with id 0xE900 reach this handler. The view test expects one
  // of them.
  void OnPaneDblClk(NMHDR*, LRESULT*) { ++parentDblClicks; }
  int parentDispInfo = 0, parentClicks = 0, parentDblClicks = 0;
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CViewHost, CDialog)
  ON_NOTIFY_RANGE(LVN_GETDISPINFO, 0, 0xFFFF, OnAnyDispInfo)
  ON_NOTIFY_RANGE(NM_CLICK, 0, 0xFFFF, OnAnyClick)
  ON_NOTIFY(NM_DBLCLK, 0xE900, OnPaneDblClk)
END_MESSAGE_MAP()

// A list view answering from its own map, as the project window does.
class CTestListView : public CListView {
 public:
  void OnDblClk(NMHDR*, LRESULT*) { ++dblClicks; }
  void OnGetDispInfo(NMHDR* hdr, LRESULT*) {
    auto* di = reinterpret_cast<NMLVDISPINFO*>(hdr);
    di->item.pszText[0] = u'V';
    di->item.pszText[1] = 0;
  }
  int dblClicks = 0;
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTestListView, CListView)
  ON_NOTIFY_REFLECT(LVN_GETDISPINFO, OnGetDispInfo)
END_MESSAGE_MAP()

TEST(ListCtrlNotify, ReflectedEntriesRunBeforeTheParents) {
  EnsureTestApp();
  AfxRegisterDialogTemplate(IDD_VIEW_HOST, [](QDialog* d) {
    new QVBoxLayout(d);
    d->resize(300, 200);
  });
  CViewHost host;
  host.Create(IDD_VIEW_HOST);
  host.GetWidget()->show();
  auto* list = new CSelfList;
  // Id 1040 is inside the parent's 0 to 0xFFFF ranges, so any notice left unhandled would be
  // counted there.
  list->Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 200, 150), &host, 1040);
  host.GetWidget()->layout()->addWidget(list->GetWidget());
  list->InsertColumn(0, u"A");
  list->InsertItem(0, LPSTR_TEXTCALLBACK);
  EXPECT_EQ(list->GetItemText(0, 0), u"R");
  EXPECT_EQ(host.parentDispInfo, 0);
  QTreeView* tree = list->GetTree();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(tree->model()->index(0, 0)).center());
  EXPECT_EQ(list->ownClicks, 1);
  EXPECT_EQ(host.parentClicks, 1);

  // The view's own reflected entry answers; what it leaves goes to its parent.
  auto* view = new CTestListView;
  view->Create(host.GetWidget(), nullptr);
  host.GetWidget()->layout()->addWidget(view->GetWidget());
  CListCtrl& vl = view->GetListCtrl();
  vl.InsertColumn(0, u"Name");
  vl.InsertItem(0, LPSTR_TEXTCALLBACK);
  // The text comes from the view's reflected handler, and the parent's count stays 0.
  EXPECT_EQ(vl.GetItemText(0, 0), u"V");
  EXPECT_EQ(host.parentDispInfo, 0);
  QTreeView* vt = vl.GetTree();
  QTest::mouseDClick(vt->viewport(), Qt::LeftButton, {}, vt->visualRect(vt->model()->index(0, 0)).center());
  EXPECT_EQ(host.parentDblClicks, 1);
  // The host is destroyed before the list is deleted.
  host.DestroyWindow();
  delete list;
}

}  // namespace
