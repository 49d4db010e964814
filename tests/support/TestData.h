// Helpers for tests: where the shared real files are, and scratch files that
// tests derive from them (truncated, patched) and that vanish afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <sys/types.h>
#include <string>
#include <vector>

// Path of a file under the shared test data folder, e.g. TestDataPath("abif/310.ab1").
std::string TestDataPath(const std::string& relative);
std::vector<uint8_t> ReadAllBytes(const std::string& path);

// A file in a private temporary folder, removed with the object.
class ScratchFile {
 public:
  explicit ScratchFile(const std::vector<uint8_t>& bytes, const std::string& name = "scratch.bin");
  explicit ScratchFile(const std::string& text, const std::string& name = "scratch.txt");
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::string& Path() const { return m_path; }

 private:
  std::string m_dir, m_path;
};

// Runs a command and returns its standard output; *status gets the exit status.
std::string RunCommand(const std::string& command, int* status = nullptr);
// Quotes a word for the shell.
std::string ShellQuote(const std::string& word);

// The unprivileged account tests act as when they must not be the file's
// owner (CI runs as root, which no permission stops).
constexpr uid_t kNobodyUid = 65534;
constexpr gid_t kNobodyGid = 65534;

// Runs fn in a child process that has become user nobody (group nogroup, and
// extraGroup as its one supplementary group when given). Returns fn's text;
// *ok gets fn's success. Only root can do this: check geteuid() first.
std::string RunAsNobody(const std::function<bool(std::string& text)>& fn, bool* ok, gid_t extraGroup = gid_t(-1));
