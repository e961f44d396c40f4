#pragma once
// The chained FEAL-N rounds of fealChainBlock, inline so that a cascade's
// chain runs them beside the other ciphers' rounds, a block's bytes handed
// from one cipher to the next in registers.
#include <cstddef>
#include <cstdint>

#include "cipher/feal.hpp"

namespace qeb::feal_chain {

// The rotation of S0 and S1 on the low byte of a word, the bits above it
// left as they are: the chained rounds keep each byte in a word of its own
// and never read those bits, so no step clears them.
inline std::uint32_t rotateLowByte2(std::uint32_t x) {
#if defined(__x86_64__) && defined(__GNUC__)
  asm("rolb $2, %b0" : "+r"(x));
  return x;
#else
  return (x << 2) | ((x >> 6) & 3u);
#endif
}

// Keeps a value as computed, so that the compiler does not regroup the
// XORs around it.
inline std::uint32_t settled(std::uint32_t v) {
#if defined(__GNUC__)
  asm("" : "+r"(v));
#endif
  return v;
}

// What a round reads of the half it takes, prepared while the round
// before it still runs: the XOR of bytes 2 and 3 with the second key byte,
// that of bytes 0 and 1 with the first key byte plus one (S1's one), and
// byte 3 plus one.
struct RoundInput {
  std::uint32_t x2, y, a3;
};

// t ^= f(a, k0 k1), each half as four bytes in words of their own, the
// next round's input taken from t as it changes. Only three S-boxes and an
// XOR stand between one round's input and the next one's: byte 3 of t is
// never needed as such before the next round has begun.
inline RoundInput roundBytes(const std::uint32_t (&a)[4], RoundInput in, std::uint32_t (&t)[4], std::uint32_t nextK0,
                             std::uint32_t nextK1) {
  const std::uint32_t f1 = rotateLowByte2(in.y + in.x2);
  const std::uint32_t f2 = rotateLowByte2(in.x2 + f1);
  const std::uint32_t g0 = rotateLowByte2(a[0] + f1);
  const std::uint32_t g3 = rotateLowByte2(in.a3 + f2);
  RoundInput next;
  next.x2 = settled(settled(settled(t[2] ^ t[3] ^ nextK1) ^ f2) ^ g3);
  // Settled after the additions of one, which would otherwise join the
  // next round's additions as three-operand ones, a step longer.
  next.y = settled((settled(settled(t[0] ^ t[1] ^ nextK0) ^ f1) ^ g0) + 1);
  t[0] ^= g0;
  t[1] ^= f1;
  t[2] ^= f2;
  t[3] ^= g3;
  next.a3 = settled(t[3] + 1);
  return next;
}

// The input whitening and the rounds of fealChainBlock, leaving the halves
// as bytes in words of their own (the bits above are don't-care), before
// the output whitening.
inline void chainRounds(const FealChainKeys& keys, std::uint64_t in, std::uint32_t (&left)[4],
                        std::uint32_t (&right)[4]) {
  const std::size_t n = static_cast<std::size_t>(keys.rounds);
  const std::uint8_t* k = keys.schedule;
  const std::uint8_t* whiten = k + 2 * n;
  // Byte j of a half in the low byte of word j, other bits don't-care:
  // L = in_L ^ K(N..N+1), R = in_R ^ K(N+2..N+3) ^ L.
  for (std::size_t j = 0; j < 4; ++j) {
    left[j] = static_cast<std::uint32_t>(in >> (56 - 8 * j)) ^ whiten[j];
    right[j] = static_cast<std::uint32_t>(in >> (24 - 8 * j)) ^ left[j] ^ whiten[4 + j];
  }
  // The first round's input straight from the block, not through the
  // halves: with u = in ^ (in >> 8) and w = u ^ (u >> 32), the low byte of
  // w is bytes 2, 3, 6 and 7 XORed, and its byte 2 bytes 0, 1, 4 and 5.
  const std::uint64_t u = in ^ (in >> 8);
  const auto w = static_cast<std::uint32_t>(u ^ (u >> 32));
  const std::uint32_t x2 = w ^ (whiten[2] ^ whiten[3] ^ whiten[6] ^ whiten[7] ^ k[1]);
  const std::uint32_t y = (w >> 16) ^ (whiten[0] ^ whiten[1] ^ whiten[4] ^ whiten[5] ^ k[0]);
  RoundInput input{x2, settled(y + 1), settled(right[3] + 1)};
  // The last round's look-ahead reads the whitening keys after the round
  // keys and is not used.
  for (std::size_t r = 0; r < n; r += 2) {
    input = roundBytes(right, input, left, k[2 * r + 2], k[2 * r + 3]);
    input = roundBytes(left, input, right, k[2 * r + 4], k[2 * r + 5]);
  }
}

// fealChainBlock leaving the output's bytes each in the low byte of a word
// of its own (byte 0 first; the bits above are don't-care), for the next
// cipher to take as they are.
inline void chainBytes(const FealChainKeys& keys, std::uint64_t in, std::uint32_t (&out)[8]) {
  std::uint32_t left[4], right[4];
  chainRounds(keys, in, left, right);
  const std::uint8_t* whiten = keys.schedule + 2 * static_cast<std::size_t>(keys.rounds);
  for (std::size_t j = 0; j < 4; ++j) {
    out[j] = right[j] ^ whiten[8 + j];
    out[4 + j] = left[j] ^ right[j] ^ whiten[12 + j];
  }
}

}  // namespace qeb::feal_chain
