// The peer of seqdump in the whole-process trace bench: a small program on
// io_lib that reads each trace file named on its command line with
// read_reading, prints what it read and frees it, as seqdump does with the
// program's readers. Its lines have seqdump's form for the fields both print:
//
//   file       the path as given
//   residues   the called bases
//   qualities  the called base's confidence per base, only when one is above 0
//   peaks      the sample position of each base
//   channel    letter, then its samples less io_lib's baseline (A, C, G, T)
//   error      when io_lib refuses the file
//
// Exit status 1 when any file was refused, 0 otherwise.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

extern "C" {
#include <io_lib/Read.h>
}

namespace {

// One output line at a time, numbers formatted without printf's overhead so
// that the peer spends its time reading, as seqdump should.
class Line {
 public:
  explicit Line(const char* key) { m_text = key; m_text += '\t'; m_first = true; }
  void Number(long value) {
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    if (!m_first) m_text += ' ';
    m_first = false;
    m_text.append(digits, end);
  }
  // Text stands as it is, even when empty (no "-").
  void Text(const char* text, size_t n) {
    m_text.append(text, n);
    m_first = false;
  }
  void Print() {
    if (m_first) m_text += '-';
    m_text += '\n';
    std::fwrite(m_text.data(), 1, m_text.size(), stdout);
  }

 private:
  std::string m_text;
  bool m_first = true;
};

// The called base's confidence, as the program keeps it (negative: none).
int Confidence(const Read& r, int i) {
  const char* prob = nullptr;
  switch (r.base[i]) {
    case 'A': case 'a': prob = r.prob_A; break;
    case 'C': case 'c': prob = r.prob_C; break;
    case 'G': case 'g': prob = r.prob_G; break;
    case 'T': case 't': prob = r.prob_T; break;
    default: {
      // An ambiguous call: the highest of the four.
      int best = 0;
      for (const char* p : {r.prob_A, r.prob_C, r.prob_G, r.prob_T})
        if (p && static_cast<signed char>(p[i]) > best) best = static_cast<signed char>(p[i]);
      return best;
    }
  }
  return prob ? static_cast<signed char>(prob[i]) : 0;
}

void Print(const Read& r) {
  {
    // An empty sequence prints an empty value, as seqdump prints it.
    Line line("residues");
    line.Text(r.base ? r.base : "", r.base && r.NBases > 0 ? static_cast<size_t>(r.NBases) : 0);
    line.Print();
  }
  bool scored = false;
  for (int i = 0; i < r.NBases && !scored; ++i) scored = Confidence(r, i) > 0;
  if (scored) {
    Line line("qualities");
    for (int i = 0; i < r.NBases; ++i) line.Number(Confidence(r, i) > 0 ? Confidence(r, i) : 0);
    line.Print();
  }
  {
    Line line("peaks");
    for (int i = 0; i < r.NBases && r.basePos; ++i) line.Number(r.basePos[i]);
    line.Print();
  }
  const TRACE* traces[4] = {r.traceA, r.traceC, r.traceG, r.traceT};
  for (int k = 0; k < 4; ++k) {
    if (!traces[k] || r.NPoints <= 0) continue;
    Line line("channel");
    line.Text(&"ACGT"[k], 1);
    for (int i = 0; i < r.NPoints; ++i) line.Number(long(traces[k][i]) - r.baseline);
    line.Print();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    std::printf("usage: iolib_reader FILE...\n"
                "Reads each trace file with io_lib and prints its bases, confidences, peaks and samples\n"
                "in seqdump's form.\n");
    return 0;
  }
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    std::printf("file\t%s\n", argv[i]);
    Read* r = read_reading(argv[i], TT_ANY);
    if (!r) {
      std::printf("error\tio_lib cannot read the file\n");
      ok = false;
      continue;
    }
    Print(*r);
    read_deallocate(r);
  }
  std::fflush(stdout);
  return ok ? 0 : 1;
}
