#include <utility>

#include "platform/file.hpp"
#include "platform/new_file.hpp"

// The handles a File and a NewFile own move between objects the same way
// on every system; opening, closing and discarding are each system's own.
namespace qeb {

File::~File() { close(); }

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)),
      openErrno_(other.openErrno_),
      failure_(other.failure_),
      statusError_(other.statusError_) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, kNoHandle);
    openErrno_ = other.openErrno_;
    failure_ = other.failure_;
    statusError_ = other.statusError_;
  }
  return *this;
}

NewFile::~NewFile() { discard(); }

NewFile::NewFile(NewFile&& other) noexcept
    : file_(std::move(other.file_)),
      directory_(std::exchange(other.directory_, kNoHandle)),
      temporary_(std::move(other.temporary_)),
      published_(other.published_),
      error_(other.error_),
      identity_(other.identity_) {
  other.temporary_.clear();
}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  if (this != &other) {
    discard();
    file_ = std::move(other.file_);
    directory_ = std::exchange(other.directory_, kNoHandle);
    temporary_ = std::move(other.temporary_);
    other.temporary_.clear();
    published_ = other.published_;
    error_ = other.error_;
    identity_ = other.identity_;
  }
  return *this;
}

FileIdentity NewFile::identity() const {
  // A new file keeps its identity: one look is enough.
  if (identity_.known()) return identity_;
  FileStatus status;
  return file_.status(status) ? status.identity : identity_;
}

}  // namespace qeb
