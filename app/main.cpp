// Tessarin: the program's entry point.
#include "platform/App.h"
#include "shell/DalvicApp.h"

CDalvicApp theApp;

int main(int argc, char** argv) {
  AfxInitApplication(argc, argv);
  return theApp.Run();
}
