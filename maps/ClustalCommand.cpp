/*
 * Collects each open sequence document of the requested kind as a candidate (its title, name and
 * residues) and passes them to the ClustalW command.
 */
#include "maps/ClustalCommand.h"

#include "maps/ClustalDlg.h"
#include "seqwin/SeqDoc.h"

void RunClustalForOpenDocs(bool nucleotide) {
  std::vector<ClustalCandidate> candidates;
  for (CSeqDoc* doc : ListOpenSeqDocs(nucleotide))
    candidates.push_back({doc->GetTitle(), doc->m_Info.m_strName, &doc->GetSequence()});
  RunClustalCommand(nucleotide, std::move(candidates));
}
