/*
 * Looks up handlers in the static message maps. Each search walks an object's own map and then its
 * base maps through pfnGetBaseMap until the root map's null link. Commands and updates are
 * dispatched by id range and code, ON_MESSAGE entries by message, and CCmdUI::DoUpdate works out a
 * command's enabled state from either search. An optional global probe is told of each command
 * before its handler runs.
 */
#include "platform/CmdTarget.h"

#include "platform/CommandProbe.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // Root of every chain: no entries and a null base link.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr}};
  static const AFX_MSGMAP map = {nullptr, entries};
  return &map;
}

namespace {
// Null until AfxSetCommandProbe sets it; passing null turns it off again.
CommandProbe s_commandProbe = nullptr;
}

void AfxSetCommandProbe(CommandProbe probe) { s_commandProbe = probe; }

BOOL CCmdTarget::DispatchOwnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* info) {
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != AfxSig_end; ++e) {
      // Inclusive range; single-id entries have nID equal to nLastID.
      if (e->nMessage != WM_COMMAND || e->nCode != nCode || nID < e->nID || nID > e->nLastID) continue;
      if (info) {
        info->pTarget = this;
        return TRUE;
      }
      AFX_MSGCALL call;
      call.nID = nID;
      call.pExtra = pExtra;
      // Lets a range update handler know which id it is updating.
      if (nCode == CN_UPDATE_COMMAND_UI) static_cast<CCmdUI*>(pExtra)->m_nID = nID;
      // The probe runs before the handler, even when an ON_COMMAND_EX handler then returns FALSE.
      if (nCode == CN_COMMAND && s_commandProbe) s_commandProbe(nID, this);
      // FALSE goes on to later entries and to the base maps.
      if (e->pfn(this, call)) return TRUE;
    }
  }
  return FALSE;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* info) {
  return DispatchOwnCmdMsg(nID, nCode, pExtra, info);
}

bool CCmdTarget::FindMessageHandler(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != AfxSig_end; ++e) {
      // Only ON_MESSAGE entries match, on message alone; the first one found gives the result.
      if (e->nSig == AfxSig_lwl && e->nMessage == message) {
        AFX_MSGCALL call;
        call.wParam = wParam;
        call.lParam = lParam;
        e->pfn(this, call);
        *result = call.lResult;
        return true;
      }
    }
  }
  return false;
}

bool CCmdUI::DoUpdate(CCmdTarget* target) {
  m_bEnabled = true;
  m_bEnableChanged = false;
  // An update handler that never calls Enable leaves the command enabled.
  if (target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr)) return m_bEnabled;
  AFX_CMDHANDLERINFO info;
  // With no update handler, the route is asked only whether any command handler exists.
  m_bEnabled = target->OnCmdMsg(m_nID, CN_COMMAND, nullptr, &info) != FALSE;
  return m_bEnabled;
}
