/*
 * Builds a file in a directory under no name or under a temporary one, and gives it its final name
 * in one step at the end. create opens it with owner-only access, takeAccessOf brings over the
 * access of another file, and publish or publishReplacing names it; discard closes it and removes
 * a leftover temporary name. For an open, unpublished file, an empty temporary_ means it has no
 * name yet, which selects linking over renaming. Once published_ is set, further publishing is
 * refused.
 */
#include "platform/new_file.hpp"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "platform/posix/detail.hpp"

namespace qeb {

namespace {

constexpr mode_t kPrivate = 0600;

// Linking a file without a name takes either the capability to read any
// directory or the process's own descriptor table in /proc.
bool canLinkUnnamed() {
  static const bool can = ::geteuid() == 0 || ::access("/proc/self/fd", X_OK) == 0;
  return can;
}

// Six bytes become twelve hex digits, high half first: a byte 0xA3 adds "a3", between ".qeb-" and
// ".tmp". When the random bytes can't be had without waiting, process id and counter stand in;
// such names may collide, which the callers meet by trying another.
std::string temporaryCandidate() {
  unsigned char random[6] = {};
  if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    static unsigned counter = 0;
    const unsigned mix = static_cast<unsigned>(::getpid()) * 2654435761u + ++counter;
    for (std::size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(mix >> (i * 5));
  }
  static const char digits[] = "0123456789abcdef";
  std::string name = ".qeb-";
  for (unsigned char b : random) {
    name += digits[b >> 4];
    name += digits[b & 15];
  }
  return name + ".tmp";
}

int openNew(int dir, const std::string& name) {
  int fd;
  do {
    // O_EXCL makes an existing name, even a dangling link, fail with EEXIST, so a file already
    // there is never opened or truncated.
    fd = ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivate);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

NewFile NewFile::create(const Directory& directory, NewFileForm form) {
  NewFile made;
  const int dir = detail::DirectoryAccess::descriptor(directory);
  if (dir < 0) {
    made.error_ = EBADF;
    return made;
  }
  made.makeIn(dir, form);
  if (!made.isOpen()) made.error_ = errno;
  return made;
}

void NewFile::makeIn(SystemHandle dir, NewFileForm form) {
  NewFile& made = *this;
  // The object keeps its own duplicate, so later linking, renaming and unlinking don't depend on
  // the caller's Directory staying open.
  made.directory_ = ::fcntl(detail::descriptorOf(dir), F_DUPFD_CLOEXEC, 0);
  if (made.directory_ < 0) return;
  int fd = -1;
  if (form == NewFileForm::best && canLinkUnnamed()) {
    do {
      fd = ::openat(detail::descriptorOf(made.directory_), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, kPrivate);
    } while (fd < 0 && errno == EINTR);
    // Only a file system without unnamed files is worth a second try.
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) return;
  }
  // Runs only while there is no descriptor: a named form was asked for, or the unnamed attempt was
  // not possible. Only EEXIST leads to another candidate.
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    std::string name = temporaryCandidate();
    // Registered before it exists: a signal in between removes nothing of ours
    // or anybody's, since the name is new to the directory.
    detail::guardTemporaryName(detail::descriptorOf(made.directory_), name.c_str());
    fd = openNew(detail::descriptorOf(made.directory_), name);
    if (fd >= 0) {
      made.temporary_ = std::move(name);
      break;
    }
    // Saved because releasing the name may change errno, which create reads after makeIn returns.
    const int error = errno;
    detail::releaseTemporaryName(detail::descriptorOf(made.directory_));
    if (error != EEXIST) {
      errno = error;
      return;
    }
  }
  if (fd >= 0) made.file_ = File(fd);
}

bool NewFile::takeAccessOf(const FileStatus& source) {
  if (!file_.isOpen()) {
    error_ = EBADF;
    return false;
  }
  const int fd = detail::descriptorOf(file_.handle_);
  static const bool root = ::geteuid() == 0;
  FileStatus now;
  const bool known = detail::descriptorStatus(fd, now);
  if (known) identity_ = now.identity;
  // Only the rwx bits are taken; set-user-ID, set-group-ID and sticky bits are left behind.
  mode_t permissions = static_cast<mode_t>(source.permissions & 0777u);
  // Owner and group change only where they differ.
  if (root && (!known || now.owner != source.owner || now.group != source.group) &&
      ::fchown(fd, static_cast<uid_t>(source.owner), static_cast<gid_t>(source.group)) == 0) {
    // Recorded so that the group test below sees the new group and keeps the group's permissions.
    // A failed fchown is no error in itself: the group bits are then dropped if the groups differ.
    now.owner = source.owner;
    now.group = source.group;
  }
  // The group that may read the source is not always the new file's: its
  // permissions then go to nobody rather than to another group.
  if (!known || now.group != source.group) permissions &= ~mode_t{0070};
  // A source of 0640 in another group gives 0600; a file already at 0600 needs no fchmod. The
  // wider mask 07777 makes a stray special bit count as a difference.
  if (known && (now.permissions & 07777u) == permissions) return true;
  if (::fchmod(fd, permissions) == 0) return true;
  error_ = errno;
  return false;
}

// Tries the descriptor itself first, then its /proc entry, where AT_SYMLINK_FOLLOW is needed to
// link the file rather than the /proc link. Neither call replaces an existing name, which comes
// back as nameTaken.
PublishResult NewFile::linkUnnamed(const std::string& name) {
  const int fd = detail::descriptorOf(file_.handle_);
  const int dir = detail::descriptorOf(directory_);
  if (::linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH) == 0) return PublishResult::done;
  if (errno == EEXIST) return PublishResult::nameTaken;
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, self, dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return PublishResult::done;
  return errno == EEXIST ? PublishResult::nameTaken : PublishResult::failed;
}

PublishResult NewFile::publish(const std::string& name) {
  const PublishResult result = publishFree(name);
  // errno means something only if a system call was tried; a closed or already published file made
  // none, so it gets EBADF.
  if (result == PublishResult::failed) error_ = file_.isOpen() && !published_ ? errno : EBADF;
  return result;
}

PublishResult NewFile::publishFree(const std::string& name) {
  if (!file_.isOpen() || published_) return PublishResult::failed;
  PublishResult result;
  if (temporary_.empty()) {
    result = linkUnnamed(name);
  } else {
    const int dir = detail::descriptorOf(directory_);
    switch (detail::renameAtNoReplace(dir, temporary_.c_str(), dir, name.c_str())) {
      case RenameResult::done: result = PublishResult::done; break;
      case RenameResult::targetExists: result = PublishResult::nameTaken; break;
      default: result = PublishResult::failed; break;
    }
    // The rename has used up the temporary name, so neither discard nor the guard may go on
    // treating it as a leftover.
    if (result == PublishResult::done) forgetTemporary();
  }
  published_ = result == PublishResult::done;
  return result;
}

PublishResult NewFile::publishReplacing(const std::string& name, const FileIdentity& replaced) {
  if (!file_.isOpen() || published_) {
    error_ = EBADF;
    return PublishResult::failed;
  }
  const PublishResult result = replace(name, replaced);
  if (result == PublishResult::failed) error_ = errno;
  return result;
}

PublishResult NewFile::replace(const std::string& name, const FileIdentity& replaced) {
  struct stat st {};
  // Looks at the name itself, not at what a link leads to. If it has vanished, publishFree takes
  // over, and still refuses to overwrite a file that appears meanwhile.
  if (::fstatat(detail::descriptorOf(directory_), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? publishFree(name) : PublishResult::failed;
  FileStatus there;
  detail::fillStatus(st, there);
  // Something other than the expected file, or a directory or device, is left alone and reported
  // as a taken name.
  if (!(there.identity == replaced) || !(there.regular || there.symbolicLink)) return PublishResult::nameTaken;
  // A file without a name gets a temporary one first: only a rename
  // replaces in one step.
  if (temporary_.empty()) {
    // Repeats only while the candidate is taken; any other failure ends it. Once linked, the name
    // is held in temporary_, so discard can remove it if the rename fails.
    for (int attempt = 0; attempt < 100 && temporary_.empty(); ++attempt) {
      std::string candidate = temporaryCandidate();
      detail::guardTemporaryName(detail::descriptorOf(directory_), candidate.c_str());
      PublishResult linked = linkUnnamed(candidate);
      if (linked == PublishResult::done) {
        temporary_ = std::move(candidate);
      } else {
        detail::releaseTemporaryName(detail::descriptorOf(directory_));
        if (linked == PublishResult::failed) return PublishResult::failed;
      }
    }
    if (temporary_.empty()) return PublishResult::failed;
  }
  const int dir = detail::descriptorOf(directory_);
  if (::renameat(dir, temporary_.c_str(), dir, name.c_str()) != 0) return PublishResult::failed;
  forgetTemporary();
  published_ = true;
  return PublishResult::done;
}

void NewFile::forgetTemporary() {
  temporary_.clear();
  detail::releaseTemporaryName(detail::descriptorOf(directory_));
}

// An unnamed file needs no unlink, as it disappears with its last descriptor. The unlink has to
// come before directory_ is closed, and the exchange to kNoHandle makes a second call do nothing.
void NewFile::discard() {
  file_.close();
  if (!published_ && !temporary_.empty() && directory_ >= 0) {
    ::unlinkat(detail::descriptorOf(directory_), temporary_.c_str(), 0);
    forgetTemporary();
  }
  if (directory_ >= 0) ::close(detail::descriptorOf(std::exchange(directory_, kNoHandle)));
}

}  // namespace qeb
