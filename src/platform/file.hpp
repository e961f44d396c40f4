#pragma once
// An open file, closed when it goes out of scope. Reads and writes move
// whole requests (retrying short transfers and interruptions), so a short
// count always means the end of the file or an error, told apart.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/file_status.hpp"
#include "platform/system_handle.hpp"

namespace qeb {

enum class OpenMode {
  read,        // existing file, reading only
  create,      // created or cut to zero length, writing; the outputs of a run
               // are NewFiles instead, never cut by name
  update,      // existing file, reading and writing, not cut
  readNoWait,  // as read, but a FIFO opens at once, writer or not, and a
               // terminal does not become the controlling one
  readStream,  // as readNoWait, and reads of a pipe or a FIFO wait for data
               // only while a writer holds it open: without one it has ended
};

struct ReadResult {
  std::size_t count = 0;
  bool error = false;  // false with a short count: the end of the file
  int errorCode = 0;   // with error: the system's reason, for messages
};

class File {
 public:
  File() = default;
  File(const std::string& path, OpenMode mode);
  // A second handle on standard output, for an output that is the same file.
  static File standardOutput();
  // A second handle on standard input, for the input named '-'.
  static File standardInput();
  // A new file without a name in `directory`, readable and writable by its
  // owner alone, gone when it is closed or the process ends: room for
  // data held a while (ciphertext only, never a user's plain text).
  static File scratch(const std::string& directory);
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool isOpen() const { return handle_ != kNoHandle; }
  // Whether it is a terminal (a console), where a person types.
  bool isTerminal() const;
  // The error of a failed open (of scratch too), for messages.
  int openError() const { return openErrno_; }
  // The error of the last write or sync that failed (0: none known), for
  // messages; kept with the file, whatever thread wrote through it.
  int writeError() const { return failure_; }
  // The error of the last status of the open file that failed.
  int statusError() const { return statusError_; }

  ReadResult read(std::span<std::uint8_t> buffer);
  // The number of bytes stored; fewer than asked means a write failure.
  std::size_t write(std::span<const std::uint8_t> data);
  // `first` and then `second` in one gathered write, as two writes one
  // after the other would store them; the number of bytes stored of both.
  std::size_t writeGathered(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second);
  // Writes at `offset` without moving the position the other writes go on
  // from; the number of bytes stored.
  std::size_t writeAt(std::int64_t offset, std::span<const std::uint8_t> data);
  // Moves `length` bytes from this file's position into `out`, through the
  // system alone where it can move them between the two itself, else
  // through `buffer`; the number of bytes `out` took. Fewer: the read or
  // the write failed, the write's error kept with `out`.
  std::int64_t copyInto(File& out, std::int64_t length, std::span<std::uint8_t> buffer);
  // A pipe's buffer in the system grown to hold at least `bytes`, so that
  // each transfer through it wakes the other end once rather than every
  // few pages; never shrunk. Anything else, or a refusal, changes nothing.
  void widenPipe(std::size_t bytes);
  bool seekTo(std::int64_t offset);
  // Moves to the end and returns the size, or -1.
  std::int64_t seekToEnd();
  // Where the next write goes, for a regular file that also takes writes
  // at an offset; -1 where that is not known, or where every write goes to
  // the end (a file opened for appending), an offset's too.
  std::int64_t writePosition() const;
  // The file cut to `size` bytes; a failure is kept as writeError.
  bool cutTo(std::int64_t size);
  // The status of the open file itself, whatever name led to it.
  bool status(FileStatus& status) const;
  // Data and metadata reach the storage device.
  bool sync();
  // Asks the system to start writing these bytes to the storage device
  // now, without waiting: a later sync() then has less left to wait for.
  // Where the system cannot, nothing happens.
  void startWriteBack(std::int64_t offset, std::int64_t length);
  // Sets the modification time to the given seconds; the access time is
  // left. A failure is kept as writeError.
  bool setModificationTime(std::int64_t seconds);
  // False when the file system reports a failure on closing.
  bool close();

 private:
  friend class Directory;
  friend class NewFile;
  explicit File(SystemHandle handle) : handle_(handle) {}
  // copyInto without the system's own moving.
  std::int64_t copyThrough(File& out, std::int64_t length, std::span<std::uint8_t> buffer);
  SystemHandle handle_ = kNoHandle;
  int openErrno_ = 0;
  int failure_ = 0;
  mutable int statusError_ = 0;
};

}  // namespace qeb
