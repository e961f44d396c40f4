// The hidden switch that forces the ciphers' instruction set: each path by
// name, falling back to the best one the processor has, and texts that
// change nothing.
#include <gtest/gtest.h>

#include "cipher/cipher_path.hpp"
#include "container/header.hpp"
#include "driver/cipher_switch.hpp"
#include "fileops/transfer_pipeline.hpp"

namespace qeb::test {
namespace {

class CipherSwitch : public ::testing::Test {
 protected:
  void TearDown() override { selectCipherPath(bestCipherPath()); }
};

TEST_F(CipherSwitch, SelectsEachPathByNameOrTheBestAvailable) {
  for (CipherPath path : kCipherPaths) {
    SCOPED_TRACE(cipherPathName(path));
    // Start from a different path, so that the switch must change it.
    selectCipherPath(path == CipherPath::portable ? bestCipherPath() : CipherPath::portable);
    applyCipherPathSwitch(cipherPathName(path));
    EXPECT_EQ(activeCipherPath(), cipherPathAvailable(path) ? path : bestCipherPath());
  }
}

TEST_F(CipherSwitch, UnsetOrUnknownTextLeavesThePathAlone) {
  for (CipherPath start : kCipherPaths) {
    if (!cipherPathAvailable(start)) continue;
    SCOPED_TRACE(cipherPathName(start));
    selectCipherPath(start);
    for (const char* text : {static_cast<const char*>(nullptr), "", "AVX2", "avx512", "sse2 ", "fast"}) {
      applyCipherPathSwitch(text);
      EXPECT_EQ(activeCipherPath(), start) << (text ? text : "(unset)");
    }
  }
}

TEST(ThreadsSwitch, WholeCountsFromOneAndNothingElse) {
  constexpr unsigned otherwise = 5;
  struct Case {
    const char* text;
    unsigned threads;
  };
  for (const Case& c :
       {Case{nullptr, otherwise}, Case{"1", 1}, Case{"3", 3}, Case{"16", 16}, Case{"17", kMostCipherThreads},
        Case{"1000", kMostCipherThreads}, Case{"0", otherwise}, Case{"", otherwise}, Case{"-2", otherwise},
        Case{"+2", otherwise}, Case{"2 ", otherwise}, Case{" 2", otherwise}, Case{"two", otherwise},
        Case{"2x", otherwise}, Case{"99999999999999999999", otherwise}}) {
    EXPECT_EQ(passThreadsSwitch(c.text, otherwise), c.threads) << (c.text ? c.text : "(unset)");
  }
}

// The size bound of an input of unknown size can be lowered, never raised
// past what a header records.
TEST(SizeBoundSwitch, LowersTheBoundAndNothingElse) {
  constexpr std::int64_t bound = kLargestRecordedSize;
  EXPECT_EQ(bound, 2147483647);
  struct Case {
    const char* text;
    std::int64_t bound;
  };
  for (const Case& c : {Case{nullptr, bound}, Case{"0", 0}, Case{"100000", 100000}, Case{"2147483647", bound},
                        Case{"2147483648", bound}, Case{"99999999999", bound}, Case{"-1", bound}, Case{"", bound},
                        Case{"1e6", bound}, Case{" 5", bound}}) {
    EXPECT_EQ(sizeBoundSwitch(c.text, bound), c.bound) << (c.text ? c.text : "(unset)");
  }
}

}  // namespace
}  // namespace qeb::test
