// The floor under a run of many small files: the system calls that
// publishing one output safely cannot do without, made for every file of a
// directory with no cipher and no run around them, on as many threads as
// asked. Timed from outside against one cp of the same files, it says how
// close to that copy any program that makes its outputs this way can come.
//
//   qeb_publication_floor SEQUENCE THREADS FROM_DIR TO_DIR
//
// SEQUENCE is one of:
//   publish  the source opened and its status taken, the output name looked
//            up (it must be free), an anonymous file made in TO_DIR, the
//            header and body written in one write, its status taken, its
//            mode set and the file linked under its name: what qeb does
//            for a file, less its checks of held directories and the check
//            record written after the body;
//   create   the copy's way: the source opened, the output created under
//            its name (O_EXCL), written and closed. Nothing half-written is
//            then ever out of sight under its final name.
// Each output is FROM's name with ".QEB" added. Linux only (O_TMPFILE).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kHeaderBytes = 35;  // a header with a short stored name
constexpr std::size_t kLargestFile = std::size_t{1} << 20;

enum class Sequence { publish, create };

struct Dirs {
  int from = -1;
  int to = -1;
};

bool fail(const std::string& what) {
  std::fprintf(stderr, "qeb_publication_floor: %s: %s\n", what.c_str(), std::strerror(errno));
  return false;
}

// One file through the sequence; `buffer` holds the largest file and its
// header.
bool treat(Sequence sequence, const Dirs& dirs, const std::string& name, std::vector<char>& buffer) {
  const std::string output = name + ".QEB";
  const int in = ::openat(dirs.from, name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (in < 0) return fail(name);
  struct stat status {};
  const ssize_t got = ::fstat(in, &status) == 0 ? ::read(in, buffer.data() + kHeaderBytes, buffer.size() - kHeaderBytes)
                                                : -1;
  bool ok = got >= 0 || fail(name);
  const std::size_t size = ok ? static_cast<std::size_t>(got) : 0;
  if (ok && sequence == Sequence::publish) {
    struct stat taken {};
    if (::fstatat(dirs.to, output.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
      errno = EEXIST;
      ok = false;  // told below
    }
    const int out = ok ? ::openat(dirs.to, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, 0600) : -1;
    ok = ok && out >= 0;
    ok = ok && ::write(out, buffer.data(), kHeaderBytes + size) == static_cast<ssize_t>(kHeaderBytes + size);
    ok = ok && ::fstat(out, &taken) == 0 && ::fchmod(out, status.st_mode & 07777) == 0;
    ok = ok && ::linkat(out, "", dirs.to, output.c_str(), AT_EMPTY_PATH) == 0;
    if (!ok) fail(output);
    if (out >= 0) ::close(out);
  } else if (ok) {
    const int out = ::openat(dirs.to, output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ok = out >= 0 && ::write(out, buffer.data() + kHeaderBytes, size) == static_cast<ssize_t>(size);
    if (!ok) fail(output);
    if (out >= 0) ::close(out);
  }
  ::close(in);
  return ok;
}

std::vector<std::string> namesIn(int dir) {
  std::vector<std::string> names;
  DIR* listing = ::fdopendir(::dup(dir));
  if (listing == nullptr) return names;
  while (const dirent* entry = ::readdir(listing))
    if (entry->d_type == DT_REG) names.emplace_back(entry->d_name);
  ::closedir(listing);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s publish|create THREADS FROM_DIR TO_DIR\n", argv[0]);
    return 2;
  }
  const std::string which = argv[1];
  if (which != "publish" && which != "create") {
    std::fprintf(stderr, "qeb_publication_floor: %s: no such sequence (publish or create)\n", argv[1]);
    return 2;
  }
  const Sequence sequence = which == "publish" ? Sequence::publish : Sequence::create;
  const int threads = std::atoi(argv[2]);
  if (threads < 1 || threads > 256) {
    std::fprintf(stderr, "qeb_publication_floor: %s: threads are 1 to 256\n", argv[2]);
    return 2;
  }
  Dirs dirs;
  dirs.from = ::open(argv[3], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  dirs.to = ::open(argv[4], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirs.from < 0 || dirs.to < 0) {
    fail(dirs.from < 0 ? argv[3] : argv[4]);
    return 1;
  }
  const std::vector<std::string> names = namesIn(dirs.from);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    std::vector<char> buffer(kHeaderBytes + kLargestFile);
    for (std::size_t i = next++; i < names.size(); i = next++)
      if (!treat(sequence, dirs, names[i], buffer)) failed = true;
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (auto& thread : pool) thread.join();
  return failed ? 1 : 0;
}
