// Commands and messages: static per-class tables (message maps) from command
// ids and private message ids to handler members, the command-state object
// that update handlers fill in, and the routing hook every target overrides.
#pragma once

#include <string>

#include "platform/core/GdiTypes.h"
#include "platform/core/Object.h"

enum : UINT {
  WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_SIZE = 0x0005, WM_SETTEXT = 0x000C,
  WM_CLOSE = 0x0010, WM_COPYDATA = 0x004A, WM_NOTIFY = 0x004E, WM_KEYDOWN = 0x0100, WM_CHAR = 0x0102,
  WM_COMMAND = 0x0111, WM_TIMER = 0x0113, WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202,
  WM_USER = 0x0400, WM_APP = 0x8000
};

// Notification codes of WM_COMMAND routing.
enum : int { CN_COMMAND = 0, CN_UPDATE_COMMAND_UI = -1 };

inline WORD LOWORD(uintptr_t v) { return WORD(v & 0xFFFF); }
inline WORD HIWORD(uintptr_t v) { return WORD((v >> 16) & 0xFFFF); }
inline WPARAM MAKEWPARAM(WORD lo, WORD hi) { return WPARAM(lo) | (WPARAM(hi) << 16); }

class CCmdTarget;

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

using AFX_PMSG = void (CCmdTarget::*)();

enum AfxSig {
  AfxSig_end = 0,
  AfxSig_vv,     // void ()            ON_COMMAND
  AfxSig_vw,     // void (UINT)        ON_COMMAND_RANGE
  AfxSig_bw,     // BOOL (UINT)        ON_COMMAND_EX: FALSE lets routing go on
  AfxSig_cmdui,  // void (CCmdUI*)     ON_UPDATE_COMMAND_UI(_RANGE)
  AfxSig_lwl,    // LRESULT (WPARAM, LPARAM) ON_MESSAGE
};

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;
  int nCode;
  UINT nID;
  UINT nLastID;
  int nSig;
  AFX_PMSG pfn;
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

#define AFX_PMSG_CAST(type, fn) reinterpret_cast<AFX_PMSG>(static_cast<type>(&ThisClass::fn))

#define ON_COMMAND(id, fn) \
  {WM_COMMAND, CN_COMMAND, UINT(id), UINT(id), AfxSig_vv, AFX_PMSG_CAST(void (CCmdTarget::*)(), fn)},
#define ON_COMMAND_EX(id, fn) \
  {WM_COMMAND, CN_COMMAND, UINT(id), UINT(id), AfxSig_bw, AFX_PMSG_CAST(BOOL (CCmdTarget::*)(UINT), fn)},
#define ON_COMMAND_RANGE(first, last, fn) \
  {WM_COMMAND, CN_COMMAND, UINT(first), UINT(last), AfxSig_vw, AFX_PMSG_CAST(void (CCmdTarget::*)(UINT), fn)},
#define ON_UPDATE_COMMAND_UI(id, fn)                                            \
  {WM_COMMAND, CN_UPDATE_COMMAND_UI, UINT(id), UINT(id), AfxSig_cmdui,          \
   AFX_PMSG_CAST(void (CCmdTarget::*)(CCmdUI*), fn)},
#define ON_UPDATE_COMMAND_UI_RANGE(first, last, fn)                             \
  {WM_COMMAND, CN_UPDATE_COMMAND_UI, UINT(first), UINT(last), AfxSig_cmdui,     \
   AFX_PMSG_CAST(void (CCmdTarget::*)(CCmdUI*), fn)},
#define ON_MESSAGE(msg, fn) \
  {UINT(msg), 0, 0, 0, AfxSig_lwl, AFX_PMSG_CAST(LRESULT (CCmdTarget::*)(WPARAM, LPARAM), fn)},
