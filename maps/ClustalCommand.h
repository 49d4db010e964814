// The ClustalW command of the sequence windows: the open documents of the
// window's kind become the dialog's candidates.
#pragma once

// What g_pfnClustalCommand (seqwin/SeqDoc.h) runs.
void RunClustalForOpenDocs(bool nucleotide);
