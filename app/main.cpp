// Tessarin: the program's entry point.
#include "app/Program.h"
#include "platform/App.h"
#include "platform/Thread.h"
#include "shell/DalvicApp.h"

CDalvicApp theApp;

int main(int argc, char** argv) {
  AfxInitThreads();
  AfxInitApplication(argc, argv);
  // Threads and the application are set up first, then the window kinds are wired in; Run's result
  // becomes the exit status.
  InstallWindowKinds();
  return theApp.Run();
}
