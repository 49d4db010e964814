// Compiled on its own by the test run, once per HANDLER_CASE: case 0 holds
// handlers of the right types and must compile; every other case names one
// handler of the wrong type and must be refused by the compiler.
#include "platform/CmdTarget.h"

class CBase : public CCmdTarget {
 protected:
  void OnInherited() {}
};

class CTarget : public CBase {
 public:
  void OnCommand() {}
  void OnRange(UINT) {}
  BOOL OnCommandEx(UINT) { return TRUE; }
  void OnUpdate(CCmdUI*) {}
  LRESULT OnMessage(WPARAM, LPARAM) { return 0; }
  int OnReturnsInt() { return 0; }
  void OnTakesInt(int) {}
  void OnNotify(NMHDR*, LRESULT*) {}
  BOOL OnNotifyEx(NMHDR*, LRESULT*) { return FALSE; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTarget, CBase)
#if HANDLER_CASE == 0
  ON_COMMAND(1, OnCommand)
  ON_COMMAND(2, OnInherited)
  ON_COMMAND_RANGE(3, 4, OnRange)
  ON_COMMAND_EX(5, OnCommandEx)
  ON_UPDATE_COMMAND_UI(1, OnUpdate)
  ON_UPDATE_COMMAND_UI_RANGE(3, 4, OnUpdate)
  ON_MESSAGE(WM_APP, OnMessage)
  ON_CONTROL(0x300, 7, OnCommand)
  ON_CONTROL_RANGE(0, 8, 9, OnRange)
  ON_NOTIFY(1, 2, OnNotify)
  ON_NOTIFY_RANGE(1, 3, 4, OnNotify)
  ON_NOTIFY_REFLECT(1, OnNotify)
  ON_NOTIFY_REFLECT_EX(2, OnNotifyEx)
#elif HANDLER_CASE == 1
  ON_COMMAND(1, OnRange)
#elif HANDLER_CASE == 2
  ON_COMMAND(1, OnReturnsInt)
#elif HANDLER_CASE == 3
  ON_COMMAND_RANGE(3, 4, OnTakesInt)
#elif HANDLER_CASE == 4
  ON_COMMAND_EX(5, OnRange)
#elif HANDLER_CASE == 5
  ON_UPDATE_COMMAND_UI(1, OnCommand)
#elif HANDLER_CASE == 6
  ON_MESSAGE(WM_APP, OnCommand)
#elif HANDLER_CASE == 7
  ON_NOTIFY(1, 2, OnCommand)
#elif HANDLER_CASE == 8
  ON_NOTIFY_REFLECT_EX(1, OnNotify)
#elif HANDLER_CASE == 9
  ON_CONTROL(0x300, 7, OnRange)
#elif HANDLER_CASE == 10
  ON_CONTROL_RANGE(0, 8, 9, OnCommand)
#endif
END_MESSAGE_MAP()
