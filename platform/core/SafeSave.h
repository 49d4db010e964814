// The one way the program writes a user's file. The new content goes into a
// temporary file in the target's folder; only when every byte of it is
// written and on disk does it take the target's place, so a full disk, an
// I/O error or a crash part-way never leaves the user's file damaged.
//
// What the user did not change is kept: the target's mode, group and (where
// permitted: as root, or as its owner) owner, and its extended attributes
// (POSIX ACLs among them). When the owner cannot be kept, an attribute cannot
// be copied or the file has other hard links, the finished content is copied
// into the existing file instead, so it keeps its inode, owner, links and
// ACLs. Before that copy changes the first byte, the new content and the file
// as it was are both complete and on disk beside it as "<name>.tessarin-save"
// and "<name>.tessarin-old"; they go when the copy is done, and stay (the
// error says where) when it fails or the program dies part-way. Temporary
// files are "<name>.tessarin-tmp-XXXXXX"; a later save of the same file
// removes those a killed save left. Symbolic links are written through (a dangling link
// gets its target created); a loop of links and a folder are refused.
// Every error names the path the caller gave, never the temporary file.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/File.h"

// The folder of a path, without a trailing '/' except for the root itself.
std::string FolderOfPath(const std::string& path);

// The file a save of path really writes: path itself, or where its chain of
// symbolic links ends (also when that file does not exist yet). A loop, or a
// chain too long to follow, throws CFileException (ELOOP) naming path.
std::string ResolveSaveTarget(const std::string& path);

// A file being saved. Writes go to the temporary file (CFile's operations,
// seeking included); Commit puts it in the target's place. Destroyed without
// Commit (an exception on the way), it removes the temporary file and leaves
// the target untouched.
class CSaveFile : public CFile {
 public:
  // Resolves the target and creates the temporary file beside it. Throws
  // CFileException naming path: a loop of links, a folder or another kind of
  // non-file as target, a folder where no file can be created.
  explicit CSaveFile(const std::string& path);
  // Takes over a temporary file that CreateTempSaveFile made for path; it is
  // emptied first. Removes it and throws when it cannot be opened.
  CSaveFile(const std::string& path, const std::string& tempPath);
  ~CSaveFile() override;

  // Syncs the content, carries the target's attributes over and replaces the
  // target; then syncs the folder. Throws CFileException naming the path.
  void Commit();
  // Commit for a file that other running copies of the program also save:
  // the target is replaced only if it still holds exactly expected (nullptr:
  // only if there is still no file), looked at just before the replacement.
  // When another program changed it, nothing is replaced and the answer is
  // false; the temporary file goes when this object does. A file created
  // under expected == nullptr is never put over one that appeared meanwhile;
  // otherwise a change made in the instant between that last look and the
  // rename is not seen (no system call replaces a file only if unchanged).
  [[nodiscard]] bool CommitIfUnchanged(const std::string* expected);

  // For callers that go on under the temporary name when the target cannot
  // be replaced: a failed rename then keeps the complete temporary file and
  // names it in the exception's m_strKeptCopy instead of removing it.
  void KeepCopyIfNotReplaced() { m_bKeepIfNotReplaced = true; }

  // The file that is really replaced (links followed).
  const std::string& GetTargetPath() const { return m_target; }
  const std::string& GetTempPath() const { return m_temp; }

 private:
  enum class Outcome { kReplaced, kTargetChanged, kNotPermitted };
  // check: replace only a target that holds expected (see CommitIfUnchanged).
  Outcome Replace(bool check, const std::string* expected);
  [[noreturn]] void Fail(int err);
  [[noreturn]] void FailKeepingCopy(int err);
  Outcome WriteInPlace(bool check, const std::string* expected);

  std::string m_target;
  std::string m_temp;
  bool m_bKeepIfNotReplaced = false;
};

// Creates an empty temporary file in the folder of the resolved target and
// returns its path (for callers that first need the name: the document save
// prepares it, then fills it with ReplaceWithTempFile). Throws like CSaveFile.
std::string CreateTempSaveFile(const std::string& path);

// Writes data into that temporary file and commits it over path.
void ReplaceWithTempFile(const std::string& tempPath, const std::string& path, const void* data, size_t size);

// The whole save at once.
void SaveFileSafely(const std::string& path, const void* data, size_t size);

// Saves a file that other running copies of the program merge and save as
// well (the settings file, the vector list, the enzyme database); the caller
// holds the folder's lock (CFolderLock). merge gets the file's bytes as they
// are now (nullptr: there is none) and answers what to write, or nullopt to
// leave the file as it is. The content replaces the file only if it still
// holds what merge was given (CommitIfUnchanged); when another copy changed
// it in between (one that waited too long for the lock goes on without it),
// merge runs again on the new file. Should it change every time,
// kMergedSaveTurns times, the file stays as the other program left it and
// the content of the last turn goes beside it (SaveBesideNotMerged); the
// CSimpleException thrown then names both. Answers whether the file was
// written. A file that exists but cannot be read throws CFileException and
// is never written over.
inline constexpr int kMergedSaveTurns = 5;
bool SaveMergedFile(const std::string& path,
                    const std::function<std::optional<std::string>(const std::string* now)>& merge);

// Saves content beside path as "<name> (not merged)<extension>" (" 2", " 3"
// and on before the extension when that name is taken), never over an
// existing file, and answers the path written.
std::string SaveBesideNotMerged(const std::string& path, const std::string& content);

// The copies an interrupted rewrite in place left beside path: the content
// being saved and the file as it was.
struct InterruptedSaveCopy {
  std::string path;
  bool newContent;
};
std::vector<InterruptedSaveCopy> FindInterruptedSaveCopies(const std::string& path);

// A message that says which file holds what, or empty when there are none.
std::u16string DescribeInterruptedSave(const std::string& path);
