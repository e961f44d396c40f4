#pragma once
// The register vocabulary of the many-block cipher forms, in plain 64-bit
// words for processors without wide registers. Every instruction set has
// a struct of the same shape (simd_sse2.hpp, simd_avx2.hpp):
//
//   V, kBytes               the register type and its width in bytes
//   load, store             kBytes bytes, byte i of memory in bits 8i..8i+7
//                           of its 64-bit lane
//   zero, set8/16/64        a value repeated over the register
//   loadRepeated(entry)     a prepared key entry (lanes.hpp)
//   bitXor bitAnd bitOr bitNot, andNot(a, b) = a & ~b
//   shiftLeft64<n>, shiftRight64<n>   within each 64-bit lane
//
// and the wider sets add the lane arithmetic and regrouping that FEAL-N
// and IDEA need, and may add exchange64<D>, a faster transpose step.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cipher/lanes.hpp"

namespace qeb::simd {

struct Portable {
  using V = std::uint64_t;
  static constexpr std::size_t kBytes = 8;

  static V load(const std::uint8_t* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
  }
  static void store(std::uint8_t* p, V v) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    std::memcpy(p, &v, sizeof v);
  }
  static V zero() { return 0; }
  static V set8(std::uint8_t x) { return x * 0x0101010101010101ull; }
  static V set64(std::uint64_t x) { return x; }
  // A prepared key entry, its first 8 bytes: every entry repeats a byte or
  // a 64-bit pattern of equal bytes, so the byte order does not matter.
  template <std::size_t N>
  static V loadRepeated(const Repeated<N>& entry) {
    V v;
    std::memcpy(&v, entry.bytes, sizeof v);
    return v;
  }

  static V bitXor(V a, V b) { return a ^ b; }
  static V bitAnd(V a, V b) { return a & b; }
  static V bitOr(V a, V b) { return a | b; }
  static V bitNot(V a) { return ~a; }
  static V andNot(V a, V b) { return a & ~b; }
  template <int n>
  static V shiftLeft64(V a) {
    return a << n;
  }
  template <int n>
  static V shiftRight64(V a) {
    return a >> n;
  }
};

}  // namespace qeb::simd
