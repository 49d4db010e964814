// Tessarin: the program's entry point.
#include "platform/App.h"
#include "seqwin/SeqWindows.h"
#include "shell/DalvicApp.h"

CDalvicApp theApp;

int main(int argc, char** argv) {
  AfxInitApplication(argc, argv);
  InstallSequenceWindows();
  return theApp.Run();
}
