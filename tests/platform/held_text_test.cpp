// The text of a file held back while files before it are still to finish:
// kept in the order written, each piece with its stream, on the thread that
// holds it alone, and written out in that order once let go.
#include "platform/held_text.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "platform/console.hpp"

namespace qeb {
namespace {

// A stream of its own, read back whole.
struct Capture {
  std::FILE* file = std::tmpfile();
  ~Capture() { std::fclose(file); }
  std::string text() const {
    std::fflush(file);
    std::rewind(file);
    std::string all;
    for (int c; (c = std::fgetc(file)) != EOF;) all += static_cast<char>(c);
    return all;
  }
};

TEST(HeldText, KeepsThePiecesInOrderUntilLetGoThenWritesThemSo) {
  Capture out, err;
  ASSERT_NE(out.file, nullptr);
  ASSERT_NE(err.file, nullptr);
  HeldText held;
  {
    TextHold hold(&held);
    writeText(out.file, "listing ");
    writeText(err.file, "notice\n");
    writeText(out.file, "line\n");
  }
  EXPECT_EQ(out.text(), "") << "held text went out before its turn";
  EXPECT_EQ(err.text(), "");
  ASSERT_EQ(held.pieces.size(), 3u);
  EXPECT_EQ(held.pieces[0].stream, out.file);
  EXPECT_EQ(held.pieces[1].stream, err.file);
  EXPECT_EQ(held.pieces[2].bytes, "line\n");
  // Let go while another hold is on: the pieces still go out, not into it.
  HeldText later;
  TextHold other(&later);
  writeHeldText(held);
  EXPECT_EQ(out.text(), "listing line\n");
  EXPECT_EQ(err.text(), "notice\n");
  EXPECT_TRUE(held.pieces.empty());
  EXPECT_TRUE(later.pieces.empty());
  writeText(out.file, "after");
  ASSERT_EQ(later.pieces.size(), 1u) << "the hold in place was lost";
  EXPECT_EQ(later.pieces[0].bytes, "after");
}

TEST(HeldText, HoldsNestAndEachThreadHoldsOnlyItsOwn) {
  Capture out;
  HeldText outer, inner, theirs;
  {
    TextHold a(&outer);
    writeText(out.file, "1");
    {
      TextHold b(&inner);
      writeText(out.file, "2");
      std::thread other([&] {
        writeText(out.file, "direct");  // no hold on this thread
        TextHold c(&theirs);
        writeText(out.file, "3");
      });
      other.join();
    }
    writeText(out.file, "4");
  }
  writeText(out.file, "!");
  ASSERT_EQ(outer.pieces.size(), 2u);
  EXPECT_EQ(outer.pieces[0].bytes + outer.pieces[1].bytes, "14");
  ASSERT_EQ(inner.pieces.size(), 1u);
  EXPECT_EQ(inner.pieces[0].bytes, "2");
  ASSERT_EQ(theirs.pieces.size(), 1u);
  EXPECT_EQ(theirs.pieces[0].bytes, "3");
  EXPECT_EQ(out.text(), "direct!");
}

}  // namespace
}  // namespace qeb
