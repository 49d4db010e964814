// seqdump: opens each file named on the command line with the program's own
// readers and prints what was read, one "key<TAB>value" line each, so that
// scripts and tests can compare the program's reading with other readers.
// kUsage below, which --help prints, describes the lines and the exit status.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <new>
#include <string>

#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "seqdata/GeneticCode.h"
#include "seqdata/Sequence.h"
#include "tools/Dump.h"

int g_nDumpOrfMinLength = -1;

namespace {

constexpr const char kUsage[] =
    "Usage: seqdump [--type=N] [--orfs=N] [--sites] FILE...\n"
    "       seqdump --help (or -h)\n"
    "\n"
    "Opens each FILE with Tessarin's own readers and prints what was read, one\n"
    "\"key<TAB>value\" line each:\n"
    "\n"
    "  file       the path\n"
    "  length     bytes\n"
    "  type       the FileType code (--type=N skips recognition and uses N)\n"
    "  offsets    where each record starts, for files of records or entries\n"
    "  per sequence: record, residues, qualities (only for a sequence that has\n"
    "             them), peaks, trims\n"
    "  per trace channel: channel\n"
    "  orf        with --orfs=N, after each nucleotide record: one line per ORF of\n"
    "             at least N bases as the ORF map finds them (whole sequence, both\n"
    "             strands, standard code): strand (+ or -), TAB, first and last\n"
    "             base, 1-based and inclusive (the reverse strand's first base is\n"
    "             the higher one)\n"
    "  sites      with --sites: per enzyme of the shipped database that cuts a\n"
    "             nucleotide record, its name and top-strand cuts\n"
    "  error      the message when a reader refused the file or reading it failed\n"
    "             otherwise (memory ran out)\n"
    "\n"
    "Exit status 0 when every file was read; 1 when any file was refused or is\n"
    "of no type the program recognises (type 0, said on standard error).\n";

std::map<FileType, DumpFunction>& Dumpers() {
  static std::map<FileType, DumpFunction> dumpers;
  return dumpers;
}

DetectFunction& Detector() {
  static DetectFunction detect = nullptr;
  return detect;
}

// The text of the exception being handled that is not a CException.
std::string CurrentExceptionText() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "Out of memory.";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "An unknown error occurred.";
  }
}

bool DumpFile(const std::string& path, bool forceType, FileType forced) {
  DumpWriter out;
  out.Line("file", path);
  try {
    CInputFile file(path);
    file.TakeLength();
    out.Line("length", std::to_string(file.m_nLength));
    if (forceType)
      file.m_nFileType = forced;
    else if (Detector())
      file.m_nFileType = Detector()(file);
    out.Line("type", std::to_string(file.m_nFileType));
    if (file.m_nFileType == kFileUnknownBinary) {
      // Nothing was read: a script must not take the file for one that was.
      std::fflush(stdout);
      std::fprintf(stderr, "seqdump: %s: not a file type the program recognises; nothing read\n", path.c_str());
      return false;
    }
    auto it = Dumpers().find(file.m_nFileType);
    if (it != Dumpers().end()) it->second(file, out);
    return true;
  } catch (const CException& e) {
    std::string text = Utf16ToUtf8(e.GetErrorText());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    out.Line("error", text);
    return false;
  } catch (...) {
    // Whatever else went wrong (memory ran out, a thread could not start)
    // is this file's error too, never an abort.
    out.Line("error", CurrentExceptionText());
    return false;
  }
}

}  // namespace

DumperRegistration::DumperRegistration(std::initializer_list<FileType> types, DumpFunction dump) {
  for (FileType t : types) Dumpers()[t] = dump;
}

DetectorRegistration::DetectorRegistration(DetectFunction detect) { Detector() = detect; }

void DumpWriter::Line(std::string_view key, std::string_view value) {
  std::fwrite(key.data(), 1, key.size(), stdout);
  std::fputc('\t', stdout);
  std::fwrite(value.data(), 1, value.size(), stdout);
  std::fputc('\n', stdout);
}

char DumpWriter::s_piece[8192];

void DumpWriter::Flush(const char* text, size_t n) { std::fwrite(text, 1, n, stdout); }

void DumpWriter::Record(int64_t index, std::u16string_view name) {
  Line("record", std::to_string(index) + "\t" + Utf16ToUtf8(name));
}

void DumpWriter::Residues(std::string_view residues) { Line("residues", residues); }

void DumpWriter::Qualities(const std::vector<uint8_t>* qualities) {
  if (qualities) Numbers("qualities", qualities);
}

void DumpWriter::Qualities(const CNucSequenceBase* seq) {
  if (!seq || !seq->HasQuality()) return;
  const std::vector<uint8_t> qualities = seq->GetQualities();
  Numbers("qualities", &qualities);
}

void DumpWriter::Trims(int64_t left, int64_t right) { Line("trims", std::to_string(left) + " " + std::to_string(right)); }

int main(int argc, char** argv) try {
  // A trace's lines run to hundreds of kilobytes: written in large blocks,
  // not a system call every few kilobytes.
  static char outputBuffer[1 << 16];
  std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      std::fflush(stdout);
      return 0;
    }
  }
  bool ok = true, forceType = false;
  FileType forced = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--type=", 0) == 0) {
      forceType = true;
      forced = static_cast<FileType>(std::strtol(arg.c_str() + 7, nullptr, 10));
      continue;
    }
    if (arg.rfind("--orfs=", 0) == 0) {
      g_nDumpOrfMinLength = std::max(0, static_cast<int>(std::strtol(arg.c_str() + 7, nullptr, 10)));
      LoadGeneticCodes();
      continue;
    }
    if (arg == "--sites") {
      g_bDumpSites = true;
      continue;
    }
    ok = DumpFile(arg, forceType, forced) && ok;
  }
  std::fflush(stdout);
  return ok ? 0 : 1;
} catch (...) {
  DumpWriter().Line("error", CurrentExceptionText());
  std::fflush(stdout);
  return 1;
}
