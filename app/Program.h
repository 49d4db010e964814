// The program put together: the window kinds above the shell, wired to it.
#pragma once

// Installs every window kind and the commands that reach across them, as the
// program runs them; before CWinApp::Run.
void InstallWindowKinds();
