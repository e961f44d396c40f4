/*
 * Lists one directory, or creates a chain of directories one level at a time, through the
 * wide-character Windows calls. Both functions turn UTF-8 paths into wide ones with widePathOf. A
 * listing enters a reparse point only when the caller allows it, and a chain stops at any part
 * that turns out to be one. Failures come back as Windows error codes, in the listing or through
 * the error reference.
 */
#include "platform/tree_walk.hpp"

#include <windows.h>

#include "platform/win32/wide.hpp"

namespace qeb {

namespace {

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

DirectoryListing listDirectory(const std::string& path, bool followLink) {
  DirectoryListing listing;
  std::wstring pattern = detail::widePathOf(path);
  // A directory found below the named one that has become a reparse point
  // since is not entered.
  const DWORD attributes = ::GetFileAttributesW(pattern.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    listing.error = static_cast<int>(::GetLastError());
    return listing;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (!followLink && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)) {
    listing.error = static_cast<int>(ERROR_DIRECTORY);
    return listing;
  }
  if (!pattern.empty() && !isSeparator(pattern.back())) pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // A search that matches nothing is an empty directory, not a failure; a drive's root, which
    // has no "." or "..", can give this.
    if (error != ERROR_FILE_NOT_FOUND) listing.error = static_cast<int>(error);
    return listing;
  }
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    DirectoryEntry entry{detail::utf8Of(name), EntryKind::regular};
    // Links and junctions are reparse points: never followed.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) entry.kind = EntryKind::link;
    else if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) entry.kind = EntryKind::directory;
    else if ((data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) entry.kind = EntryKind::special;
    listing.entries.push_back(std::move(entry));
  } while (::FindNextFileW(find, &data));
  // Read before FindClose, which may change the last error. Entries gathered before a failure stay
  // in the listing beside its code.
  const DWORD error = ::GetLastError();
  if (error != ERROR_NO_MORE_FILES) listing.error = static_cast<int>(error);
  ::FindClose(find);
  return listing;
}

bool makeDirectoriesBelow(const std::string& base, const std::string& relative, int& error) {
  std::string path = base;
  std::size_t start = 0;
  while (start < relative.size()) {
    std::size_t end = relative.find('/', start);
    // With npos replaced by the size, end + 1 ends the loop and does not wrap round to 0. "a//b/"
    // gives "a", an empty part that is skipped, and "b".
    if (end == std::string::npos) end = relative.size();
    const std::string part = relative.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    path += part;
    const std::wstring wide = detail::widePathOf(path);
    // An existing name passes here even if it is a file; the attribute check below turns that
    // away.
    if (!::CreateDirectoryW(wide.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
      error = static_cast<int>(::GetLastError());
      return false;
    }
    // What stands there must be a directory of its own, not a link to one.
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      error = static_cast<int>(attributes == INVALID_FILE_ATTRIBUTES ? ::GetLastError() : ERROR_DIRECTORY);
      return false;
    }
  }
  return true;
}

}  // namespace qeb
