#pragma once
// After a successful pass and the output's publication: the source kept,
// deleted, or overwritten and deleted, only where that can be done as
// asked.
#include <cstdio>
#include <string>

#include "container/run_options.hpp"
#include "platform/directory.hpp"
#include "platform/file.hpp"
#include "platform/files.hpp"

namespace qeb {

enum class DisposeResult {
  done,
  notRegular,    // what was read is no regular file (a pipe, a device): kept
  changed,       // the name no longer leads to the file that was read: kept
  link,          // -s1: the name is a symbolic link: kept
  otherNames,    // -s1: the file has further names (hard links): kept
  cannotOpen,    // -s1: it cannot be opened for writing: kept
  wipeFailed,    // -s1: the overwrite did not reach the storage device: kept
  cannotRemove,  // the name could not be removed
};

// Disposal::remove deletes, Disposal::wipe wipes and deletes the source `name` in `directory`;
// `read` is the status of the file the pass read. A symbolic link is
// removed alone (-s) or not at all (-s1); -s1 overwrites only a regular
// file with one name that it can open for writing, and that is still the
// file that was read.
// The wipe's size line goes to `text`.
DisposeResult disposeSource(const Directory& directory, const std::string& name, const FileStatus& read,
                            Disposal disposal, std::FILE* text = stdout);

// One pass of the 00 FF pattern in whole 512-byte records, from the first
// byte, pushed to the storage device, after the size line on `text`
// (standard output unless that carries data). False when a write or the
// flush failed.
bool wipeFile(File& file, std::FILE* text = stdout);

}  // namespace qeb
