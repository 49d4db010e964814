// Tessarin: the program's entry point.
#include "assembly/ProjectView.h"
#include "maps/RebaseImportCommand.h"
#include "maps/GraphicsView.h"
#include "platform/App.h"
#include "maps/AlignEditDoc.h"
#include "maps/ClustalCommand.h"
#include "maps/OrfMap.h"
#include "seqwin/SeqDoc.h"
#include "seqwin/SeqWindows.h"
#include "shell/DalvicApp.h"
#include "shell/OpenPath.h"

CDalvicApp theApp;

int main(int argc, char** argv) {
  AfxInitApplication(argc, argv);
  g_pfnRegisterAlignTemplates = &RegisterAlignTemplates;
  InstallSequenceWindows();
  InstallProjectWindows();
  g_pfnClustalCommand = &RunClustalForOpenDocs;
  InstallRebaseImport();
  InstallGraphicsWindows();
  g_pfnShowOrfMap = &ShowOrfMap;
  return theApp.Run();
}
