// Options/Import New Restriction Database...: a REBASE file chosen by the
// user refreshes the enzyme database.
#include "appcore/ActivityMask.h"
#include "maps/RebaseImportCommand.h"
#include "seqdata/REDatabase.h"
#include "platform/App.h"
#include "shell/AppCommands.h"
#include "shell/CommonDialogs.h"

void ImportRebaseFile() {
  CActivityScope activity(ActivityBitMask(kActFileDialog));
  COpenFileDialog dlg(u"txt", {{u"Text files", u"*.txt"}, {u"All files", u"*.*"}});
  if (dlg.DoModal() != IDOK) return;
  if (!g_pREDatabase) g_pREDatabase = new CREDatabase;
  // Read failures propagate: the command dispatch shows their text.
  if (g_pREDatabase->ImportRebase(dlg.GetPathName()) == 0)
    AfxMessageBox(RebaseNoEnzymesMessage(), MB_OK | MB_ICONEXCLAMATION);
}

void InstallRebaseImport() { g_pfnImportRebaseFile = ImportRebaseFile; }
