// Tessarin: the program's entry point.
#include "assembly/ContigMenu.h"
#include "assembly/ProjectView.h"
#include "maps/ContigMap.h"
#include "maps/RebaseImportCommand.h"
#include "maps/GraphicsView.h"
#include "maps/RestrictionMapCommand.h"
#include "platform/App.h"
#include "platform/Thread.h"
#include "maps/AlignEditDoc.h"
#include "maps/ClustalCommand.h"
#include "maps/OrfMap.h"
#include "maps/EnzymeDialogs.h"
#include "seqwin/SeqDoc.h"
#include "seqwin/SeqWindows.h"
#include "shell/DalvicApp.h"
#include "shell/OpenPath.h"

CDalvicApp theApp;

int main(int argc, char** argv) {
  AfxInitThreads();
  AfxInitApplication(argc, argv);
  g_pfnRegisterAlignTemplates = &RegisterAlignTemplates;
  InstallSequenceWindows();
  InstallProjectWindows();
  g_pfnClustalCommand = &RunClustalForOpenDocs;
  InstallRebaseImport();
  InstallEnzymeDialogs();
  InstallGraphicsWindows();
  InstallRestrictionMapCommand();
  g_pfnShowContigMap = [](CSeqProject*, CContig* contig) {
    if (contig) ShowContigMap(*contig);
  };
  g_pfnShowOrfMap = &ShowOrfMap;
  return theApp.Run();
}
