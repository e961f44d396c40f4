#pragma once
// One file's output from its preparation to its publication under its
// name, and its source's disposal once that output is on the disk.
//
// The calling sequence, for each file, once its input is open in a Source
// (place, handle, status) and the output's path is known in an Output:
//
//   SetAsideGuard guard;       for the whole of the file's treatment
//   prepareOutput(...)         or prepareStandardOutput for -o-
//     ready: output.file() takes the data, from its start.
//   ... the pass writes through output.file() ...
//   publishOutput(...)         the output whole: access, time, name
//     done: the output is under its name (an output written where it is
//     needs no publication and is always done).
//   joinGroup(...)             where the source is to go (not Disposal::keep)
//     done: the source waits in the group; else it stays, with the reason
//     (an output that is no file on a disk among them).
//   flushGroup(...)            when groupIsDue after a file, when
//                              groupLeavesNoRoom before one (too few
//                              handles left for it), when the run ends
//     each outcome tells a source gone, one kept and why (its output no
//     longer as published among them), or an output that did not reach the
//     disk (its source kept).
//
// A file that fails after its preparation is discarded: discardOutput
// removes what was made of its output and gives a set-aside input its name
// back. Whether it could is in source.under: setAside there means the input
// stays under its temporary name, which the user must be told.
//
// Every result that can come from the system carries the system's error
// code (0: none known), for the caller's message; nothing here writes a
// message.
//
// What each failure leaves on the disk:
// - prepareOutput before the set-aside (reachesInput, directoryUnusable,
//   isDirectory, notAFile, derivedNotAFile, systemDirectory, and every
//   failure of an output written where it is): nothing touched; a derived
//   name's FIFO or device is not even opened.
// - cannotSetAside: nothing touched, unless source.under is setAside (the
//   input was moved and could not be moved back).
// - any later result of prepareOutput: the input is set aside (when its
//   output takes its name) until discardOutput; no output exists.
// - publishOutput other than done: the new file still unpublished, the
//   name as it was (a backup given back, or named in backupNotRestored);
//   discardOutput removes the new file.
// - a source kept by joinGroup or flushGroup: the output published, the
//   source as it was read (under its set-aside name when it was set
//   aside).
// An interruption leaves the same: the guard gives a set-aside input and a
// backed-up output their names back, the new file goes by itself.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "container/run_options.hpp"
#include "fileops/dispose.hpp"
#include "fileops/making_room.hpp"
#include "platform/directory.hpp"
#include "platform/file.hpp"
#include "platform/file_status.hpp"
#include "platform/new_file.hpp"

namespace qeb {

// Which name the input is under.
enum class InputName {
  own,       // the name it was given by
  setAside,  // its ".$$$" name, for its output takes its own
};

// What the input's name is to its file.
enum class InputOrigin {
  named,          // the file, pipe or device the name is
  standardInput,  // standard input under a name that leads to it (/dev/stdin),
                  // never the file's own: it is never moved or removed
};

// The input of one file's work: its place (directory, name, path), the one
// handle it is read through and its status when that was opened.
struct Source : InputPlace {
  File in;
  FileStatus read;
  InputOrigin origin = InputOrigin::named;
  InputName under = InputName::own;
  std::string ownName;  // name and path before a set-aside
  std::string ownPath;
};

// Where the output goes.
enum class OutputPlace {
  none,            // not prepared
  newFile,         // a new file, published whole under its name at the end
  inPlace,         // a device or a FIFO, written where it is
  standardOutput,  // the file standard output is, written where it is
};

// What the output name held when the output was prepared, and what
// becomes of it at the publication.
enum class FormerOutput {
  nothing,   // the name was free
  backedUp,  // moved to a backup name just before the output takes the name
  replaced,  // replaced in the same step as the output takes the name
};

// Whether a new file is on the disk already, before its publication.
enum class OutputFlush { pending, done };

// Who chose the output's name. Only a name the user gave is written into
// where it is when it holds a FIFO or a device: one qeb made up (the
// stored name, NAME.QEB, NAME.OUT) may have been put there by anyone.
enum class OutputNaming { derived, given };

struct Output {
  std::string path;
  // The input's directory when the output goes beside it, else its own.
  const Directory* directory = nullptr;
  Directory ownDirectory;
  std::string name;  // in directory
  OutputNaming naming = OutputNaming::derived;
  OutputPlace place = OutputPlace::none;
  NewFile newFile;  // OutputPlace::newFile
  File direct;      // written where it is
  FormerOutput former = FormerOutput::nothing;
  FileIdentity replaced;  // what the name held when the output was prepared
  OutputFlush flush = OutputFlush::pending;
  // Standard output's own file, written from this offset as a new file is
  // from its start: the header is completed there, and a failed output is
  // cut back to it. -1: written once, from where it stands.
  std::int64_t start = -1;

  std::int64_t headerAt() const { return start < 0 ? 0 : start; }
  bool writtenInPlace() const { return place == OutputPlace::inPlace || place == OutputPlace::standardOutput; }
  File& file() { return writtenInPlace() ? direct : newFile.file(); }
};

// The last output directory asked about, by its text and the directory held.
struct SystemDirectoryAnswer {
  std::string directory;
  FileIdentity identity;
  bool system = false;
};

// A source whose output is whole and published, waiting for that output
// and its directory entry to reach the disk before it goes.
struct WaitingSource {
  std::string inputPath;
  Directory inputDirectory;
  std::string inputName;
  FileStatus read;
  Disposal disposal = Disposal::remove;
  InputName under = InputName::own;
  File toWipe;  // -s1: the source, opened for overwriting
  std::string outputPath;
  NewFile output;  // the published output, or
  File direct;     // the file written where it is
  bool flushOutput = true;
  Directory outputDirectory;  // open while its entry is still to flush
  std::string outputName;     // in outputDirectory, for a published output
  FileStatus written;         // the output when the source joined
};

// Sources wait in groups: their outputs are flushed together, so that the
// disk's work for one overlaps the others', and then each source goes in
// the order of the files. A power cut leaves every file's source, its
// output on the disk, or both. The bounds keep the handles and the data to
// flush at once small.
struct SourceGroup {
  static constexpr std::size_t kMostFiles = 32;
  static constexpr std::int64_t kMostBytes = std::int64_t{32} << 20;
  // The most handles one file's treatment and its joining take at once
  // (directories, input, new file, spool, their second handles, a
  // terminal), with room to spare: the group goes before fewer are left.
  static constexpr std::int64_t kHandlesForOneFile = 16;
  std::vector<WaitingSource> files;
  std::int64_t bytes = 0;
};

// What the run's publications share from file to file.
struct Publications {
  RunOutputs written;  // outputs and backups of the files treated so far
  SystemDirectoryAnswer lastSystemDirectory;
  SourceGroup waiting;  // sources to dispose of once their outputs are on the disk
};

enum class PrepareResult {
  ready,
  reachesInput,       // the output would be the input, or lead to it
  replacesRunOutput,  // the output name holds an output or backup of this run
  allNamesTaken,      // the output name and both its backup names are taken: nothing is replaced
  directoryUnusable,  // the output's directory cannot be opened (error)
  isDirectory,        // the output name leads to a directory
  notAFile,           // the output name is neither a file nor a link
  derivedNotAFile,    // a derived output name holds what is no file or link (a FIFO, a device)
  systemDirectory,    // the output would go into one of the system's own directories
  cannotSetAside,     // the input could not be moved out of its output's way
  formerNotAFile,     // after the set-aside, the name holds what is neither a file nor a link
  formerIsDirectory,  // the same, a directory
  cannotOpen,         // the stream, device or FIFO cannot be opened for writing (error)
  notTheTarget,       // what opened is not the file looked at
  cannotCreate,       // the new file cannot be made (error)
};

struct Prepared {
  PrepareResult result = PrepareResult::ready;
  int error = 0;
};

// -o-: standard output as it is, whatever it is; what its status tells
// serves only to keep it from being the input.
Prepared prepareStandardOutput(const Source& source, Output& output);

// Standard output, when it is a regular file that stands at its end and
// takes writes at an offset, is written as a new file is: output.start is
// then where this output begins, and an interruption cuts the file back to
// it. False (a pipe, a device, a file opened to append, one standing short
// of its end): the output goes out once, from where it stands.
bool startStandardOutputHere(Output& output);

// A failed output written from output.start is cut back to it, the file
// as it was before: true when it was. False where the output was not
// written so, or the cut failed (its error in output.direct.writeError()).
bool withdrawOutput(Output& output);

// Makes room for the output at output.path and the new file that will take
// its name: the input set aside when the output takes its name, an
// existing output to be backed up at publication (backUp; else replaced),
// nothing made over the input or an earlier output or backup of this run.
// With backUp, a file under the output name whose two backup names are
// taken as well is never replaced: allNamesTaken.
// A character device, a FIFO or the file of standard output
// (`standardOutput`) is written where it is: no backup, no new file, no
// rename, and it is never removed. That is for a name the user gave
// (output.naming): a derived name that holds a FIFO or a device is never
// opened (derivedNotAFile), and one that is a link is backed up as the
// link, whatever it leads to; only the file of standard output itself is
// still written where it is.
Prepared prepareOutput(Source& source, Output& output, bool backUp, const FileIdentity& standardOutput,
                       Publications& run);

// A set-aside input gets its own name back when nothing has taken that
// name since; source.under tells whether it did.
void giveNameBack(Source& source);

// Nothing of a failed output is published, and a set-aside input gets its
// name back as giveNameBack gives it.
void discardOutput(Source& source, Output& output);

// Only an output that something of the user's gives way to must be on the
// disk before that goes: a source disposed of, a file it replaces.
bool outputMustReachDisk(const Output& output, Disposal disposal);

enum class PublicationResult {
  done,
  notFlushed,     // it could not be flushed before a file it replaces gives way (error)
  cannotMove,     // the file under the name could not be moved to its backup name (error)
  nameTaken,      // something took the name meanwhile
  allNamesTaken,  // the backup names were taken meanwhile: the file under the name stays
  failed,         // the name could not be given (error)
};

struct Published {
  PublicationResult result = PublicationResult::done;
  int error = 0;
  // Notices along the way: the source's access or the stored time not
  // taken (their errors, 0 when taken), a backup that could not get its
  // name back after a failed publication.
  std::optional<int> accessNotTaken;
  std::optional<int> timeNotSet;
  std::optional<std::string> backupNotRestored;
  // With done: the name, in the output's directory, that the file which
  // held the output name was moved to.
  std::optional<std::string> backedUpAs;
};

// The output made whole: the source's access, the stored time (`time`,
// when it is to be set), then its name. An output that replaces a file in
// the same step is on the disk before it; one a source waits for
// (`disposal`) is flushed with its group, or here where a published file
// can no longer be flushed.
Published publishOutput(const Source& source, Output& output, std::optional<std::int64_t> time, Disposal disposal,
                        Publications& run);

struct Joined {
  DisposeResult result = DisposeResult::done;
  int error = 0;
};

// The source, whose output is published, waits in the group to go as
// `disposal` asks (never keep); what can be refused now is (result not
// done, the source stays): a source that is no regular file, an output
// that is no file on a disk (a regular file or a block device), a handle
// that cannot be had (noHandle, with the system's error). The output and
// its directory move into the group; the source's handles stay with the
// caller.
Joined joinGroup(Source& source, Output& output, Disposal disposal, SourceGroup& group);

// A full group goes, and one with a set-aside input before that input's
// name is left unguarded.
bool groupIsDue(const SourceGroup& group, const Source& source);

// Whether the waiting sources leave the process fewer handles than one
// more file needs (kHandlesForOneFile): the group then goes before that
// file opens any. Asked only while sources wait.
bool groupLeavesNoRoom(const SourceGroup& group);

struct GroupOutcome {
  std::string inputPath;
  std::string outputPath;
  InputName under = InputName::own;
  // The output did not reach the disk: its error, the source kept.
  std::optional<int> outputNotFlushed;
  DisposeResult disposed = DisposeResult::done;
  int error = 0;
};

// The group's outputs and their directories' entries flushed, then each
// source disposed of in order; a source whose output could not be flushed
// is kept, and so is one whose output, just before, is no longer linked
// under the name it was published as at the size written
// (DisposeResult::outputChanged). The group is empty after; one outcome a
// file, in its order.
std::vector<GroupOutcome> flushGroup(SourceGroup& group);

// An interruption gives a set-aside input or a backed-up output its name
// back only while its own file is being treated.
struct SetAsideGuard {
  SetAsideGuard() = default;
  ~SetAsideGuard();
  SetAsideGuard(const SetAsideGuard&) = delete;
  SetAsideGuard& operator=(const SetAsideGuard&) = delete;
};

}  // namespace qeb
