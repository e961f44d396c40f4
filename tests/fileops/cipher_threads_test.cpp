// The cipher threads a cascade is given: a cheap cascade fewer than a heavy
// one, a narrower path at least as many as a wider one, more FEAL-N rounds
// at least as many as fewer, the CRC-32 of the check record at least as
// many as without it, and never fewer than two.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "fileops/cipher_threads.hpp"

namespace qeb {
namespace {

unsigned threadsFor(unsigned mask, int rounds, bool checkData, CipherPath path) {
  const std::array<std::uint8_t, 16> key{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const CascadeKeys keys(key, rounds, mask, CascadeDirection::decrypt);
  return cipherThreadsThatPay(keys, checkData, path);
}

TEST(CipherThreads, GrowWithTheCascadesCostAndNeverBelowTwo) {
  for (const CipherPath path : kCipherPaths) {
    SCOPED_TRACE(cipherPathName(path));
    for (const bool check : {false, true}) {
      for (unsigned mask = 1; mask <= 7; ++mask) {
        SCOPED_TRACE("mask " + std::to_string(mask) + (check ? ", with the CRC" : ""));
        const unsigned here = threadsFor(mask, 8, check, path);
        EXPECT_GE(here, 2u);
        // Another cipher added to the cascade costs more.
        for (unsigned more = 1; more <= 4; more <<= 1) {
          if ((mask & more) == 0) {
            EXPECT_GE(threadsFor(mask | more, 8, check, path), here);
          }
        }
        if (!check) {
          EXPECT_GE(threadsFor(mask, 8, true, path), here);
        }
        if (path != CipherPath::portable) {
          EXPECT_GE(threadsFor(mask, 8, check, CipherPath::portable), here) << "the portable path is the slowest";
        }
      }
      for (int rounds = 2; rounds < 64; rounds *= 2)
        EXPECT_LE(threadsFor(kCipherFeal, rounds, check, path), threadsFor(kCipherFeal, rounds * 2, check, path));
    }
  }
  // Over wide registers FEAL-8 is about as fast as a copy: a few threads
  // give all it can gain, where the three ciphers together need several
  // times as many.
  EXPECT_LE(threadsFor(kCipherFeal, 8, true, CipherPath::avx2), 3u);
  EXPECT_GE(threadsFor(kCipherFeal | kCipherDes | kCipherIdea, 8, true, CipherPath::avx2), 7u);
}

}  // namespace
}  // namespace qeb
