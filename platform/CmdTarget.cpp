#include "platform/CmdTarget.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr}};
  static const AFX_MSGMAP map = {nullptr, entries};
  return &map;
}

BOOL CCmdTarget::DispatchOwnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* info) {
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != AfxSig_end; ++e) {
      if (e->nMessage != WM_COMMAND || e->nCode != nCode || nID < e->nID || nID > e->nLastID) continue;
      if (info) {
        info->pTarget = this;
        return TRUE;
      }
      switch (e->nSig) {
        case AfxSig_vv:
          (this->*reinterpret_cast<void (CCmdTarget::*)()>(e->pfn))();
          return TRUE;
        case AfxSig_vw:
          (this->*reinterpret_cast<void (CCmdTarget::*)(UINT)>(e->pfn))(nID);
          return TRUE;
        case AfxSig_bw:
          if ((this->*reinterpret_cast<BOOL (CCmdTarget::*)(UINT)>(e->pfn))(nID)) return TRUE;
          continue;
        case AfxSig_cmdui: {
          auto* ui = static_cast<CCmdUI*>(pExtra);
          ui->m_nID = nID;
          (this->*reinterpret_cast<void (CCmdTarget::*)(CCmdUI*)>(e->pfn))(ui);
          return TRUE;
        }
        default:
          break;
      }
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
      if (e->nSig == AfxSig_lwl && e->nMessage == message) {
        *result = (this->*reinterpret_cast<LRESULT (CCmdTarget::*)(WPARAM, LPARAM)>(e->pfn))(wParam, lParam);
        return true;
      }
    }
  }
  return false;
}

bool CCmdUI::DoUpdate(CCmdTarget* target) {
  m_bEnabled = true;
  m_bEnableChanged = false;
  if (target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr)) return m_bEnabled;
  AFX_CMDHANDLERINFO info;
  m_bEnabled = target->OnCmdMsg(m_nID, CN_COMMAND, nullptr, &info) != FALSE;
  return m_bEnabled;
}
