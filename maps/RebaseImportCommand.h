// The handler of Options/Import New Restriction Database... (32772).
#pragma once

// Asks for a REBASE file and imports it into the enzyme database; a file
// without enzymes leaves the database as it was and says so in a message box.
void ImportRebaseFile();
// Puts ImportRebaseFile on the application's command; call before the
// application starts.
void InstallRebaseImport();
