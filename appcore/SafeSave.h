// Saving a file through a temporary file beside it, so that a failed save
// never leaves the original damaged: the new content is written in full,
// flushed and closed, and only then renamed over the target. A symbolic
// link is written through (its target is replaced, the link stays) and the
// target's permissions carry over to the new file.
#pragma once

#include <cstddef>
#include <string>

// The file a save of path really replaces: path itself, or where its chain
// of symbolic links ends (also when that file does not exist yet).
std::string ResolveSaveTarget(const std::string& path);

// The folder of a path, without a trailing '/' except for the root itself.
std::string FolderOfPath(const std::string& path);

// Creates an empty temporary file "genXXXXXX" in the folder of the resolved
// target and returns its path; throws CFileException naming the folder.
std::string CreateTempSaveFile(const std::string& target);

// Writes data into the temporary file, gives it the target's permissions
// (for a new file: the usual ones for new files), flushes and closes it and
// renames it over the resolved target. Every step is checked; on any failure
// the temporary file is removed, the target is left as it was and
// CFileException is thrown.
void ReplaceWithTempFile(const std::string& tempPath, const std::string& target, const void* data, size_t size);

// Both steps at once.
void SaveFileSafely(const std::string& target, const void* data, size_t size);
