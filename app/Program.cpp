/*
 * Wires every window kind and each cross-window command into the shell. Some kinds install
 * themselves through their own Install functions; others are reached through hook pointers that
 * this function points at their entry points.
 */
#include "app/Program.h"

#include "assembly/ContigMenu.h"
#include "assembly/ProjectView.h"
#include "maps/AlignEditDoc.h"
#include "maps/ClustalCommand.h"
#include "maps/ContigMap.h"
#include "maps/EnzymeDialogs.h"
#include "maps/GraphicsView.h"
#include "maps/OrfMap.h"
#include "maps/RebaseImportCommand.h"
#include "maps/RestrictionMapCommand.h"
#include "seqwin/SeqDoc.h"
#include "seqwin/SeqWindows.h"
#include "shell/OpenPath.h"

void InstallWindowKinds() {
  g_pfnRegisterAlignTemplates = &RegisterAlignTemplates;
  InstallSequenceWindows();
  InstallProjectWindows();
  g_pfnClustalCommand = &RunClustalForOpenDocs;
  InstallRebaseImport();
  InstallEnzymeDialogs();
  InstallGraphicsWindows();
  InstallRestrictionMapCommand();
  // The contig-map hook also receives a project, which this adapter ignores; for a null contig it
  // does nothing.
  g_pfnShowContigMap = [](CSeqProject*, CContig* contig) {
    if (contig) ShowContigMap(*contig);
  };
  g_pfnShowOrfMap = &ShowOrfMap;
}
