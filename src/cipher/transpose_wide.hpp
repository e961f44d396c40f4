#pragma once
// Regrouping blocks held in wide registers so that one register holds the
// same byte (or 16-bit word) of many blocks, and back. Included only by the
// wide cipher forms, with their register type.
#include <cstddef>

namespace qeb::simd {
namespace {

// One interleaving step over a set of registers: every register whose
// index has `pairBit` clear is paired with the one that has it set, and the
// pair is replaced by the interleaving of its low halves and of its high
// halves (elements of `bits` bits, within each 128-bit lane).
template <class S, int bits, std::size_t count>
inline void interleavePairs(typename S::V (&x)[count], std::size_t pairBit) {
  for (std::size_t a = 0; a < count; ++a) {
    if ((a & pairBit) != 0) continue;
    const typename S::V low = S::template unpackLow<bits>(x[a], x[a | pairBit]);
    const typename S::V high = S::template unpackHigh<bits>(x[a], x[a | pairBit]);
    x[a] = low;
    x[a | pairBit] = high;
  }
}

// Eight registers of whole blocks (each 128-bit lane holds two) to eight
// registers of single bytes: afterwards register j holds byte s(j) of every
// block, s exchanging bits 1 and 2 of j. Applied again, to the registers
// ordered by byte, it gives back whole blocks with the registers in the
// order s.
template <class S>
inline void regroupBytes(typename S::V (&x)[8]) {
  interleavePairs<S, 8>(x, 1);
  interleavePairs<S, 16>(x, 2);
  interleavePairs<S, 32>(x, 4);
  interleavePairs<S, 64>(x, 1);
}

constexpr std::size_t exchangeBits12(std::size_t j) { return (j & ~std::size_t{6}) | ((j & 2) << 1) | ((j & 4) >> 1); }

// Four registers of whole blocks to four registers of 16-bit words, word i
// of every block in register i. The step is its own inverse.
template <class S>
inline void regroupWords(typename S::V (&x)[4]) {
  interleavePairs<S, 16>(x, 1);
  interleavePairs<S, 32>(x, 2);
  interleavePairs<S, 64>(x, 1);
}

}  // namespace
}  // namespace qeb::simd
