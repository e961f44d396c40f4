#include "platform/new_file.hpp"

#include <windows.h>

#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "platform/win32/detail.hpp"

// Windows has no file without a name: both forms are a fresh temporary
// name in the folder, created with CREATE_NEW and shared with nobody, so
// that no other process can open the file while it is made. From its
// creation to its publication it is marked for deletion, so that it goes
// when its handle closes however the process ends (Ctrl-C, a fault,
// TerminateProcess); only the publication, under the hand-over lock, takes
// the mark away and renames the file by its handle in the same step as
// far as an interruption can tell. Its permissions are those the folder
// gives new files: nothing is copied from the source.
namespace qeb {

namespace {

using detail::handleOf;

std::string temporaryCandidate() {
  static std::random_device source;
  static const char digits[] = "0123456789abcdef";
  std::string name = ".qeb-";
  for (int i = 0; i < 3; ++i) {
    const unsigned random = source();
    for (int shift = 0; shift < 16; shift += 4) name += digits[(random >> shift) & 15u];
  }
  return name + ".tmp";
}

bool markForDeletion(HANDLE file, bool deleted) {
  FILE_DISPOSITION_INFO disposition{static_cast<BOOLEAN>(deleted ? TRUE : FALSE)};
  return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Renames the open file to `target`, replacing what is there only when
// told; the mark for deletion goes for the rename and comes back when it
// fails.
PublishResult renameOpenFile(HANDLE file, const std::wstring& target, bool replace) {
  const std::size_t nameBytes = target.size() * sizeof(wchar_t);
  const std::size_t size = offsetof(FILE_RENAME_INFO, FileName) + nameBytes + sizeof(wchar_t);
  std::vector<std::uint64_t> storage(size / sizeof(std::uint64_t) + 1);  // aligned for the record
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
  info->ReplaceIfExists = static_cast<BOOLEAN>(replace ? TRUE : FALSE);
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(info->FileName, target.c_str(), nameBytes + sizeof(wchar_t));

  detail::HandoverLock lock;
  if (!markForDeletion(file, false)) return PublishResult::failed;
  if (::SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(size))) return PublishResult::done;
  const DWORD error = ::GetLastError();
  markForDeletion(file, true);
  ::SetLastError(error);
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return PublishResult::nameTaken;
  return PublishResult::failed;
}

}  // namespace

NewFile NewFile::create(const Directory& directory, NewFileForm form) {
  NewFile made;
  if (!directory.isOpen()) {
    made.error_ = static_cast<int>(ERROR_INVALID_HANDLE);
    return made;
  }
  made.makeIn(detail::systemHandleOf(detail::DirectoryAccess::handle(directory)), form);
  if (!made.isOpen()) made.error_ = static_cast<int>(::GetLastError());
  return made;
}

void NewFile::makeIn(SystemHandle directory, NewFileForm) {
  NewFile& made = *this;
  HANDLE own = INVALID_HANDLE_VALUE;
  if (!::DuplicateHandle(::GetCurrentProcess(), handleOf(directory), ::GetCurrentProcess(), &own, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
    return;
  made.directory_ = detail::systemHandleOf(own);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = temporaryCandidate();
    const std::wstring path = detail::pathInDirectory(own, name);
    if (path.empty()) return;
    // Created and marked in one step as far as an interruption can tell.
    detail::HandoverLock lock;
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      return;
    }
    if (!markForDeletion(h, true)) {
      const DWORD error = ::GetLastError();
      ::CloseHandle(h);
      ::DeleteFileW(path.c_str());
      ::SetLastError(error);
      return;
    }
    made.file_ = File(detail::systemHandleOf(h));
    made.temporary_ = std::move(name);
    return;
  }
}

// The output takes the permissions its folder gives new files, as every
// file made on Windows does; the source's are not carried over.
bool NewFile::takeAccessOf(const FileStatus&) { return file_.isOpen(); }

PublishResult NewFile::publish(const std::string& name) {
  const PublishResult result = publishFree(name);
  if (result == PublishResult::failed) error_ = static_cast<int>(::GetLastError());
  return result;
}

PublishResult NewFile::publishFree(const std::string& name) {
  if (!file_.isOpen() || published_) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return PublishResult::failed;
  }
  const std::wstring target = detail::pathInDirectory(handleOf(directory_), name);
  if (target.empty()) return PublishResult::failed;
  const PublishResult result = renameOpenFile(handleOf(file_.handle_), target, false);
  // A folder or a file in use under the name refuses the rename otherwise.
  FileStatus there;
  if (result == PublishResult::failed && detail::statusInDirectory(handleOf(directory_), name, true, there))
    return PublishResult::nameTaken;
  published_ = result == PublishResult::done;
  if (published_) forgetTemporary();
  return result;
}

PublishResult NewFile::publishReplacing(const std::string& name, const FileIdentity& replaced) {
  const PublishResult result = replace(name, replaced);
  if (result == PublishResult::failed) error_ = static_cast<int>(::GetLastError());
  return result;
}

PublishResult NewFile::replace(const std::string& name, const FileIdentity& replaced) {
  if (!file_.isOpen() || published_) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return PublishResult::failed;
  }
  FileStatus there;
  if (!detail::statusInDirectory(handleOf(directory_), name, true, there)) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? publishFree(name) : PublishResult::failed;
  }
  if (!(there.identity == replaced) || !(there.regular || there.symbolicLink)) return PublishResult::nameTaken;
  const std::wstring target = detail::pathInDirectory(handleOf(directory_), name);
  if (target.empty()) return PublishResult::failed;
  const PublishResult result = renameOpenFile(handleOf(file_.handle_), target, true);
  published_ = result == PublishResult::done;
  if (published_) forgetTemporary();
  return result;
}

// Published: the file is whole and flushed, and its one handle, shared
// with nobody, goes now so that others may open it; its identity stays.
void NewFile::forgetTemporary() {
  temporary_.clear();
  identity_ = identity();
  file_.close();
}

void NewFile::discard() {
  // Not published, the file is still marked for deletion: closing its one
  // handle removes it.
  if (file_.isOpen() && !published_) markForDeletion(handleOf(file_.handle_), true);
  file_.close();
  temporary_.clear();
  if (directory_ != kNoHandle) ::CloseHandle(handleOf(std::exchange(directory_, kNoHandle)));
}

}  // namespace qeb
