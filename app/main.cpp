// Tessarin: the program's entry point.
#include "app/Program.h"
#include "platform/App.h"
#include "shell/DalvicApp.h"

CDalvicApp theApp;

int main(int argc, char** argv) {
  AfxInitApplication(argc, argv);
  InstallWindowKinds();
  return theApp.Run();
}
