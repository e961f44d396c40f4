// Damaged and hostile containers through the built qeb: cut anywhere,
// every header field given every value, sizes that lie, stored names that
// try to leave the output directory or carry control bytes. Each must end
// in a documented outcome (decrypted, passed over with a message, declined,
// cannot create, wrong key), never in a crash or a hang, and must leave the
// input and everything outside the output directory as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "cipher/bytes.hpp"
#include "support/files.hpp"
#include "support/run_qeb.hpp"
#include "support/tree.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;

const std::string kKeyOption = "-kdamaged but not broken";
constexpr std::size_t kPlainSize = 100;
constexpr std::size_t kNameOffset = 26;

// File offsets of the header fields.
constexpr std::size_t kFlags = 5, kRounds = 6, kChain = 7, kMask = 8, kCheck = 9, kByte6 = 11, kByte7 = 12, kSize = 13,
                      kTime = 17, kReserved = 21, kNameLength = 25;

struct Base {
  Bytes plain;
  Bytes container;
  std::size_t bodyOffset = 0;
  Bytes body() const { return Bytes(container.begin() + static_cast<long>(bodyOffset), container.end()); }
};

// A container made by qeb itself from a file named plain.txt.
Base makeBase(std::vector<std::string> options, std::size_t size, std::uint64_t seed) {
  TempDir dir;
  Base base;
  base.plain = randomBytes(size, seed);
  writeFile(dir / "plain.txt", base.plain);
  std::vector<std::string> args{"-e", "-m", kKeyOption};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("plain.txt");
  RunResult r = runQeb(dir.path().string(), args);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  base.container = readFile(dir / "plain.QEB");
  base.bodyOffset = kNameOffset + base.container.at(kNameLength);
  return base;
}

int& decryptionsTried() {
  static int count = 0;
  return count;
}

int& listingsTried() {
  static int count = 0;
  return count;
}

struct Outcome {
  RunResult run;
  std::map<std::string, Bytes> outputs;  // by name, in the output directory
  // Passed over: exit code 1 and nothing written.
  bool passedOver() const { return run.exitCode == 1 && outputs.empty(); }
  // A body cut short: what it holds is restored, exit code 1 with a notice.
  bool cutShort() const { return run.exitCode == 1 && run.err.find(" bytes of ") != std::string::npos; }
};

bool mentions(const RunResult& r, const std::string& text) { return r.err.find(text) != std::string::npos; }

// Decrypts the container as work/damaged.QEB into work/out/ (or, without
// an output directory, into work/ itself) and checks what every outcome
// owes: no crash, a documented exit code, nothing partial left, the input
// and every file outside the output directory untouched.
Outcome decryptDamaged(const Bytes& container, std::optional<std::string> input = "y",
                       bool intoOutputDirectory = true) {
  ++decryptionsTried();
  TempDir root;
  const fs::path work = root.path() / "work";
  fs::create_directories(work / "out");
  writeFile(work / "damaged.QEB", container);
  writeText(work / "keep.txt", "a file of the user's");
  writeText(root / "above.txt", "a file one level up");
  const Tree before = snapshotTree(root.path());

  RunSpec spec;
  spec.directory = work.string();
  spec.args = {"-d", "-m", kKeyOption};
  if (intoOutputDirectory) spec.args.push_back("-oout/");
  spec.args.push_back("damaged.QEB");
  spec.input = std::move(input);
  spec.timeoutMs = 20000;
  Outcome outcome;
  outcome.run = runQeb(spec);
  const RunResult& r = outcome.run;
  const Tree after = snapshotTree(root.path());

  EXPECT_EQ(r.signal, 0) << r.err;
  const std::set<int> documented{0, 1, 2, 6};
  EXPECT_TRUE(documented.contains(r.exitCode)) << "exit " << r.exitCode << r.err;
  EXPECT_EQ(readFile(work / "damaged.QEB"), container) << "the input changed";

  const std::string outputPrefix = intoOutputDirectory ? "work/out/" : "work/";
  Tree outside = withoutPrefix(before, outputPrefix);
  Tree outsideAfter = withoutPrefix(after, outputPrefix);
  if (!intoOutputDirectory) {
    // Without -o the working directory is the output directory; what was
    // there before must still be there.
    for (const auto& [path, entry] : before)
      if (path.rfind(outputPrefix, 0) == 0) {
        auto it = after.find(path);
        EXPECT_TRUE(it != after.end() && it->second == entry) << "changed: " << path;
      }
  }
  EXPECT_EQ(outside, outsideAfter) << describeDifference(outside, outsideAfter);

  for (const auto& [path, entry] : after) {
    if (path.rfind(outputPrefix, 0) != 0 || before.contains(path)) continue;
    const std::string name = path.substr(outputPrefix.size());
    EXPECT_EQ(name.find('/'), std::string::npos) << "not directly in the output directory: " << path;
    EXPECT_EQ(entry.kind, TreeEntry::file) << path;
    outcome.outputs[name] = entry.bytes;
  }
  if (r.exitCode != 0 && !outcome.cutShort()) {
    EXPECT_TRUE(outcome.outputs.empty()) << "a partial output was left";
  }
  if (outcome.passedOver()) {
    EXPECT_FALSE(r.err.empty()) << "passed over without a word";
  }
  return outcome;
}

// Lists the container: exit 0, and nothing on standard output that a
// terminal would take as a control code.
RunResult listDamaged(const Bytes& container) {
  ++listingsTried();
  TempDir dir;
  writeFile(dir / "damaged.QEB", container);
  RunSpec spec;
  spec.directory = dir.path().string();
  spec.args = {"damaged.QEB"};
  spec.timeoutMs = 20000;
  RunResult r = runQeb(spec);
  EXPECT_EQ(r.signal, 0) << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.err;
  for (char c : r.out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\n') {
      EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << "control byte " << int(byte) << " listed";
    }
  }
  EXPECT_EQ(readFile(dir / "damaged.QEB"), container) << "listing changed the input";
  return r;
}

// The same container as one made before the check record: zeros there.
Bytes withoutRecord(Bytes file) {
  std::fill(file.begin() + kReserved, file.begin() + kReserved + 4, 0);
  return file;
}

// Decrypting a container whose record no longer matches: passed over with
// the notice, nothing written.
void expectMismatch(const Outcome& o) {
  EXPECT_TRUE(o.passedOver()) << o.run.err;
  EXPECT_TRUE(mentions(o.run, "does not decrypt to the data its check record vouches for")) << o.run.err;
}

Bytes withByte(Bytes file, std::size_t at, std::uint8_t value) {
  file.at(at) = value;
  return file;
}

Bytes with32(Bytes file, std::size_t at, std::uint32_t value) {
  store32_le(&file.at(at), value);
  return file;
}

// The only output of a decryption, or nothing.
std::optional<Bytes> soleOutput(const Outcome& o) {
  if (o.outputs.size() != 1) return std::nullopt;
  return o.outputs.begin()->second;
}

class Damaged : public ::testing::Test {
 protected:
  static void TearDownTestSuite() {
    std::cout << "[ damaged ] runs so far: " << decryptionsTried() << " decryptions and " << listingsTried()
              << " listings of damaged containers\n";
  }
};

// With a check record a body cut short is passed over, nothing written;
// without one (a container made before it) its whole blocks are restored.
TEST_F(Damaged, CutAnywhereIsPassedOverOrGivesWhatIsThere) {
  for (const auto& options : std::vector<std::vector<std::string>>{{"-a1", "-c1"}, {"-a7", "-c2"}})
    for (bool record : {true, false}) {
      const Base made = makeBase(options, kPlainSize, 1);
      const Bytes container = record ? made.container : withoutRecord(made.container);
      const std::size_t bodyOffset = made.bodyOffset;
      for (std::size_t length = 0; length <= container.size(); ++length) {
        SCOPED_TRACE("cut to " + std::to_string(length) + " bytes, " + options[0] + options[1] +
                     (record ? "" : ", no record"));
        const Bytes cut(container.begin(), container.begin() + static_cast<long>(length));
        Outcome o = decryptDamaged(cut);
        if (length < bodyOffset) {
          // Inside the magic, the header or the name: not a container.
          EXPECT_TRUE(o.passedOver());
          EXPECT_TRUE(mentions(o.run, "is not a container")) << o.run.err;
          continue;
        }
        const std::size_t body = length - bodyOffset;
        const bool wholeBody = body >= (kPlainSize + 7) / 8 * 8;
        if (record && !wholeBody) {
          expectMismatch(o);
          if (length == bodyOffset) listDamaged(cut);
          continue;
        }
        EXPECT_EQ(o.run.exitCode, wholeBody ? 0 : 1) << o.run.err;
        EXPECT_EQ(o.cutShort(), !wholeBody) << o.run.err;
        std::optional<Bytes> out = soleOutput(o);
        ASSERT_TRUE(out.has_value());
        // The whole blocks that are there, never beyond the size.
        EXPECT_EQ(out->size(), wholeBody ? kPlainSize : body / 8 * 8);
        const std::size_t whole = std::min(kPlainSize, body / 8 * 8);
        EXPECT_TRUE(std::equal(made.plain.begin(), made.plain.begin() + static_cast<long>(whole), out->begin()))
            << "the whole blocks that are there decrypt";
        if (length == bodyOffset || length == container.size()) listDamaged(cut);
      }
    }
}

// A container without a record, as every one made before it.
TEST_F(Damaged, CutAcrossChunksKeepsTheWholeBlocksBeforeTheCut) {
  const std::size_t size = 20480 + 100;
  Base base = makeBase({"-a3", "-c2"}, size, 2);
  base.container = withoutRecord(base.container);
  for (std::size_t body : {std::size_t{1}, std::size_t{20479}, std::size_t{20480}, std::size_t{20481},
                           std::size_t{20487}, std::size_t{20488}, std::size_t{20583}}) {
    SCOPED_TRACE("body cut to " + std::to_string(body));
    Bytes cut(base.container.begin(), base.container.begin() + static_cast<long>(base.bodyOffset + body));
    Outcome o = decryptDamaged(cut);
    ASSERT_TRUE(o.cutShort()) << o.run.err;
    std::optional<Bytes> out = soleOutput(o);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->size(), body / 8 * 8);
    EXPECT_NE(o.run.err.find(": " + std::to_string(body / 8 * 8) + " bytes of " + std::to_string(size) + " restored"),
              std::string::npos)
        << o.run.err;
    const std::size_t whole = body / 8 * 8;
    EXPECT_TRUE(std::equal(base.plain.begin(), base.plain.begin() + static_cast<long>(whole), out->begin()));
  }
}

TEST_F(Damaged, EveryFlagsValue) {
  const Base base = makeBase({"-a1", "-t+"}, kPlainSize, 3);
  for (int flags = 0; flags <= 255; ++flags) {
    SCOPED_TRACE("flags " + std::to_string(flags));
    const Bytes file = withByte(base.container, kFlags, static_cast<std::uint8_t>(flags));
    Outcome o = decryptDamaged(file, "y");
    if ((flags & 0xF0) != 0) {
      // Asked about only at a terminal; here there is none, and the "y"
      // on standard input is no answer.
      EXPECT_TRUE(o.passedOver()) << o.run.err;
      EXPECT_TRUE(mentions(o.run, "no terminal to confirm")) << o.run.err;
      EXPECT_FALSE(mentions(o.run, "(y/n)")) << o.run.err;
      listDamaged(file);
      continue;
    }
    EXPECT_EQ(o.run.exitCode, 0) << o.run.err;
    if ((flags & 8) == 0) {
      // The name is stored plain: the file comes back under it.
      ASSERT_EQ(o.outputs.size(), 1u);
      ASSERT_TRUE(o.outputs.contains("PLAIN.TXT"));
      EXPECT_EQ(o.outputs["PLAIN.TXT"], base.plain);
    } else if (std::optional<Bytes> out = soleOutput(o)) {
      // A "hidden" name deciphers to some bytes: a name of its own or none.
      EXPECT_EQ(*out, base.plain);
    } else {
      EXPECT_TRUE(o.passedOver());
    }
    listDamaged(file);
  }
}

TEST_F(Damaged, UnknownFlagsUnconfirmedLeaveNothing) {
  const Base base = makeBase({}, kPlainSize, 4);
  for (std::optional<std::string> answer : std::vector<std::optional<std::string>>{"y", "n", std::nullopt}) {
    Outcome o = decryptDamaged(withByte(base.container, kFlags, 0x17), answer);
    EXPECT_EQ(o.run.exitCode, 1) << o.run.err;
    EXPECT_TRUE(o.outputs.empty());
  }
}

TEST_F(Damaged, EveryRoundCount) {
  const Base feal = makeBase({"-a1", "-r=8"}, kPlainSize, 5);
  const Base noFeal = makeBase({"-a6"}, kPlainSize, 5);
  for (int rounds = 0; rounds <= 255; ++rounds) {
    SCOPED_TRACE("rounds " + std::to_string(rounds));
    const bool defined = rounds >= 2 && rounds <= 72 && rounds % 2 == 0;
    const Bytes file = withByte(feal.container, kRounds, static_cast<std::uint8_t>(rounds));
    Outcome o = decryptDamaged(file);
    EXPECT_EQ(o.run.exitCode, rounds == 8 ? 0 : 1) << o.run.err;
    if (!defined) {
      EXPECT_TRUE(o.passedOver());
      EXPECT_TRUE(mentions(o.run, "round count")) << o.run.err;
    } else if (rounds != 8) {
      expectMismatch(o);
      // Without a record the header's count is used, and gives noise.
      Outcome old = decryptDamaged(withoutRecord(file));
      std::optional<Bytes> out = soleOutput(old);
      ASSERT_TRUE(out.has_value());
      EXPECT_EQ(out->size(), kPlainSize);
      EXPECT_NE(*out, feal.plain) << "the header's round count is the one used";
    } else {
      EXPECT_EQ(soleOutput(o), std::optional<Bytes>(feal.plain));
    }
    listDamaged(file);
    // Without FEAL-N the byte plays no part.
    Outcome other = decryptDamaged(withByte(noFeal.container, kRounds, static_cast<std::uint8_t>(rounds)));
    EXPECT_EQ(soleOutput(other), std::optional<Bytes>(noFeal.plain));
  }
}

TEST_F(Damaged, EveryChainMode) {
  const Base base = makeBase({"-a1", "-c1"}, kPlainSize, 6);
  const Bytes body = base.body();
  for (int chain = 0; chain <= 255; ++chain) {
    SCOPED_TRACE("chain mode " + std::to_string(chain));
    const Bytes file = withByte(base.container, kChain, static_cast<std::uint8_t>(chain));
    if (chain != 1) expectMismatch(decryptDamaged(file));
    // Without a record, what the chain mode makes of the body is written.
    Outcome o = decryptDamaged(withoutRecord(file));
    ASSERT_EQ(o.run.exitCode, 0) << o.run.err;
    std::optional<Bytes> out = soleOutput(o);
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(out->size(), kPlainSize);
    if (chain == 1) EXPECT_EQ(*out, base.plain);
    else if (chain == 2) EXPECT_NE(*out, base.plain);
    else EXPECT_TRUE(std::equal(out->begin(), out->end(), body.begin())) << "no cipher: copied through";
    listDamaged(file);
  }
}

TEST_F(Damaged, EveryCipherMask) {
  const Base base = makeBase({"-a1", "-c1"}, kPlainSize, 7);
  const Bytes body = base.body();
  for (int mask = 0; mask <= 255; ++mask) {
    SCOPED_TRACE("cipher mask " + std::to_string(mask));
    const Bytes file = withByte(base.container, kMask, static_cast<std::uint8_t>(mask));
    // 0 stands for FEAL-N alone; bits above the three ciphers select nothing.
    const int ciphers = mask == 0 ? 1 : mask & 7;
    if (ciphers != 1) expectMismatch(decryptDamaged(file));
    Outcome o = decryptDamaged(ciphers == 1 ? file : withoutRecord(file));
    ASSERT_EQ(o.run.exitCode, 0) << o.run.err;
    std::optional<Bytes> out = soleOutput(o);
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(out->size(), kPlainSize);
    if (ciphers == 1) EXPECT_EQ(*out, base.plain);
    else if (ciphers == 0) EXPECT_TRUE(std::equal(out->begin(), out->end(), body.begin()));
    else EXPECT_NE(*out, base.plain);
    listDamaged(file);
  }
}

TEST_F(Damaged, EveryNameLength) {
  const Base base = makeBase({"-a5", "-c2"}, 300, 8);
  for (int length = 0; length <= 255; ++length) {
    SCOPED_TRACE("name length " + std::to_string(length));
    const Bytes file = withByte(base.container, kNameLength, static_cast<std::uint8_t>(length));
    Outcome o = decryptDamaged(file);
    if (kNameOffset + static_cast<std::size_t>(length) > file.size()) {
      EXPECT_TRUE(o.passedOver());
      EXPECT_TRUE(mentions(o.run, "is not a container")) << o.run.err;
    } else if (std::optional<Bytes> out = soleOutput(o)) {
      // The name field ate into the body: less is deciphered, never more.
      const std::size_t rest = file.size() - kNameOffset - static_cast<std::size_t>(length);
      EXPECT_LE(out->size(), (rest + 7) / 8 * 8);
    } else {
      EXPECT_TRUE(o.passedOver()) << o.run.err;
    }
    listDamaged(file);
  }
}

TEST_F(Damaged, SizesThatLie) {
  const Base base = makeBase({"-a2", "-c2"}, kPlainSize, 9);
  const std::size_t bodySize = base.body().size();  // 104
  const std::int64_t cases[] = {
      std::numeric_limits<std::int32_t>::min(), -20480, -1, 0, 1, 7, 8, 99, 100, 101, 104, 105, 20480, 20481,
      std::numeric_limits<std::int32_t>::max()};
  for (std::int64_t size : cases) {
    SCOPED_TRACE("stored size " + std::to_string(size));
    const Bytes file = with32(base.container, kSize, static_cast<std::uint32_t>(size));
    // The record holds the size: another one does not match it.
    if (size != static_cast<std::int64_t>(kPlainSize)) expectMismatch(decryptDamaged(file));
    Outcome o = decryptDamaged(withoutRecord(file));
    // A size beyond the body's last whole block: the body is cut short.
    ASSERT_EQ(o.run.exitCode, size > static_cast<std::int64_t>(bodySize) ? 1 : 0) << o.run.err;
    std::optional<Bytes> out = soleOutput(o);
    ASSERT_TRUE(out.has_value()) << "an empty output is still an output";
    const std::size_t expected = size <= 0 ? 0 : std::min(static_cast<std::size_t>(size), bodySize);
    EXPECT_EQ(out->size(), expected);
    const std::size_t plainPart = std::min(expected, kPlainSize);
    EXPECT_TRUE(std::equal(base.plain.begin(), base.plain.begin() + static_cast<long>(plainPart), out->begin()));
    listDamaged(file);
  }
}

TEST_F(Damaged, KeyCheckBytes) {
  const Base base = makeBase({}, kPlainSize, 10);
  for (auto [at, flip] : std::vector<std::pair<std::size_t, std::uint8_t>>{
           {kCheck, 1}, {kCheck, 0x80}, {kCheck + 1, 1}, {kCheck + 1, 0xFF}}) {
    Bytes file = base.container;
    file[at] ^= flip;
    Outcome o = decryptDamaged(file);
    EXPECT_EQ(o.run.exitCode, 6) << o.run.err;
    EXPECT_TRUE(mentions(o.run, "the key does not match")) << o.run.err;
    listDamaged(file);
  }
}

TEST_F(Damaged, CarriedBytesAndTimesChangeNothingElse) {
  const Base base = makeBase({"-a4", "-t+"}, kPlainSize, 11);
  std::vector<Bytes> variants{withoutRecord(base.container)};  // no record: decrypted as before
  for (std::size_t at : {kByte6, kByte7})
    for (int value : {0x00, 0x02, 0x7F, 0x80, 0xFF})
      variants.push_back(withByte(base.container, at, static_cast<std::uint8_t>(value)));
  for (std::uint32_t time : {0x80000000u, 0xFFFFFFFFu, 0u, 1u, 0x7FFFFFFFu})
    variants.push_back(with32(base.container, kTime, time));
  for (const Bytes& file : variants) {
    Outcome o = decryptDamaged(file);
    ASSERT_EQ(o.run.exitCode, 0) << o.run.err;
    EXPECT_EQ(soleOutput(o), std::optional<Bytes>(base.plain));
    listDamaged(file);
  }
}

TEST_F(Damaged, AnyOtherRecordIsAMismatch) {
  const Base base = makeBase({"-a4"}, kPlainSize, 11);
  for (std::size_t at : {kReserved, kReserved + 1, kReserved + 2, kReserved + 3})
    for (int value : {0x00, 0x02, 0x7F, 0x80, 0xFF}) {
      if (base.container[at] == value) continue;
      SCOPED_TRACE("byte " + std::to_string(at) + " = " + std::to_string(value));
      const Bytes file = withByte(base.container, at, static_cast<std::uint8_t>(value));
      expectMismatch(decryptDamaged(file));
      listDamaged(file);
    }
}

// A container whose stored name field holds `name` (plain, flag bit 3 clear).
Bytes withStoredName(const Base& base, const std::string& name) {
  const Bytes body = base.body();
  // Byte by byte into room made at once (GCC 12 at -O3 misreads a range
  // insertion here as out of bounds).
  Bytes file;
  file.reserve(kNameOffset + name.size() + body.size());
  for (std::size_t i = 0; i < kNameOffset; ++i) file.push_back(base.container[i]);
  file[kNameLength] = static_cast<std::uint8_t>(name.size());
  file[kFlags] = static_cast<std::uint8_t>(file[kFlags] & ~8);
  for (char c : name) file.push_back(static_cast<std::uint8_t>(c));
  for (std::uint8_t b : body) file.push_back(b);
  return file;
}

struct NameCase {
  std::string stored;
  std::string restored;  // empty: passed over
  std::string listed;    // the name column of the listing
};

TEST_F(Damaged, StoredNamesNeverLeaveTheOutputDirectory) {
  const Base base = makeBase({}, kPlainSize, 12);
  using namespace std::string_literals;
  const NameCase cases[] = {
      {"../ESCAPE", "ESCAPE", "../ESCAPE"},
      {"../../../X", "X", "../../../X"},
      {"/etc/PASSWD", "PASSWD", "/etc/PASSWD"},
      {"A/B/C.TXT", "C.TXT", "A/B/C.TXT"},
      // A backslash and a colon are bytes of a name here, never a
      // directory or a drive.
      {"A\\B.TXT", "A\\B.TXT", "A\\B.TXT"},
      {"C:DRIVE.TXT", "C:DRIVE.TXT", "C:DRIVE.TXT"},
      {"..", "", ".."},
      {".", "", "."},
      {"", "", ""},
      {"/", "", "/"},
      {"X/..", "", "X/.."},
      {"../", "", "../"},
      {"...", "...", "..."},
      {"A\x01"
       "B",
       "A?B", "A?B"},
      {"\x1b[2J", "?[2J", "?[2J"},
      {"X\x7f", "X?", "X?"},
      {"X\0Y"s, "X?Y", "X?Y"},
      {"\n", "?", "?"},
      {"LONGNAME1234.TXT", "LONGNAME1234", "LONGNAME1234"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE("stored name \"" + c.stored + "\"");
    const Bytes file = withStoredName(base, c.stored);
    for (bool intoOutputDirectory : {true, false}) {
      Outcome o = decryptDamaged(file, "y", intoOutputDirectory);
      EXPECT_EQ(o.run.exitCode, c.restored.empty() ? 1 : 0) << o.run.err;
      if (c.restored.empty()) {
        EXPECT_TRUE(o.passedOver()) << o.run.err;
        EXPECT_TRUE(mentions(o.run, "stored name")) << o.run.err;
      } else {
        ASSERT_EQ(o.outputs.size(), 1u) << o.run.err;
        EXPECT_EQ(o.outputs.begin()->first, c.restored);
        EXPECT_EQ(o.outputs.begin()->second, base.plain);
      }
    }
    RunResult listed = listDamaged(file);
    EXPECT_NE(
        listed.out.find("\n " + c.listed + std::string(12 - std::min<std::size_t>(12, c.listed.size()), ' ') + " "),
        std::string::npos)
        << listed.out;
  }
}

}  // namespace
}  // namespace qeb::test
