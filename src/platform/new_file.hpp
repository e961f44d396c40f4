#pragma once
// An output in the making: a new file in a directory that no other process
// can have opened or linked, written through one handle from its creation
// to its publication under its final name. Until then the final name holds
// whatever it held before; a file that is never published leaves nothing
// behind (also after a signal; after a kill or a power cut at most a
// temporary name, never a partial file under the final name).
#include <string>

#include "platform/directory.hpp"
#include "platform/file.hpp"
#include "platform/file_status.hpp"
#include "platform/system_handle.hpp"

namespace qeb {

enum class NewFileForm {
  best,           // without a name until published, where the file system can
  temporaryName,  // under a fresh temporary name, created for it alone
};

enum class PublishResult {
  done,
  nameTaken,  // something is under the name that was not expected there
  failed,
};

class NewFile {
 public:
  NewFile() = default;
  // Readable and writable by its owner alone until takeAccessOf.
  static NewFile create(const Directory& directory, NewFileForm form = NewFileForm::best);
  ~NewFile();  // discards a file that was not published
  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&& other) noexcept;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Open from its creation until its publication (on POSIX until the end).
  bool isOpen() const { return file_.isOpen(); }
  // Whether the file can still be flushed through file() once published;
  // where not, a flush that must come is made before the publication.
  static constexpr bool flushableWhenPublished() {
#if defined(_WIN32)
    return false;
#else
    return true;
#endif
  }
  File& file() { return file_; }
  FileIdentity identity() const;
  // The system's error code of a creation, an access taken or a
  // publication that failed, for messages.
  int error() const { return error_; }

  // The permissions of `source` for owner, group and others (never
  // set-user-ID, set-group-ID or sticky), and its owner and group where
  // the process may give them. Group permissions go only with the group.
  bool takeAccessOf(const FileStatus& source);

  // Makes the file visible under `name`, which must be free: a name taken
  // meanwhile is never replaced.
  PublishResult publish(const std::string& name);
  // The same in one step over the file `replaced` now under the name; a
  // name that holds anything else is left alone (nameTaken), a name that
  // has become free is taken.
  PublishResult publishReplacing(const std::string& name, const FileIdentity& replaced);

  // Closes and removes the file; nothing is published.
  void discard();

 private:
  void makeIn(SystemHandle directory, NewFileForm form);
  PublishResult publishFree(const std::string& name);
  PublishResult replace(const std::string& name, const FileIdentity& replaced);
  PublishResult linkUnnamed(const std::string& name);
  void forgetTemporary();

  File file_;
  SystemHandle directory_ = kNoHandle;  // a handle of our own on the directory
  std::string temporary_;               // empty: the file has no name
  bool published_ = false;
  int error_ = 0;
  // The file's identity, kept at publication: Windows closes the file then,
  // so that others may open it.
  FileIdentity identity_;
};

}  // namespace qeb
