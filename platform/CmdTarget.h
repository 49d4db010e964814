// Commands and messages: static per-class tables (message maps) from command
// ids and private message ids to handler members, the command-state object
// that update handlers fill in, and the routing hook every target overrides.
#pragma once

#include <string>
#include <type_traits>

#include "platform/core/GdiTypes.h"
#include "platform/core/Object.h"

enum : UINT {
  WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_SIZE = 0x0005, WM_SETTEXT = 0x000C,
  WM_CLOSE = 0x0010, WM_COPYDATA = 0x004A, WM_NOTIFY = 0x004E, WM_KEYDOWN = 0x0100, WM_CHAR = 0x0102,
  WM_COMMAND = 0x0111, WM_TIMER = 0x0113, WM_USER = 0x0400, WM_APP = 0x8000,
  // A control's own notification, offered back to it by its parent.
  WM_REFLECT_BASE = 0xBC00
};

// Notification codes of WM_COMMAND routing.
enum : int { CN_COMMAND = 0, CN_UPDATE_COMMAND_UI = -1 };

inline WORD LOWORD(uintptr_t v) { return WORD(v & 0xFFFF); }
inline WORD HIWORD(uintptr_t v) { return WORD((v >> 16) & 0xFFFF); }
inline WPARAM MAKEWPARAM(WORD lo, WORD hi) { return WPARAM(lo) | (WPARAM(hi) << 16); }

class CCmdTarget;
struct NMHDR;

// The state a command's update handler decides: enabled, checked, text.
class CCmdUI {
 public:
  virtual ~CCmdUI() = default;
  virtual void Enable(BOOL on = TRUE) { m_bEnabled = on != FALSE; m_bEnableChanged = true; }
  virtual void SetCheck(int check = 1) { m_nCheck = check; }
  void SetRadio(BOOL on = TRUE) { SetCheck(on ? 1 : 0); }
  virtual void SetText(const char16_t* text) { m_strText = text ? text : u""; m_bTextSet = true; }

  // Runs the update handler found on target's route; with none, the command
  // is enabled exactly when some handler on the route would take it.
  // Returns the enabled state.
  bool DoUpdate(CCmdTarget* target);

  UINT m_nID = 0;
  bool m_bEnabled = false;
  bool m_bEnableChanged = false;
  int m_nCheck = 0;
  bool m_bTextSet = false;
  std::u16string m_strText;
};

// Passed to OnCmdMsg to ask whether a handler exists without calling it.
struct AFX_CMDHANDLERINFO {
  CCmdTarget* pTarget = nullptr;
};

enum AfxSig {
  AfxSig_end = 0,
  AfxSig_vv,     // void ()            ON_COMMAND
  AfxSig_vw,     // void (UINT)        ON_COMMAND_RANGE
  AfxSig_bw,     // BOOL (UINT)        ON_COMMAND_EX: FALSE lets routing go on
  AfxSig_cmdui,  // void (CCmdUI*)     ON_UPDATE_COMMAND_UI(_RANGE)
  AfxSig_lwl,    // LRESULT (WPARAM, LPARAM) ON_MESSAGE
  AfxSig_notify,    // void (NMHDR*, LRESULT*)  ON_NOTIFY, ON_NOTIFY_REFLECT
  AfxSig_notifyEx,  // BOOL (NMHDR*, LRESULT*)  ON_NOTIFY_REFLECT_EX: FALSE lets the parent handle it too
};

// One call of a map entry: the routed id, the message's parameters, the
// command-state object (updates) or other extra data, and the result.
struct AFX_MSGCALL {
  UINT nID = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  void* pExtra = nullptr;
  LRESULT lResult = 0;
};

// Every entry calls its handler through a thunk made for the handler's exact
// type: the handler pointer is a template argument, so nothing is cast
// between member-function types and a handler of the wrong signature does
// not compile. A thunk returns FALSE only when the handler let routing go on.
using AFX_THUNK = BOOL (*)(CCmdTarget* target, AFX_MSGCALL& call);

namespace afx_thunk {
template <class M>
struct MemberClass;
template <class C, class F>
struct MemberClass<F C::*> {
  using type = C;
};
// Signature check with the handler's class kept (the handler may be a base
// class member named through the derived class).
template <auto Fn, class F>
inline constexpr bool kIs = std::is_same_v<decltype(Fn), F MemberClass<decltype(Fn)>::type::*>;

template <class T, auto Fn>
BOOL Command(CCmdTarget* target, AFX_MSGCALL&) {
  static_assert(kIs<Fn, void()>, "ON_COMMAND handler must be void ()");
  (static_cast<T*>(target)->*Fn)();
  return TRUE;
}
template <class T, auto Fn>
BOOL CommandRange(CCmdTarget* target, AFX_MSGCALL& call) {
  static_assert(kIs<Fn, void(UINT)>, "ON_COMMAND_RANGE handler must be void (UINT)");
  (static_cast<T*>(target)->*Fn)(call.nID);
  return TRUE;
}
template <class T, auto Fn>
BOOL CommandEx(CCmdTarget* target, AFX_MSGCALL& call) {
  static_assert(kIs<Fn, BOOL(UINT)>, "ON_COMMAND_EX handler must be BOOL (UINT)");
  return (static_cast<T*>(target)->*Fn)(call.nID) ? TRUE : FALSE;
}
template <class T, auto Fn>
BOOL UpdateUI(CCmdTarget* target, AFX_MSGCALL& call) {
  static_assert(kIs<Fn, void(CCmdUI*)>, "ON_UPDATE_COMMAND_UI handler must be void (CCmdUI*)");
  (static_cast<T*>(target)->*Fn)(static_cast<CCmdUI*>(call.pExtra));
  return TRUE;
}
template <class T, auto Fn>
BOOL Message(CCmdTarget* target, AFX_MSGCALL& call) {
  static_assert(kIs<Fn, LRESULT(WPARAM, LPARAM)>, "ON_MESSAGE handler must be LRESULT (WPARAM, LPARAM)");
  call.lResult = (static_cast<T*>(target)->*Fn)(call.wParam, call.lParam);
  return TRUE;
}
// WM_NOTIFY: call.pExtra is the NMHDR, the handler writes the result.
template <class T, auto Fn>
BOOL Notify(CCmdTarget* target, AFX_MSGCALL& call) {
  static_assert(kIs<Fn, void(NMHDR*, LRESULT*)>, "ON_NOTIFY handler must be void (NMHDR*, LRESULT*)");
  (static_cast<T*>(target)->*Fn)(static_cast<NMHDR*>(call.pExtra), &call.lResult);
  return TRUE;
}
template <class T, auto Fn>
BOOL NotifyEx(CCmdTarget* target, AFX_MSGCALL& call) {
  static_assert(kIs<Fn, BOOL(NMHDR*, LRESULT*)>, "ON_NOTIFY_REFLECT_EX handler must be BOOL (NMHDR*, LRESULT*)");
  return (static_cast<T*>(target)->*Fn)(static_cast<NMHDR*>(call.pExtra), &call.lResult) ? TRUE : FALSE;
}
}  // namespace afx_thunk

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;
  int nCode;
  UINT nID;
  UINT nLastID;
  int nSig;
  AFX_THUNK pfn;
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  // Routes one command (nCode CN_COMMAND, pExtra unused) or one update
  // (CN_UPDATE_COMMAND_UI, pExtra the CCmdUI*). With info set, only answers
  // whether a handler exists. Overrides add the targets after this one.
  virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* info);

  // The first ON_MESSAGE handler of this object's maps, if any.
  bool FindMessageHandler(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

  virtual const AFX_MSGMAP* GetMessageMap() const { return GetThisMessageMap(); }

  // This object's own maps only, no routing.
  BOOL DispatchOwnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* info);

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
};

#define DECLARE_MESSAGE_MAP()                      \
 protected:                                        \
  static const AFX_MSGMAP* GetThisMessageMap();    \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                      \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
    using ThisClass = theClass;                                                     \
    using TheBaseClass = baseClass;                                                 \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                        \
  {0, 0, 0, 0, AfxSig_end, nullptr}                                              \
  }                                                                              \
  ;                                                                              \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, _messageEntries}; \
  return &messageMap;                                                            \
  }

#define AFX_THUNK_FOR(kind, fn) &afx_thunk::kind<ThisClass, &ThisClass::fn>

#define ON_COMMAND(id, fn) \
  {WM_COMMAND, CN_COMMAND, UINT(id), UINT(id), AfxSig_vv, AFX_THUNK_FOR(Command, fn)},
#define ON_COMMAND_EX(id, fn) \
  {WM_COMMAND, CN_COMMAND, UINT(id), UINT(id), AfxSig_bw, AFX_THUNK_FOR(CommandEx, fn)},
#define ON_COMMAND_RANGE(first, last, fn) \
  {WM_COMMAND, CN_COMMAND, UINT(first), UINT(last), AfxSig_vw, AFX_THUNK_FOR(CommandRange, fn)},
#define ON_UPDATE_COMMAND_UI(id, fn) \
  {WM_COMMAND, CN_UPDATE_COMMAND_UI, UINT(id), UINT(id), AfxSig_cmdui, AFX_THUNK_FOR(UpdateUI, fn)},
#define ON_UPDATE_COMMAND_UI_RANGE(first, last, fn) \
  {WM_COMMAND, CN_UPDATE_COMMAND_UI, UINT(first), UINT(last), AfxSig_cmdui, AFX_THUNK_FOR(UpdateUI, fn)},
#define ON_MESSAGE(msg, fn) {UINT(msg), 0, 0, 0, AfxSig_lwl, AFX_THUNK_FOR(Message, fn)},

// Control notifications in WM_COMMAND: the control's id with its code
// (BN_, EN_, CBN_, LBN_ codes, platform/Controls.h).
#define ON_CONTROL(code, id, fn) {WM_COMMAND, int(code), UINT(id), UINT(id), AfxSig_vv, AFX_THUNK_FOR(Command, fn)},
#define ON_CONTROL_RANGE(code, first, last, fn) \
  {WM_COMMAND, int(code), UINT(first), UINT(last), AfxSig_vw, AFX_THUNK_FOR(CommandRange, fn)},
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_BN_DOUBLECLICKED(id, fn) ON_CONTROL(BN_DOUBLECLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_UPDATE(id, fn) ON_CONTROL(EN_UPDATE, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(EN_SETFOCUS, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_CBN_SELENDOK(id, fn) ON_CONTROL(CBN_SELENDOK, id, fn)
#define ON_CBN_EDITCHANGE(id, fn) ON_CONTROL(CBN_EDITCHANGE, id, fn)
#define ON_CBN_DROPDOWN(id, fn) ON_CONTROL(CBN_DROPDOWN, id, fn)
#define ON_CBN_CLOSEUP(id, fn) ON_CONTROL(CBN_CLOSEUP, id, fn)
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)

// WM_NOTIFY from control id (NM_, LVN_ codes, platform/ListCtrl.h), and the
// control's own reflected entries, which run before its parent's.
#define ON_NOTIFY(code, id, fn) {WM_NOTIFY, int(code), UINT(id), UINT(id), AfxSig_notify, AFX_THUNK_FOR(Notify, fn)},
#define ON_NOTIFY_RANGE(code, first, last, fn) \
  {WM_NOTIFY, int(code), UINT(first), UINT(last), AfxSig_notify, AFX_THUNK_FOR(Notify, fn)},
#define ON_NOTIFY_REFLECT(code, fn) \
  {WM_REFLECT_BASE + WM_NOTIFY, int(code), 0, 0, AfxSig_notify, AFX_THUNK_FOR(Notify, fn)},
#define ON_NOTIFY_REFLECT_EX(code, fn) \
  {WM_REFLECT_BASE + WM_NOTIFY, int(code), 0, 0, AfxSig_notifyEx, AFX_THUNK_FOR(NotifyEx, fn)},
