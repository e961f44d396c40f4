// The progress display as a terminal shows it: one line rewritten in place
// for a file of more than a few chunks, the marks for a small one, nothing
// in a quiet run; into a file or a pipe the marks stay as they are. The
// rate and the time left come from the clock: only their shape is checked.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/run_qeb.hpp"

namespace qeb::test {
namespace {

constexpr std::size_t kChunk = 20480;
constexpr std::size_t kLargeSize = 3 * 1024 * 1024 + 5;  // 154 chunks
constexpr std::size_t kSmallSize = 3 * kChunk;

const std::string kLarge = "3,145,733";

RunSpec spec(const TempDir& dir, std::vector<std::string> args) {
  RunSpec s;
  s.directory = dir.path().string();
  s.args = std::move(args);
  return s;
}

// The terminal shows "\r\n" for each line end.
std::string withPlainLineEnds(std::string text) {
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
  return text;
}

// What the terminal showed of one file's progress, from its first rewrite
// to its closing line.
std::string lineOf(const std::string& shown, const std::string& lead, const std::string& closing) {
  const std::size_t from = shown.find("\r" + lead);
  const std::size_t to = shown.find(closing, from == std::string::npos ? 0 : from);
  if (from == std::string::npos || to == std::string::npos) return {};
  return shown.substr(from, to - from);
}

void expectLine(const std::string& line, const std::string& lead, const std::string& total) {
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line.find('*'), std::string::npos) << line;
  EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  const std::regex one("\\r" + lead + "[0-9,]+ of " + total +
                       " bytes +[0-9]+%  ([0-9]+\\.[0-9]|--) MiB/s  ([0-9]+(:[0-9][0-9])+|--:--) left *");
  std::size_t rewrites = 0;
  for (std::size_t at = line.find('\r'); at != std::string::npos; ++rewrites) {
    const std::size_t next = line.find('\r', at + 1);
    const std::string part = line.substr(at, next == std::string::npos ? std::string::npos : next - at);
    EXPECT_TRUE(std::regex_match(part, one)) << part;
    if (next == std::string::npos) {
      EXPECT_NE(part.find(total + " of " + total + " bytes  100%"), std::string::npos) << part;
    }
    at = next;
  }
  EXPECT_GE(rewrites, 2u);
}

TEST(ProgressOnATerminal, ALargeFileShowsOneLineBothWays) {
  TempDir dir;
  writeFile(dir / "big.bin", randomBytes(kLargeSize, 31));
  {
    PtySession session(spec(dir, {"-e", "-kkey", "big.bin"}));
    const RunResult r = session.finish();
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::string shown = withPlainLineEnds(r.out);
    expectLine(lineOf(shown, " encrypting -->  ", "\n encryption ok !!!\n"), " encrypting -->  ", kLarge);
  }
  {
    PtySession session(spec(dir, {"-d", "-kkey", "-oback.bin", "big.QEB"}));
    const RunResult r = session.finish();
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::string shown = withPlainLineEnds(r.out);
    expectLine(lineOf(shown, " decrypting -->  ", "\n decryption ok !!!\n"), " decrypting -->  ", kLarge);
  }
  EXPECT_EQ(readFile(dir / "back.bin"), readFile(dir / "big.bin"));
}

// Many files in one run: each shows its own display and closing line, the
// small one as marks.
TEST(ProgressOnATerminal, EachFileOfARunHasItsOwnDisplay) {
  TempDir dir;
  writeFile(dir / "small.bin", randomBytes(kSmallSize, 32));
  writeFile(dir / "big.bin", randomBytes(kLargeSize, 33));
  PtySession session(spec(dir, {"-e", "-kkey", "small.bin", "big.bin", "small.bin"}));
  const RunResult r = session.finish();
  const std::string shown = withPlainLineEnds(r.out);
  const std::string marks = " encrypting -->  ***\n encryption ok !!!\n";
  const std::size_t first = shown.find(marks);
  ASSERT_NE(first, std::string::npos) << shown;
  const std::string line = lineOf(shown.substr(first + marks.size()), " encrypting -->  ", "\n encryption ok !!!\n");
  expectLine(line, " encrypting -->  ", kLarge);
}

// Quiet shows no progress at all on a terminal; into a pipe the marks stay,
// one per chunk.
TEST(ProgressOnATerminal, QuietShowsNoneAndAPipeGetsTheMarks) {
  TempDir dir;
  writeFile(dir / "big.bin", randomBytes(kLargeSize, 34));
  {
    PtySession session(spec(dir, {"-e", "-m", "-kkey", "big.bin"}));
    const RunResult r = session.finish();
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out.find("encrypting"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("encryption ok"), std::string::npos) << r.out;
  }
  const RunResult r = runQeb(dir.path().string(), {"-e", "-kkey", "-oagain.QEB", "big.bin"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::size_t chunks = (kLargeSize + kChunk - 1) / kChunk;
  std::string expected = " encrypting -->  ";
  for (std::size_t i = 1; i <= chunks; ++i) {
    expected += '*';
    if (i % 51 == 0) expected += "\n" + std::string(17, ' ');
  }
  expected += "\n encryption ok !!!\n";
  EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace qeb::test
