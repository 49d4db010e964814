// Tessarin: the program's entry point.
#include "maps/GraphicsView.h"
#include "platform/App.h"
#include "seqwin/SeqWindows.h"
#include "shell/DalvicApp.h"

CDalvicApp theApp;

int main(int argc, char** argv) {
  AfxInitApplication(argc, argv);
  InstallSequenceWindows();
  InstallGraphicsWindows();
  return theApp.Run();
}
