// The sequence windows join the program: their templates (nucleotide and
// protein documents) enter the open path.
#pragma once

// Sets the open path's hook; call before the application starts.
void InstallSequenceWindows();
// Registers the two templates (the hook itself).
void RegisterSequenceTemplates();
