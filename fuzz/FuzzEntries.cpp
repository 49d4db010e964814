#include "fuzz/FuzzEntries.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/core/Exception.h"
#include "platform/core/SettingsStore.h"
#include "assembly/model/ProjectModel.h"
#include "seqdata/AbiFile.h"
#include "seqdata/AlignRows.h"
#include "seqdata/GeneticCode.h"
#include "seqdata/Inflate.h"
#include "seqdata/InputFile.h"
#include "seqdata/ScfFile.h"
#include "seqdata/SeqInfo.h"
#include "seqdata/Sequence.h"
#include "seqdata/Sff.h"
#include "seqdata/TextFile.h"
#include "seqdata/TraceSequence.h"
#include "seqdata/Traces.h"
#include "seqdata/VectorSeqs.h"
#include "seqdata/Ztr.h"
#include "appcore/RunDate.h"
#include "seqdata/RestrictionMap.h"

namespace {

// A private folder for this process's scratch files, removed at exit.
const std::string& ScratchFolder() {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessarin-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    static const std::string removeAtExit = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(removeAtExit, ignored);
    });
    return pattern;
  }();
  return folder;
}

std::string WriteScratch(const uint8_t* data, size_t size, const char* name) {
  return WriteFuzzScratch(data, size, name);
}

// The open path up to recognition: open, take the length, recognise.
std::unique_ptr<CInputFile> OpenAndDetect(const uint8_t* data, size_t size, const char* name = "input") {
  auto file = std::make_unique<CInputFile>(WriteScratch(data, size, name));
  file->TakeLength();
  file->m_nFileType = file->DetectFileType();
  return file;
}

// What the entry running on this thread made of its input, for the tests.
thread_local FuzzOutcome t_outcome = FuzzOutcome::kRead;

// Runs a reading path; a CException is the reader refusing the file.
template <typename F>
void Refusable(F&& read) {
  try {
    read();
  } catch (const CException&) {
    t_outcome = FuzzOutcome::kRefused;
  }
}

void FuzzDetect(const uint8_t* data, size_t size) {
  Refusable([&] { OpenAndDetect(data, size); });
}

// The field readers of the program's own binary files, driven by the file
// itself: each step reads a selector byte, then the field it names.
void FuzzFields(const uint8_t* data, size_t size) {
  Refusable([&] {
    auto file = std::make_unique<CInputFile>(WriteScratch(data, size, "fields.bin"));
    file->TakeLength();
    for (int step = 0; step < 4096; ++step) {
      uint8_t selector = 0;
      file->ReadBytes(&selector, 1);
      std::u16string text;
      switch (selector % 6) {
        case 0: file->ReadInt(); break;
        case 1: file->ReadInt64(); break;
        case 2: file->ReadBool(); break;
        case 3: file->ReadRgb(); break;
        case 4: file->ReadString(text, 355, 4); break;
        default: file->ReadString(text, 300, selector / 6 % 6); break;
      }
    }
  });
}

// The ABI chromatogram document's load, the trace information it shows, and
// the single-sequence import.
void FuzzAbif(const uint8_t* data, size_t size) {
  Refusable([&] {
    auto file = OpenAndDetect(data, size, "input.ab1");
    CAbiRead abi;
    CTraceSequence edited, unedited;
    CTraces traces;
    std::u16string name, comment, text;
    abi.ReadFile(*file, &name, &comment, &edited, &unedited, &traces);
    for (const char* tag : {"MCHN", "DySN", "PDMF", "SVER"})
      for (uint32_t number : {2u, 1u}) abi.GetString(text, abi.FindEntry(tag, number));
    for (const char* tag : {"LANE", "ASPt", "PPOS", "RevC"}) abi.GetInt(abi.FindEntry(tag, 1));
    abi.GetFloat(abi.FindEntry("SPAC", 1));
    CRunDate date;
    abi.GetRunDateTime(1, date);
    abi.GetRunDateTime(2, date);

    CAbiRead import;
    CTraceSequence seq;
    CTraces importTraces;
    import.ImportSequence(*file, &seq, &name, &importTraces);
  });
}

// The SCF chromatogram document's load.
void FuzzScf(const uint8_t* data, size_t size) {
  Refusable([&] {
    auto file = OpenAndDetect(data, size, "input.scf");
    CScfRead scf;
    scf.ReadFile(*file);
    CTraceSequence seq;
    CTraces traces;
    seq.ReadScf(scf);
    std::string comments = scf.GetComments();
    traces.ReadScfSamples(scf, comments.c_str());
  });
}

void FuzzZtr(const uint8_t* data, size_t size) {
  Refusable([&] {
    auto file = OpenAndDetect(data, size, "input.ztr");
    CZtrRead ztr;
    ztr.ReadFile(*file);
    CTraces traces;
    traces.ReadZtrSamples(ztr);
    CTraceSequence seq;
    seq.ReadZtr(ztr);
    ztr.FindText("NAME", "TRACE_NAME");
    ztr.IsReversed();
    ztr.GetClip();
  });
}

// An SFF file opened as a project: every read listed, then read one by one.
void FuzzSff(const uint8_t* data, size_t size) {
  Refusable([&] {
    auto file = OpenAndDetect(data, size, "input.sff");
    SffHeader header(*file);
    if (file->m_nFileType != kFileSff || file->m_RecordOffsets.empty()) {
      file->m_RecordOffsets.clear();
      header.ListReads(*file, file->m_RecordOffsets);
    }
    for (int64_t offset : file->m_RecordOffsets) {
      SffReadHeader read(*file, offset);
      CNucSequence seq;
      seq.ReadSffRead(*file, header, read, offset);
    }
  });
}

// Raw deflate into an output area of exactly the size the first two bytes
// ask for, so that any write past its end is caught.
void FuzzInflate(const uint8_t* data, size_t size) {
  if (size < 2) return;
  size_t outSize = size_t(data[0]) | size_t(data[1]) << 8;
  std::vector<uint8_t> input(data + 2, data + size);
  auto output = std::make_unique<uint8_t[]>(outSize ? outSize : 1);
  CInflateState state;
  state.m_pIn = input.data();
  state.m_pInEnd = input.data() + input.size();
  state.m_pOutStart = state.m_pOut = output.get();
  state.m_pOutEnd = output.get() + outSize;
  Inflate(state);
  if (state.m_pOut < state.m_pOutStart || state.m_pOut > state.m_pOutEnd || state.m_pIn < input.data() ||
      state.m_pIn > state.m_pInEnd || state.m_nBitOffset > 7)
    __builtin_trap();
}

// The trace block of a project read (project version 355 and later): the
// header fields, then the range-coded samples. A block that reads back is
// written again and must read back to the same samples.
void FuzzTraceBlock(const uint8_t* data, size_t size) {
  Refusable([&] {
    CTraces traces;
    {
      CInputFile file(WriteScratch(data, size, "block.bin"));
      file.TakeLength();
      ReadTraceBlock(traces, file, 355);
    }
    if (traces.m_nPoints == 0) return;
    std::string path = ScratchFolder() + "/rewritten.bin";
    {
      CFile out(path, CFile::modeCreate | CFile::modeWrite);
      traces.WriteCompressed(out);
    }
    CTraces again;
    CInputFile file(path);
    file.TakeLength();
    ReadTraceBlock(again, file, 355);
    if (again.m_nChannels != traces.m_nChannels || again.m_nPoints != traces.m_nPoints) __builtin_trap();
    for (int i = 0; i < traces.m_nChannels; ++i)
      if (again.m_channels[i].m_samples != traces.m_channels[i].m_samples) __builtin_trap();
  });
}

// The trace block of project files older than version 355: the same header,
// then the Huffman-coded samples.
void FuzzTraceBlockOld(const uint8_t* data, size_t size) {
  Refusable([&] {
    CTraces traces;
    CInputFile file(WriteScratch(data, size, "block-old.bin"));
    file.TakeLength();
    ReadTraceBlock(traces, file, 354);
  });
}

// Project files: the whole load, then the writer on what was loaded.
void FuzzProject(const uint8_t* data, size_t size) {
  Refusable([&] {
    CInputFile file(WriteScratch(data, size, "project.gpj"));
    file.TakeLength();
    file.m_nFileType = kFileProject;
    CSeqProjectCore project;
    // Each input starts from an empty vector list, as a fresh program does.
    g_VectorSeqs.RemoveAll();
    project.LoadFromInputFile(file);
    CFile out(WriteScratch(nullptr, 0, "project-out.gpj"), CFile::modeCreate | CFile::modeWrite);
    project.WriteProject(out);
  });
  g_VectorSeqs.RemoveAll();
}

bool IsOneOf(FileType type, std::initializer_list<FileType> types) {
  for (FileType t : types)
    if (t == type) return true;
  return false;
}

// FASTA and FASTQ files: every record as a project reads it, then the
// single-sequence import.
void ReadRecords(CInputFile& file) {
  CTextBuffer text = ReadTextFile(file);
  for (int64_t offset : file.m_RecordOffsets) {
    std::u16string name;
    if (file.m_nFileType == kFileFastaProt) {
      CProtSequence prot;
      CTextLinePtr cursor(text.Get() + offset);
      cursor.GetRecordName(name);
      cursor.NextLine();
      prot.ReadFastaBody(cursor);
    } else {
      CNucSequence nuc;
      if (!nuc.ReadTextRecord(text.Get(), offset, file.m_nFileType, &name)) file.ThrowInvalid();
    }
  }
}

// One entry of a headed or plain format, as the sequence documents read it.
void ReadEntry(CInputFile& file) {
  FileType type = file.m_nFileType;
  bool protein = (type & 0x20) != 0;
  CNucSequence nuc;
  CProtSequence prot;
  CSequence& seq = protein ? static_cast<CSequence&>(prot) : nuc;
  CSeqInfo info;
  ReadSequenceEntry(file, seq, info);
}

void ImportOne(CInputFile& file) {
  bool protein = (file.m_nFileType & 0x20) != 0;
  CNucSequence nuc;
  CProtSequence prot;
  std::u16string name;
  bool reversed = false;
  // Only single nucleotide entries import: a refusal here is no refusal of the file.
  try {
    file.ImportSequence(protein ? static_cast<CSequence&>(prot) : nuc, name, nullptr, reversed);
  } catch (const CException&) {
  }
}

// A text format's path: recognition must name one of its types, as it does
// for every file the user opens.
template <FileType... Types>
void FuzzText(const uint8_t* data, size_t size) {
  // Blocks of 1 to 64 bytes instead of 1 MiB, so that lines and records of
  // short inputs cross block ends as those of large files do.
  struct SmallBlocks {
    size_t kept = CTextBlockReader::s_nDefaultBlockSize;
    explicit SmallBlocks(size_t size) { CTextBlockReader::s_nDefaultBlockSize = size; }
    ~SmallBlocks() { CTextBlockReader::s_nDefaultBlockSize = kept; }
  } blocks(1 + size % 64);
  Refusable([&] {
    auto file = OpenAndDetect(data, size);
    FileType type = file->m_nFileType;
    if (!IsOneOf(type, {Types...})) {
      t_outcome = FuzzOutcome::kPassedOver;
      return;
    }
    if (IsOneOf(type, {kFileFastaNuc, kFileFastaProt, kFileFastq}))
      ReadRecords(*file);
    else
      ReadEntry(*file);
    ImportOne(*file);
  });
}

void FuzzGeneticCodes(const uint8_t* data, size_t size) {
  int count = LoadGeneticCodesFrom(WriteScratch(data, size, "codes.gc"));
  BuildCodonTable(count - 1);
  CNucSequence seq;
  seq.AssignResidues("ATGNNNTAGRYK", 12);
  for (int64_t pos = 0; pos < 12; pos += 3) TranslateTriple(count - 1, seq, pos);
  char out[3 * 6];
  BackTranslate(out, "MBZX*W", count - 1);
}

// The alignment file as the open path reads it: recognised by its magic,
// then read by the kind the magic names. A file that reads back is written
// and read again and must give the same rows.
void FuzzAlignmentGln(const uint8_t* data, size_t size) {
  Refusable([&] {
    auto file = OpenAndDetect(data, size, "input.gln");
    FileType type = file->m_nFileType;
    if (type != kFileNucAlignment && type != kFileProtAlignment) {
      t_outcome = FuzzOutcome::kPassedOver;
      return;
    }
    CAlignRows rows(type == kFileProtAlignment);
    rows.Read(*file);
    std::string path = ScratchFolder() + "/rewritten.gln";
    {
      CFile out(path, CFile::modeCreate | CFile::modeWrite);
      rows.Write(out);
    }
    CAlignRows again(rows.IsProtein());
    CInputFile in(path);
    in.TakeLength();
    again.Read(in);
    if (again.GetRowCount() != rows.GetRowCount()) __builtin_trap();
    for (int r = 0; r < rows.GetRowCount(); ++r)
      if (again.GetRowSequence(r).GetResidueView() != rows.GetRowSequence(r).GetResidueView() ||
          again.GetRowRecord(r).m_name != rows.GetRowRecord(r).m_name)
        __builtin_trap();
  });
}

// ClustalW's ".aln" text, imported from its first byte whatever it holds;
// an imported alignment has rows of one length with a shade per column.
void FuzzAlignmentAln(const uint8_t* data, size_t size) {
  Refusable([&] {
    for (bool protein : {false, true}) {
      CAlignRows rows(protein);
      if (!rows.ImportClustalAln(WriteScratch(data, size, "input.aln"))) {
        t_outcome = FuzzOutcome::kPassedOver;
        return;
      }
      for (int r = 0; r < rows.GetRowCount(); ++r)
        if (rows.GetRowSequence(r).GetLength() != rows.GetLength() ||
            int64_t(rows.GetRowRecord(r).m_shading.size()) != rows.GetLength())
          __builtin_trap();
      rows.GetIdentity();
      rows.GetSimilarity();
    }
  });
}

// The enzyme database file, then a search and the site texts with what it held.
void FuzzEnzymeDatabase(const uint8_t* data, size_t size) {
  CREDatabase db;
  if (!db.Load(WriteScratch(data, size, "Tessarin2.reb"), false)) {
    t_outcome = FuzzOutcome::kRefused;
    return;
  }
  for (const CREnzyme& e : db.m_Enzymes) e.FormatSite();
  for (bool circular : {false, true}) {
    CNucSequence seq("GAATTCNNGGATCCAGCTGCAGTTTAAACCCGGGATATCGCGCAAGCTTGAGCTCGGTACCGTCGAC");
    seq.m_bCircular = circular;
    CRestrictionMap map;
    map.Search(db, seq, u"fuzz", 0, seq.GetLength(), u"", 0);
    std::vector<CREFragment> fragments;
    map.BuildFragments(fragments);
    map.FragmentList(u"fuzz");
  }
}

// A REBASE file as Options/Import New Restriction Database reads it.
void FuzzRebase(const uint8_t* data, size_t size) {
  Refusable([&] {
    CREDatabase db;
    if (db.ImportRebase(WriteScratch(data, size, "bairoch.txt")) == 0) t_outcome = FuzzOutcome::kPassedOver;
  });
}

// The vector list as the start-up reads it; what reads is formatted, read
// again and must give the same entries.
void FuzzVectorList(const uint8_t* data, size_t size) {
  CVectorSeqs list;
  list.ParseText(std::string_view(reinterpret_cast<const char*>(data), size));
  if (list.IsEmpty()) t_outcome = FuzzOutcome::kPassedOver;
  std::string text = list.FormatText();
  CVectorSeqs again;
  again.ParseText(text);
  if (again.GetCount() != list.GetCount() || again.FormatText() != text) std::abort();
}

// The settings file as the start-up reads it, written back as the exit does.
void FuzzSettings(const uint8_t* data, size_t size) {
  CSettingsStore store;
  store.LoadFromText(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const std::u16string& section : store.GetSectionNames())
    for (const std::u16string& value : store.GetValueNames(section)) store.GetProfileString(section, value, u"");
  CSettingsStore again;
  again.LoadFromText(store.SaveToText());
}

struct NamedEntry {
  const char* name;
  FuzzEntry entry;
};

const NamedEntry kEntries[] = {
    {"detect", FuzzDetect},
    {"fields", FuzzFields},
    {"abif", FuzzAbif},
    {"scf", FuzzScf},
    {"ztr", FuzzZtr},
    {"sff", FuzzSff},
    {"inflate", FuzzInflate},
    {"trace_block", FuzzTraceBlock},
    {"trace_block_old", FuzzTraceBlockOld},
    {"project", FuzzProject},
    {"text_fasta", FuzzText<kFileFastaNuc, kFileFastaProt>},
    {"text_fastq", FuzzText<kFileFastq>},
    {"text_genbank", FuzzText<kFileGenBank, kFileGenPept>},
    {"text_embl", FuzzText<kFileEmbl>},
    {"text_swissprot", FuzzText<kFileSwissProt>},
    {"text_gcg", FuzzText<kFileGcgNuc, kFileGcgProt>},
    {"text_plain", FuzzText<kFileLineNuc, kFileLineProt, kFileTitledText>},
    {"genetic_codes", FuzzGeneticCodes},
    {"alignment_gln", FuzzAlignmentGln},
    {"alignment_aln", FuzzAlignmentAln},
    {"enzyme_database", FuzzEnzymeDatabase},
    {"rebase", FuzzRebase},
    {"vector_list", FuzzVectorList},
    {"settings", FuzzSettings},
};

}  // namespace

std::string WriteFuzzScratch(const void* data, size_t size, const char* name) {
  std::string path = ScratchFolder() + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
  return path;
}

FuzzEntry FindFuzzEntry(std::string_view name) {
  for (const NamedEntry& e : kEntries)
    if (name == e.name) return e.entry;
  return nullptr;
}

std::vector<std::string> FuzzEntryNames() {
  std::vector<std::string> names;
  for (const NamedEntry& e : kEntries) names.emplace_back(e.name);
  return names;
}

FuzzOutcome RunFuzzEntry(FuzzEntry entry, const uint8_t* data, size_t size) {
  t_outcome = FuzzOutcome::kRead;
  entry(data, size);
  return t_outcome;
}
