// Reads imported from FASTQ and FASTA files hold no peak array (they have no
// trace) and no quality array where the file gives none, and the project
// file does not tell: it is byte for byte the file of the same reads with
// every array held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembly/model/ProjectModel.h"
#include "platform/core/File.h"
#include "seqdata/InputFile.h"
#include "support/SequenceProbe.h"
#include "support/TestData.h"

namespace {

std::vector<uint8_t> SavedBytes(CSeqProjectCore& project) {
  ScratchFile f(std::string(), "saved.gpj");
  {
    CFile out(f.Path(), CFile::modeCreate | CFile::modeWrite);
    project.WriteProject(out);
  }
  return ReadAllBytes(f.Path());
}

}  // namespace

TEST(ProjectImport, ReadsWithoutTracesHoldNoPeaksAndSaveAsWithThem) {
  for (const char* name : {"fastq/example.fastq", "fastq/tricky.fastq", "fastq/longreads_original_sanger.fastq",
                           "fastq/wrapping_original_sanger.fastq", "fasta/f002", "fasta/dups.fasta"}) {
    SCOPED_TRACE(name);
    CSeqProjectCore project;
    CInputFile in;
    in.OpenAndDetectType(TestDataPath(name));
    project.LoadFromInputFile(in);
    ASSERT_GT(project.m_nReadCount, 1);
    const bool fasta = in.m_nFileType != kFileFastq;
    const std::vector<uint8_t> lazy = SavedBytes(project);
    for (CContigMember* m = project.m_pFirstMember; m; m = m->m_pNextInProject) {
      for (CTraceSequence* part : {&m->m_read, &m->m_leftClip, &m->m_rightClip}) {
        EXPECT_FALSE(SequenceStorageProbe::StoresPeaks(*part));
        if (fasta) {
          EXPECT_FALSE(SequenceStorageProbe::StoresQualities(*part));
        }
        part->GetPeakBuffer();
        SequenceStorageProbe::StoreZeroQualities(*part);
      }
    }
    EXPECT_EQ(SavedBytes(project), lazy);
    // Loaded back, the reads again hold nothing they do not need.
    ScratchFile saved(lazy, "back.gpj");
    CSeqProjectCore back;
    CInputFile file;
    file.OpenAndDetectType(saved.Path());
    back.LoadFromInputFile(file);
    ASSERT_EQ(back.m_nReadCount, project.m_nReadCount);
    for (const CContigMember* m = back.m_pFirstMember; m; m = m->m_pNextInProject)
      EXPECT_FALSE(SequenceStorageProbe::StoresPeaks(m->m_read));
  }
}
