// A soak through the built qeb: thousands of random runs (encrypt, decrypt,
// list, with random options) over a small directory whose names collide,
// with faults injected into some of them (file-size limits, signals and
// kill -9, damaged copies of containers, a wrong key, an input that grows
// while qeb may be reading it). After every run each original
// content must still be recoverable from what is on disk: as a plain file,
// or as a container or headerless file that deciphers to it, however deep.
//   QEB_SOAK_RUNS  number of runs (default 2000)
//   QEB_SOAK_SEED  seed of the run sequence (default fixed, printed)
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "cipher/bytes.hpp"
#include "cipher/cascade.hpp"
#include "container/key.hpp"
#include "container/keycheck.hpp"
#include "fileops/output_paths.hpp"
#include "support/background.hpp"
#include "support/decipher.hpp"
#include "support/files.hpp"
#include "support/run_qeb.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

const std::string kKeyText = "soak key";
const std::string kWrongKeyText = "not the soak key";
// Headerless files record no cipher choice: the soak makes them all with
// these options so that any of them can be deciphered again.
const std::vector<std::string> kHeaderlessCiphers = {"-a5", "-c2", "-r=16"};
constexpr unsigned kHeaderlessMask = 5;
constexpr int kHeaderlessChain = 2, kHeaderlessRounds = 16;
constexpr int kMaxDepth = 64;  // containers of containers of ...

std::uint64_t environmentNumber(const char* name, std::uint64_t fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return fallback;
  return std::strtoull(value, nullptr, 10);
}

// What a file's bytes give back under the soak key: the plain text of a
// container, and of a headerless file. Either may be absent.
std::vector<Bytes> decodings(const Key& key, const std::array<std::uint8_t, 2>& check, const Bytes& file) {
  std::vector<Bytes> out;
  if (file.size() >= 26 && std::equal(file.begin(), file.begin() + 5, "QEB01") && file[9] == check[0] &&
      file[10] == check[1] && file.size() >= 26u + file[25]) {
    unsigned mask = file[8] == 0 ? 1 : file[8] & 7u;
    const int rounds = file[6];
    const bool fealOk = !(mask & 1) || (rounds >= 2 && rounds <= 72 && rounds % 2 == 0);
    const auto size = static_cast<std::int32_t>(load32_le(&file[13]));
    Bytes body(file.begin() + 26 + file[25], file.end());
    if (fealOk && body.size() % 8 == 0 && size >= 0 && static_cast<std::size_t>(size) <= body.size()) {
      decipherInPlace(key, mask, file[7], rounds, body);
      body.resize(static_cast<std::size_t>(size));
      out.push_back(std::move(body));
    }
  }
  if (!file.empty() && file.size() % 8 == 0) {
    Bytes plain = file;
    decipherInPlace(key, kHeaderlessMask, kHeaderlessChain, kHeaderlessRounds, plain);
    const std::uint8_t count = plain.back();
    if (count < 8) {
      plain.resize(plain.size() - 8 + count);
      out.push_back(std::move(plain));
    }
  }
  return out;
}

// Orders byte strings by length, then bytes (a loop: GCC 12 at -O3 warns
// wrongly about the memcmp of the standard ordering here).
struct ShorterFirst {
  bool operator()(const Bytes& a, const Bytes& b) const {
    if (a.size() != b.size()) return a.size() < b.size();
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) return a[i] < b[i];
    return false;
  }
};

struct Figures {
  int runs = 0, encrypt = 0, decrypt = 0, list = 0;
  int originals = 0;
  int sizeLimits = 0, signalsSent = 0, kills = 0, damagedCopies = 0, wrongKeys = 0, grownInputs = 0;
  int endedBySignal = 0, failures = 0;  // runs that ended by our signal / with exit 2, 3, 6
  int lost = 0, droppedOnRequest = 0, replacedByRawOutputs = 0, crashes = 0;
  int faults() const { return sizeLimits + signalsSent + damagedCopies + wrongKeys + grownInputs; }
};

class Soak {
 public:
  explicit Soak(std::uint64_t seed) : random_(seed) {
    EXPECT_EQ(deriveKey(kKeyText, key_), KeyResult::ok);
    makeKeyCheck(key_, check_);
    fs::create_directories(dir_.path() / "sub");
    fs::create_directories(dir_.path() / "out");
  }

  void step();
  const Figures& figures() const { return figures_; }

 private:
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
  bool chance(double p) { return std::bernoulli_distribution(p)(random_); }

  std::vector<std::string> files() const;
  std::string describeFiles() const;  // names and sizes, for a report
  // For every original still followed, the files that give it back.
  std::map<int, std::set<std::string>> holders() const;
  void addOriginal();
  std::vector<std::string> randomOptions(bool decrypting, bool& headerless, bool& deletes);

  TempDir dir_;
  std::mt19937_64 random_;
  Key key_{};
  std::array<std::uint8_t, 2> check_{};
  std::map<int, Bytes> originals_;  // followed contents by number
  Figures figures_;
  int copies_ = 0;
  // Deciphering is the costly part of a check; most files stay as they are.
  mutable std::map<Bytes, std::vector<Bytes>, ShorterFirst> decoded_;
  // The holders found after the last run, while nothing else has changed.
  std::optional<std::map<int, std::set<std::string>>> lastHolders_;
};

std::vector<std::string> Soak::files() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir_.path()))
    if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), dir_.path()).generic_string());
  std::sort(names.begin(), names.end());  // the order of the directory is not ours
  return names;
}

std::string Soak::describeFiles() const {
  std::string text;
  for (const std::string& name : files())
    text += "  " + name + " " + std::to_string(fs::file_size(dir_.path() / name)) + "\n";
  return text;
}

std::map<int, std::set<std::string>> Soak::holders() const {
  std::map<int, std::set<std::string>> found;
  for (const std::string& name : files()) {
    std::vector<Bytes> level{readFile(dir_.path() / name)};
    std::set<Bytes, ShorterFirst> seen;
    for (int depth = 0; depth <= kMaxDepth && !level.empty(); ++depth) {
      std::vector<Bytes> next;
      for (Bytes& bytes : level) {
        if (!seen.insert(bytes).second) continue;
        for (const auto& [number, content] : originals_)
          if (bytes == content) found[number].insert(name);
        auto known = decoded_.find(bytes);
        if (known == decoded_.end()) known = decoded_.emplace(bytes, decodings(key_, check_, bytes)).first;
        next.insert(next.end(), known->second.begin(), known->second.end());
      }
      level = std::move(next);
    }
  }
  return found;
}

// A new content under one of a few names that collide in every way the
// program knows: the same stored name, the same output name, a name that
// is already a container's.
void Soak::addOriginal() {
  static const char* names[] = {"a.txt",     "A.TXT",     "a.dat", "a.QEB", "b",     "B.QEB",
                                "sub/a.txt", "sub/A.TXT", "c.OLD", "c.txt", "X.$$$", "report.txt"};
  const std::string name = names[pick(std::size(names))];
  if (fs::exists(dir_.path() / name)) return;  // never over a file of the soak
  // Mostly small; now and then one that crosses the 20,480-byte chunk.
  const std::size_t small[] = {0, 1, 7, 8, 9, 100, 1000, 4096};
  const std::size_t large[] = {20479, 20480, 20481, 30000};
  const std::size_t size = chance(0.15) ? large[pick(std::size(large))] : small[pick(std::size(small))];
  Bytes content = randomBytes(size, random_());
  writeFile(dir_.path() / name, content);
  originals_[figures_.originals++] = std::move(content);
}

std::vector<std::string> Soak::randomOptions(bool decrypting, bool& headerless, bool& deletes) {
  std::vector<std::string> options;
  headerless = chance(0.2);
  if (headerless) {
    options.push_back("-n-");
    options.insert(options.end(), kHeaderlessCiphers.begin(), kHeaderlessCiphers.end());
  } else if (!decrypting) {
    if (chance(0.7)) options.push_back("-a" + std::to_string(1 + pick(7)));
    if (chance(0.5)) options.push_back("-c" + std::to_string(1 + pick(2)));
    if (chance(0.4))
      options.push_back(chance(0.5) ? "-r" + std::to_string(1 + pick(6)) : "-r=" + std::to_string(2 * (1 + pick(32))));
    if (chance(0.3)) options.push_back(chance(0.7) ? "-f" : "-f-");
  }
  if (chance(0.3)) options.push_back(chance(0.5) ? "-t" : "-t+");
  deletes = false;
  if (chance(0.3)) {
    options.push_back(chance(0.5) ? "-s" : "-s1");
    deletes = true;
  }
  if (chance(0.35)) {
    static const char* outputs[] = {"-oout/", "-osub/", "-oout/NEW", "-oNEW", "-o./", "-oout/ALL.QEB"};
    options.push_back(outputs[pick(std::size(outputs))]);
  }
  return options;
}

void Soak::step() {
  if (originals_.empty() || chance(0.08)) {
    addOriginal();
    lastHolders_.reset();
  }
  std::vector<std::string> present = files();
  if (present.empty()) return;

  const std::map<int, std::set<std::string>> before = lastHolders_ ? *lastHolders_ : holders();
  const std::string listingBefore = describeFiles();
  const int kind = static_cast<int>(pick(9));  // 0-3 encrypt, 4-7 decrypt, 8 list
  const bool decrypting = kind >= 4 && kind <= 7;
  bool headerless = false, deletes = false;
  RunSpec spec;
  spec.directory = dir_.path().string();
  spec.timeoutMs = 30000;
  if (kind <= 7) {
    spec.args = {decrypting ? "-d" : "-e", "-m"};
    const std::vector<std::string> options = randomOptions(decrypting, headerless, deletes);
    spec.args.insert(spec.args.end(), options.begin(), options.end());
    if (decrypting && chance(0.03)) {
      spec.args.push_back("-k" + kWrongKeyText);
      ++figures_.wrongKeys;
    } else {
      spec.args.push_back("-k" + kKeyText);
    }
  } else {
    if (chance(0.5)) spec.args.push_back("-f");  // list mode takes options too
  }

  std::vector<std::string> inputs;
  const std::size_t count = 1 + pick(std::min<std::size_t>(3, present.size()));
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& name = present[pick(present.size())];
    if (std::find(inputs.begin(), inputs.end(), name) == inputs.end()) inputs.push_back(name);
  }
  // A damaged copy of a container: the original stays as it is.
  if (chance(0.05)) {
    const Bytes source = readFile(dir_.path() / inputs.front());
    if (source.size() >= 26 && std::equal(source.begin(), source.begin() + 5, "QEB01")) {
      Bytes damaged = source;
      damaged[pick(damaged.size())] = static_cast<std::uint8_t>(random_());
      if (chance(0.5)) damaged.resize(pick(damaged.size() + 1));
      const std::string name = "damaged" + std::to_string(copies_++) + ".QEB";
      writeFile(dir_.path() / name, damaged);
      inputs.push_back(name);
      ++figures_.damagedCopies;
    }
  }
  spec.args.insert(spec.args.end(), inputs.begin(), inputs.end());

  if (kind <= 7 && chance(0.05)) {
    spec.fileSizeLimit = static_cast<rlim_t>(pick(40000));
    ++figures_.sizeLimits;
  }
  if (kind <= 7 && chance(0.05)) {
    static const int signals[] = {SIGINT, SIGTERM, SIGKILL};
    spec.signalToSend = signals[pick(std::size(signals))];
    spec.signalAfterMs = static_cast<int>(pick(15));
    ++figures_.signalsSent;
    if (spec.signalToSend == SIGKILL) ++figures_.kills;
  }
  // An input that grows while the run may be reading it: whatever the
  // moment, what it holds in the end must survive the run.
  // A name of its own each time: the soak never changes a content it follows.
  std::optional<Background> appender;
  std::string grown;
  if (kind <= 7 && chance(0.04)) {
    const std::string name = "grow" + std::to_string(figures_.grownInputs) + ".txt";
    writeFile(dir_.path() / name, randomBytes(4096, random_()));
    spec.args.push_back(name);
    inputs.push_back(name);
    const std::string delay = "0.00" + std::to_string(pick(10));
    appender.emplace(shell("sleep " + delay + "; head -c 1000 /dev/urandom >> " + name), dir_.path().string());
    grown = name;
    ++figures_.grownInputs;
  }

  RunResult r = runQeb(spec);
  if (appender) appender->wait();
  if (!grown.empty()) {
    // What the file holds now is a content of its own; before the append
    // it was the soak's doing, not the run's, to change it.
    lastHolders_.reset();
    const fs::path grownPath = dir_.path() / grown;
    if (fs::exists(grownPath)) originals_[figures_.originals++] = readFile(grownPath);
  }
  ++figures_.runs;
  (kind <= 3 ? figures_.encrypt : decrypting ? figures_.decrypt : figures_.list)++;
  std::string command;
  for (const auto& a : spec.args) command += " " + a;

  const bool ourSignal = spec.signalToSend != 0 && r.signal == spec.signalToSend;
  if (ourSignal) ++figures_.endedBySignal;
  const std::set<int> documented{0, 1, 2, 3, 6};
  if ((r.signal != 0 && !ourSignal) || (r.signal == 0 && !documented.contains(r.exitCode))) {
    ++figures_.crashes;
    ADD_FAILURE() << "run " << figures_.runs << ":" << command << " ended with exit " << r.exitCode << " signal "
                  << r.signal << "\n"
                  << r.err;
  }
  if (r.signal == 0 && r.exitCode != 0) ++figures_.failures;

  const std::map<int, std::set<std::string>> after = holders();
  for (auto it = originals_.begin(); it != originals_.end();) {
    if (after.contains(it->first)) {
      ++it;
      continue;
    }
    // Gone: allowed only when this run was asked to delete its sources and
    // one of them was the content's last holder (a plain file deciphered
    // "headerless" into noise, for one: the program cannot know).
    bool asked = false;
    if (deletes && before.contains(it->first))
      for (const std::string& holder : before.at(it->first))
        if (std::find(inputs.begin(), inputs.end(), holder) != inputs.end()) asked = true;
    // No version at an output name is ever replaced: with both backup
    // names taken the file is passed over. Only a headerless decryption
    // of an input that is its own output consumes that input (no key
    // check can tell a wrong key there).
    bool overwrittenRaw = headerless && decrypting && before.contains(it->first);
    if (overwrittenRaw) {
      std::optional<std::string> outputSpec;
      for (const std::string& arg : spec.args)
        if (arg.rfind("-o", 0) == 0) outputSpec = arg.substr(2);
      std::set<std::string> outputs;
      for (const std::string& input : inputs)
        outputs.insert(fs::path(deriveOutputPath(OutputKind::headerlessPlain, input, outputSpec, inputs.size(), {}))
                           .lexically_normal()
                           .generic_string());
      for (const std::string& holder : before.at(it->first))
        if (!outputs.contains(holder)) overwrittenRaw = false;
    }
    if (asked) {
      ++figures_.droppedOnRequest;
    } else if (overwrittenRaw) {
      ++figures_.replacedByRawOutputs;
    } else {
      ++figures_.lost;
      std::string held;
      if (before.contains(it->first))
        for (const auto& h : before.at(it->first)) held += " " + h;
      ADD_FAILURE() << "run " << figures_.runs << ":" << command << " lost original " << it->first << " (held before by"
                    << held << ")\n"
                    << r.err << "before:\n"
                    << listingBefore << "after:\n"
                    << describeFiles();
    }
    it = originals_.erase(it);
  }
  // Keeps the directory small: the soak itself removes a file whose
  // contents are all held elsewhere as well.
  lastHolders_ = after;
  if (present.size() > 30) {
    const std::vector<std::string> now = files();
    const std::string& victim = now[pick(now.size())];
    bool needed = false;
    for (const auto& [number, names] : after)
      if (names.size() == 1 && names.contains(victim)) needed = true;
    if (!needed) {
      fs::remove(dir_.path() / victim);
      lastHolders_.reset();
    }
  }
}

TEST(Soak, NoRunLosesAnOriginalContent) {
  const std::uint64_t seed = environmentNumber("QEB_SOAK_SEED", 20261222);
  const std::uint64_t runs = environmentNumber("QEB_SOAK_RUNS", 2000);
  std::cout << "[ soak ] seed " << seed << " (QEB_SOAK_SEED), " << runs << " runs (QEB_SOAK_RUNS)\n";
  Soak soak(seed);
  for (std::uint64_t i = 0; i < runs && !::testing::Test::HasFatalFailure(); ++i) soak.step();
  const Figures& f = soak.figures();
  std::cout << "[ soak ] runs " << f.runs << " (encrypt " << f.encrypt << ", decrypt " << f.decrypt << ", list "
            << f.list << ")\n"
            << "[ soak ] original files " << f.originals << "\n"
            << "[ soak ] faults injected " << f.faults() << " (size limits " << f.sizeLimits << ", signals "
            << f.signalsSent << " of them kill -9 " << f.kills << ", damaged copies " << f.damagedCopies
            << ", wrong keys " << f.wrongKeys << ", inputs grown while read " << f.grownInputs << ")\n"
            << "[ soak ] runs ended by the signal sent " << f.endedBySignal << ", runs ended with an error exit "
            << f.failures << "\n"
            << "[ soak ] contents deleted as a run asked " << f.droppedOnRequest << ", replaced by headerless outputs "
            << f.replacedByRawOutputs << "\n"
            << "[ soak ] crashes " << f.crashes << ", contents lost " << f.lost << "\n";
  EXPECT_EQ(f.crashes, 0);
  EXPECT_EQ(f.lost, 0);
  EXPECT_EQ(f.runs, static_cast<int>(runs));
}

}  // namespace
}  // namespace qeb::test
