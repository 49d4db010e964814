// Dialogs: modal and modeless dialogs built from a template (a Qt Designer
// form compiled in, or code), data exchange between controls and members
// with the range checks and their messages, property sheets, and the colour
// dialog.
//
// Templates. A dialog template is a function that builds the controls into
// the dialog's widget; AfxRegisterDialogTemplate binds it to the template id.
// A form "Foo.ui" in resources/ is compiled into Ui::Foo by the build, so
//   AfxRegisterDialogTemplate(IDD_FOO, [](QDialog* d) { Ui::Foo ui; ui.setupUi(d); });
// or, for a template held by the dialog class, override BuildTemplate.
// Controls find their ids through their object names (see Controls.h).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/App.h"
#include "platform/Controls.h"
#include "platform/core/Exception.h"

class QDialog;
class QTreeView;
class QTabWidget;
class CDataExchange;

using INT_PTR = intptr_t;

using DialogTemplateBuilder = std::function<void(QDialog* dialog)>;
void AfxRegisterDialogTemplate(UINT id, DialogTemplateBuilder build);
bool AfxHasDialogTemplate(UINT id);
// The ids of the registered templates, in order.
std::vector<UINT> AfxDialogTemplateIds();

// Widens the dialog's push buttons, check boxes, radio buttons and static
// texts to their texts in their fonts, growing the dialog as needed (a
// control placed without a layout pushes the ones right of it along), and
// its list columns to their headers and texts, the lists with them. Dialogs
// run it once initialised and again when their font or style changes.
void AfxFitControlsToText(QWidget* dialog);
// A list's columns within the list's width: each as wide as its header and
// its short texts, never so wide that another column's header leaves the
// list (longer texts are elided); a width the user dragged stands for the
// run. Dialogs whose lists change refit them with it.
void AfxFitListColumns(QTreeView* tree);
// The property of a dialog's widget holding its template id.
inline constexpr const char* kDialogTemplateProperty = "afxDialogTemplate";

// Data exchange failed: the message was shown, the control has the focus.
class CUserException : public CException {
 public:
  std::u16string GetErrorText() const override { return u""; }
};

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
 public:
  CDialog();
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  ~CDialog() override;

  // Runs the dialog in its own event loop; IDOK, IDCANCEL or the value given
  // to EndDialog; -1 when the template could not be built.
  virtual INT_PTR DoModal();
  // A modeless dialog, shown at once.
  virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
  void EndDialog(int result);

  // The framework's initialisation runs the data exchange into the controls.
  virtual BOOL OnInitDialog();
  // Validates and stores the controls (UpdateData(TRUE)), then ends with IDOK.
  virtual void OnOK();
  virtual void OnCancel();
  // The window's close box acts as Cancel.
  void OnClose() override;
  virtual void DoDataExchange(CDataExchange* dx) {}
  // TRUE: controls to members (validating); FALSE: members to controls.
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  void GotoDlgCtrl(CWnd* control);
  void NextDlgCtrl() const;
  // The default push button: Enter in the dialog presses it.
  void SetDefID(UINT id);
  UINT GetDefID() const;

  // Enter presses the default button (IDOK when there is none), Esc sends
  // IDCANCEL; a push button with the focus is pressed by Enter itself.
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* info) override;

  QDialog* GetDialog() const;
  BOOL IsModal() const { return m_bModal; }

  // Tests drive modal dialogs: after OnInitDialog the hook gets the shown
  // dialog and may press its controls; a dialog that the hook ended returns
  // at once, without an event loop.
  using ModalHook = std::function<void(CDialog* dialog)>;
  static void SetModalHook(ModalHook hook);

  UINT m_nIDHelp = 0;
  UINT m_nIDTemplate = 0;
  CWnd* m_pParentWnd = nullptr;

 protected:
  friend class CDialogWidget;
  friend class CPropertySheet;
  // Builds the controls into the dialog widget; false when there is no template.
  virtual bool BuildTemplate(QDialog* dialog);
  // Makes the widget, builds the template and runs OnInitDialog.
  bool CreateDialogWidget(QWidget* parent, bool modal);
  void HandleEnter();

  bool m_bModal = false;
  bool m_bEnded = false;
  int m_nModalResult = -1;
};

// The same dialog with the newer look; nothing differs here.
class CDialogEx : public CDialog {
  DECLARE_DYNAMIC(CDialogEx)
 public:
  using CDialog::CDialog;
};

// ---- data exchange

class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
  // The control of the exchange that follows; DDV checks name it.
  CWnd* PrepareCtrl(int id);
  CWnd* PrepareEditCtrl(int id);
  // Gives the last control the focus (an edit's text selected) and throws
  // CUserException; the message was shown before.
  [[noreturn]] void Fail();

  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  int m_idLastControl = 0;
  bool m_bEditLastControl = false;
};

void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Text(CDataExchange* dx, int id, long& value);
void DDX_Text(CDataExchange* dx, int id, BYTE& value);
void DDX_Text(CDataExchange* dx, int id, double& value);
void DDX_Text(CDataExchange* dx, int id, std::u16string& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
// value: index of the checked button in the group starting at id (the radio
// buttons with consecutive ids from id on), -1 for none.
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDX_CBString(CDataExchange* dx, int id, std::u16string& value);
void DDX_LBIndex(CDataExchange* dx, int id, int& index);
// Makes the member control the window of the dialog's control id.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

void DDV_MinMaxInt(CDataExchange* dx, int value, int minVal, int maxVal);
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minVal, UINT maxVal);
void DDV_MinMaxLong(CDataExchange* dx, long value, long minVal, long maxVal);
void DDV_MinMaxByte(CDataExchange* dx, BYTE value, BYTE minVal, BYTE maxVal);
void DDV_MinMaxDouble(CDataExchange* dx, double value, double minVal, double maxVal);
// Loading limits the edit to maxChars; saving refuses a longer text.
void DDV_MaxChars(CDataExchange* dx, const std::u16string& value, int maxChars);

// The framework's messages of the data exchange (string table).
enum : UINT {
  AFX_IDP_PARSE_INT = 61712,
  AFX_IDP_PARSE_REAL = 61713,
  AFX_IDP_PARSE_INT_RANGE = 61714,
  AFX_IDP_PARSE_REAL_RANGE = 61715,
  AFX_IDP_PARSE_STRING_SIZE = 61716,
  AFX_IDP_PARSE_RADIO_BUTTON = 61717,
  AFX_IDP_PARSE_BYTE = 61718,
  AFX_IDP_PARSE_UINT = 61719
};

// ---- property sheets

enum : DWORD { PSH_NOAPPLYNOW = 0x80 };

struct PROPSHEETHEADER {
  DWORD dwFlags = 0;
};

// A page of a property sheet: its controls are made, and OnInitDialog run,
// the first time the page is shown. OnOK stores a page's controls.
class CPropertyPage : public CDialog {
  DECLARE_DYNAMIC(CPropertyPage)
 public:
  CPropertyPage() = default;
  explicit CPropertyPage(UINT templateId, UINT captionId = 0);
  // Leaving the page validates it (UpdateData(TRUE)); FALSE keeps it shown.
  virtual BOOL OnKillActive();
  virtual BOOL OnSetActive() { return TRUE; }
  // The sheet's OK, for each page that was shown (after the current page
  // validated); the sheet's Cancel likewise.
  void OnOK() override {}
  void OnCancel() override {}
  // The tab's text: the caption id's string, else the template's title.
  std::u16string GetCaption() const;
  bool IsCreated() const { return m_pWidget != nullptr; }

  UINT m_nIDCaption = 0;
};

class CPropertySheet : public CWnd {
  DECLARE_DYNAMIC(CPropertySheet)
 public:
  explicit CPropertySheet(UINT captionId, CWnd* parent = nullptr, UINT selectPage = 0);
  explicit CPropertySheet(const char16_t* caption, CWnd* parent = nullptr, UINT selectPage = 0);
  ~CPropertySheet() override;

  void AddPage(CPropertyPage* page);
  int GetPageCount() const { return int(m_pages.size()); }
  CPropertyPage* GetPage(int index) const { return m_pages[size_t(index)]; }
  CPropertyPage* GetActivePage() const;
  int GetActiveIndex() const;
  BOOL SetActivePage(int index);
  // IDOK or IDCANCEL.
  virtual INT_PTR DoModal();
  // The sheet's buttons: OK asks the current page to validate, then every
  // page that was shown to store itself; Cancel tells those pages.
  void PressOK();
  void PressCancel();
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* info) override;
  void OnClose() override { PressCancel(); }

  PROPSHEETHEADER m_psh;
  std::u16string m_strCaption;

  // Tests drive modal sheets like modal dialogs.
  using ModalHook = std::function<void(CPropertySheet* sheet)>;
  static void SetModalHook(ModalHook hook);

 private:
  void ShowPage(int index);
  std::vector<CPropertyPage*> m_pages;
  CWnd* m_pParentWnd;
  UINT m_nStartPage;
  QTabWidget* m_pTabs = nullptr;
  int m_nResult = IDCANCEL;
  bool m_bEnded = false;
  int m_nCurrent = -1;
};

// ---- colour dialog

enum : DWORD { CC_RGBINIT = 1, CC_FULLOPEN = 2, CC_ANYCOLOR = 0x100 };

struct CHOOSECOLOR {
  DWORD Flags = 0;
  COLORREF rgbResult = 0;
};

class CColorDialog {
 public:
  explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);
  virtual ~CColorDialog() = default;
  // IDOK with the chosen colour, or IDCANCEL.
  virtual INT_PTR DoModal();
  COLORREF GetColor() const { return m_cc.rgbResult; }

  CHOOSECOLOR m_cc;

  // Tests answer the dialog: the chooser gets the starting colour and
  // returns false for Cancel.
  using Chooser = std::function<bool(COLORREF& color)>;
  static Chooser s_testChooser;

 private:
  CWnd* m_pParentWnd;
};
