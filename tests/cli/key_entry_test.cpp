// Typing the key at a real terminal: no echo, the confirming entry, the
// messages that start it again, Esc, and the terminal as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "driver/messages.hpp"
#include "support/files.hpp"
#include "support/run_qeb.hpp"

namespace qeb::test {
namespace {

class KeyEntry : public ::testing::Test {
 protected:
  void SetUp() override { writeText(dir_ / "note.txt", "a private note"); }

  RunSpec spec(std::vector<std::string> args) {
    RunSpec s;
    s.directory = dir_.path().string();
    s.args = std::move(args);
    return s;
  }

  static void expectEchoOff(const PtySession& session) {
    termios t = session.settings();
    EXPECT_EQ(t.c_lflag & ECHO, 0u) << "typing is shown";
    EXPECT_EQ(t.c_lflag & ICANON, 0u);
    EXPECT_NE(t.c_lflag & ISIG, 0u) << "Ctrl-C must still interrupt";
  }

  static void expectRestored(const PtySession& session) {
    termios t = session.settings();
    EXPECT_NE(t.c_lflag & ECHO, 0u) << "echo not restored";
    EXPECT_NE(t.c_lflag & ICANON, 0u) << "line mode not restored";
  }

  // The container decrypts with this key given on the command line.
  void expectKeyIs(const std::string& key) {
    RunResult r = runQeb(dir_.path().string(), {"-d", "-m", "-k" + key, "-odec", "note.QEB"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readText(dir_ / "dec"), "a private note");
  }

  TempDir dir_;
};

TEST_F(KeyEntry, EncryptionAsksTwiceAndShowsNothingTyped) {
  PtySession session(spec({"-e", "-m", "note.txt"}));
  ASSERT_TRUE(session.waitFor("Key: ")) << session.transcript();
  expectEchoOff(session);
  session.send("s3cret phrase\r");
  ASSERT_TRUE(session.waitFor("Key again: ")) << session.transcript();
  session.send("s3cret phrase\r");
  RunResult r = session.finish();
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out.find("s3cret"), std::string::npos) << r.out;
  expectRestored(session);
  expectKeyIs("s3cret phrase");
}

TEST_F(KeyEntry, DifferentOrEmptyEntriesStartAgain) {
  PtySession session(spec({"-e", "-m", "note.txt"}));
  ASSERT_TRUE(session.waitFor("Key: "));
  session.send("first\r");
  ASSERT_TRUE(session.waitFor("Key again: "));
  session.send("other\r");
  ASSERT_TRUE(session.waitFor("differ")) << session.transcript();
  ASSERT_TRUE(session.waitFor("Key: "));
  session.send("\r");
  ASSERT_TRUE(session.waitFor("Key again: "));
  session.send("\r");
  ASSERT_TRUE(session.waitFor("empty")) << session.transcript();
  ASSERT_TRUE(session.waitFor("Key: "));
  session.send("third\r");
  ASSERT_TRUE(session.waitFor("Key again: "));
  session.send("third\r");
  RunResult r = session.finish();
  EXPECT_EQ(r.exitCode, 0) << r.out;
  expectKeyIs("third");
}

TEST_F(KeyEntry, EscapeEndsTheRunWithoutOutput) {
  PtySession session(spec({"-e", "-m", "note.txt"}));
  ASSERT_TRUE(session.waitFor("Key: "));
  session.send("par\x1b");
  RunResult r = session.finish();
  // A script and a person can tell it from success.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("qeb: Esc at the key prompt; nothing was done"), std::string::npos) << r.out;
  EXPECT_FALSE(fileExists(dir_ / "note.QEB"));
  expectRestored(session);
}

TEST_F(KeyEntry, EscapeAtTheConfirmingEntryToo) {
  ASSERT_EQ(runQeb(dir_.path().string(), {"-e", "-m", "-kabc", "note.txt"}).exitCode, 0);
  for (auto args : std::vector<std::vector<std::string>>{{"-e", "-m", "-onew.QEB", "note.txt"},
                                                         {"-d", "-m", "-odec", "note.QEB"}}) {
    PtySession session(spec(args));
    ASSERT_TRUE(session.waitFor("Key: "));
    if (args[0] == "-e") {
      session.send("abc\r");
      ASSERT_TRUE(session.waitFor("Key again: ")) << session.transcript();
    }
    session.send("\x1b");
    RunResult r = session.finish();
    EXPECT_EQ(r.exitCode, 1) << args[0];
    EXPECT_NE(r.out.find("nothing was done"), std::string::npos) << r.out;
    EXPECT_FALSE(fileExists(dir_ / "new.QEB"));
    EXPECT_FALSE(fileExists(dir_ / "dec"));
  }
}

TEST_F(KeyEntry, BackspaceIsPartOfTheKeyAndOnlyFortyEightCodesCount) {
  // Backspace is not an editing key here: it is stored like any other.
  const std::string typed = std::string(47, 'k') + "\x7f";
  PtySession session(spec({"-e", "-m", "note.txt"}));
  ASSERT_TRUE(session.waitFor("Key: "));
  // After 48 codes the rest of the line is dropped, whatever it is, Esc too.
  session.send(typed + "\x1bmore\r");
  ASSERT_TRUE(session.waitFor("Key again: ")) << session.transcript();
  session.send(typed + "X\r");
  RunResult r = session.finish();
  EXPECT_EQ(r.exitCode, 0) << r.out;
  expectKeyIs(std::string(47, 'k') + "\b");
}

// A line longer than an entry takes is read whole: its rest never becomes
// the next entry, and the key is judged as the same text given with -k.
// The Esc after the two entries would end a run that asked again.
TEST_F(KeyEntry, LineLongerThanAnEntryIsReadWhole) {
  const MessageTable messages = builtInMessages();
  struct Case {
    std::string typed;
    MessageSlot notice;
    int exitCode;
  };
  const Case cases[] = {
      {"a pass phrase far longer than the forty-eight codes that one entry keeps", kSlotKeyCutToEight, 0},
      {"=" + std::string(52, 'A'), kSlotBadHexKey, exitStatusOf(kMsgEmptyKey)},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir_.path() / "note.QEB");
    PtySession session(spec({"-e", "-m", "note.txt"}));
    ASSERT_TRUE(session.waitFor("Key: ")) << c.typed;
    session.send(c.typed + "\r");
    ASSERT_TRUE(session.waitFor("Key again: ")) << c.typed << session.transcript();
    session.send(c.typed + "\r\x1b");
    RunResult r = session.finish();
    EXPECT_EQ(r.exitCode, c.exitCode) << c.typed << r.out;
    EXPECT_EQ(r.out.find(messageText(messages, kMsgKeysDiffer)), std::string::npos) << c.typed << r.out;
    EXPECT_NE(r.out.find(messages.slots[c.notice]), std::string::npos) << c.typed << r.out;
    if (c.exitCode != 0) {
      EXPECT_FALSE(fileExists(dir_ / "note.QEB")) << c.typed;
      continue;
    }
    expectKeyIs(c.typed);
    std::filesystem::remove(dir_.path() / "dec");
  }
}

// A key file read from the terminal would show the key as it is typed:
// refused before anything is read, as the terminal or standard input.
TEST_F(KeyEntry, TheTerminalIsNoKeyFile) {
  for (const std::string keyFile : {"/dev/tty", "/dev/stdin"}) {
    SCOPED_TRACE(keyFile);
    PtySession session(spec({"-e", "-m", "-k#" + keyFile, "note.txt"}));
    RunResult r = session.finish();
    EXPECT_EQ(r.exitCode, 12) << r.out;
    EXPECT_NE(r.out.find(keyFile + ": the key file cannot be opened (a terminal"), std::string::npos) << r.out;
    EXPECT_FALSE(fileExists(dir_ / "note.QEB"));
  }
}

TEST_F(KeyEntry, DecryptionAsksOnce) {
  ASSERT_EQ(runQeb(dir_.path().string(), {"-e", "-m", "-kabc", "note.txt"}).exitCode, 0);
  PtySession session(spec({"-d", "-m", "-odec", "note.QEB"}));
  ASSERT_TRUE(session.waitFor("Key: "));
  session.send("abc\r");
  RunResult r = session.finish();
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out.find("Key again"), std::string::npos);
  EXPECT_EQ(readText(dir_ / "dec"), "a private note");
}

TEST_F(KeyEntry, PromptsAppearOnTheTerminalWhenStandardErrorIsRedirected) {
  RunSpec s = spec({"-e", "-m", "note.txt"});
  s.errorToNull = true;
  PtySession session(s);
  ASSERT_TRUE(session.waitFor("Key: ")) << session.transcript();
  session.send("first\r");
  ASSERT_TRUE(session.waitFor("Key again: ")) << session.transcript();
  session.send("other\r");
  ASSERT_TRUE(session.waitFor("differ")) << session.transcript();
  ASSERT_TRUE(session.waitFor("Key: "));
  session.send("pass\r");
  ASSERT_TRUE(session.waitFor("Key again: "));
  session.send("pass\r");
  RunResult r = session.finish();
  EXPECT_EQ(r.exitCode, 0) << r.out;
  expectKeyIs("pass");
}

// The key check vouches for key bytes 0-7 only: where a wrong key could
// still pass it (IDEA takes all 16 bytes; a headerless file has no check)
// and the sources go after decryption, the key is typed twice. A
// headerless source stays all the same, nothing having vouched for its key.
TEST_F(KeyEntry, DecryptionThatRemovesSourcesAsksTwiceWhereTheCheckCannotTell) {
  struct Case {
    std::vector<std::string> form;  // of the encryption, and given again to decrypt
    const char* disposal;
    bool twice;
    bool sourceStays;
  };
  for (const Case& c :
       {Case{{"-a4"}, "-s", true, false}, Case{{"-a7"}, "-s1", true, false}, Case{{"-n-"}, "-s", true, true},
        Case{{"-a3"}, "-s", false, false}, Case{{"-a4"}, "-s-", false, true}}) {
    const std::string label = c.form[0] + " " + c.disposal;
    writeText(dir_ / "note.txt", "a private note");
    std::vector<std::string> encrypt{"-e", "-m", "-kabc", "-ocipher.bin"};
    encrypt.insert(encrypt.end(), c.form.begin(), c.form.end());
    encrypt.push_back("note.txt");
    ASSERT_EQ(runQeb(dir_.path().string(), encrypt).exitCode, 0) << label;
    std::vector<std::string> decrypt{"-d", "-m", c.disposal, "-oplain.txt"};
    if (c.form[0] == "-n-") decrypt.push_back("-n-");
    decrypt.push_back("cipher.bin");
    PtySession session(spec(decrypt));
    ASSERT_TRUE(session.waitFor("Key: ")) << label << session.transcript();
    session.send("abc\r");
    if (c.twice) {
      ASSERT_TRUE(session.waitFor("Key again: ")) << label << session.transcript();
      session.send("abc\r");
    }
    RunResult r = session.finish();
    const bool keptAgainstDisposal = c.sourceStays && std::string(c.disposal) != "-s-";
    EXPECT_EQ(r.exitCode, keptAgainstDisposal ? 1 : 0) << label << r.out;
    EXPECT_EQ(r.out.find("Key again") != std::string::npos, c.twice) << label << r.out;
    EXPECT_EQ(r.out.find("type the key twice") != std::string::npos, c.twice) << label << r.out;
    EXPECT_EQ(readText(dir_ / "plain.txt"), "a private note") << label;
    EXPECT_EQ(fileExists(dir_ / "cipher.bin"), c.sourceStays) << label;
    std::filesystem::remove(dir_.path() / "plain.txt");
    std::filesystem::remove(dir_.path() / "cipher.bin");
  }
}

TEST_F(KeyEntry, InterruptAtThePromptRestoresTheTerminal) {
  PtySession session(spec({"-e", "-m", "note.txt"}));
  ASSERT_TRUE(session.waitFor("Key: "));
  expectEchoOff(session);
  session.send("\x03");  // Ctrl-C from the keyboard
  RunResult r = session.finish();
  EXPECT_EQ(r.signal, SIGINT);
  expectRestored(session);
  EXPECT_FALSE(fileExists(dir_ / "note.QEB"));
}

TEST_F(KeyEntry, CursorKeysArriveAsTwoCodes) {
  // An arrow key is 0 and its key number; the 0 ends the key text there.
  PtySession session(spec({"-e", "-m", "note.txt"}));
  ASSERT_TRUE(session.waitFor("Key: "));
  session.send("ab\x1b[Acd\r");
  ASSERT_TRUE(session.waitFor("Key again: "));
  session.send("ab\r");
  RunResult r = session.finish();
  EXPECT_EQ(r.exitCode, 0) << r.out;
  expectKeyIs("ab");
}

}  // namespace
}  // namespace qeb::test
