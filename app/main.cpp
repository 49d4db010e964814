// Tessarin: the program's entry point.
#include "maps/GraphicsView.h"
#include "platform/App.h"
#include "shell/DalvicApp.h"

CDalvicApp theApp;

int main(int argc, char** argv) {
  AfxInitApplication(argc, argv);
  InstallGraphicsWindows();
  return theApp.Run();
}
