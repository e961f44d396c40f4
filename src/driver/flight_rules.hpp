#pragma once
// Which files of a run are treated while files before them are still in
// flight, and what must wait for a file's turn (every file before it
// finished): written in one place. Whatever a user or a script can see
// stays as if the files were treated one after another: a file whose
// steps could see, or change, what the files in flight are still to do
// waits for its turn.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/run_state.hpp"

namespace qeb {

// The most files of a run in flight at once, whatever the threads: each
// holds a few handles and one transfer buffer.
inline constexpr std::size_t kMostFilesInFlight = 16;
// A pass of a file smaller than this costs less than handing it to another
// thread: it runs on the run's own, at once or, behind files in flight,
// with its turn still to come.
inline constexpr std::int64_t kHandOverPaysBytes = std::int64_t{32} << 10;
// A file at least this large that may be split across the pass threads
// gets them all, once the files before it are finished: one thread for it
// beside others' passes would keep the run waiting on it.
inline constexpr std::int64_t kSplitPaysAloneBytes = std::int64_t{64} << 20;

// How many files the run may have in flight at once: 1 where its passes
// go one after another, or where the handles left would not leave room for
// more beside the sources waiting and the next file's own.
std::size_t filesInFlightFor(const Run& run);

// The names a file's steps may take, move or remove in its directories:
// its input's and the set-aside name it may take, its output's and the two
// backup names. Each by its final element, without case, so that two paths
// that might lead to one entry never pass for different ones.
std::vector<std::string> namesTouched(const std::string& inputPath, const std::string& outputPath);
// The input's own names alone, and the sources waiting for disposal.
std::vector<std::string> namesTouched(const std::string& inputPath);
std::vector<std::string> namesWaiting(const SourceGroup& group);

// Whether the input named may be opened before its turn: not when it is a
// name the files before it are still to change (one decryption retries
// with the container extension added), nor a link, which may lead to one.
bool inputClearOf(const std::string& path, bool retriesWithExtension, const std::vector<std::string>& taken);

// Whether the output may be prepared before its turn: not when one of its
// names is taken by the files before, nor when it takes the input's own
// name (the input is then set aside, a change of it those files could see).
bool outputClearOf(const FileState& f, const std::vector<std::string>& taken);

// Whether the file's pass, ready to start, may run in flight on a thread of
// its own, in a run that has files in flight. Not for what must be seen as it happens or cannot be taken back
// (a stream, standard output, standard input, an input of unknown size, a
// progress line on a terminal), not for a set-aside input (one at a time is
// guarded), nor for a file that pays to split across the threads when it
// is the only work (`onlyWork`) or large. Those wait for their turn.
bool passMayFly(const Run& run, const FileState& f, bool onlyWork);

}  // namespace qeb
