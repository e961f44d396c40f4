// Bitsliced DES in AVX2 registers: 256 blocks per group.
#include "cipher/des_bitslice.hpp"
#include "cipher/des_sliced.hpp"
#include "cipher/simd_avx2.hpp"

namespace qeb {

static_assert(8 * simd::Avx2::kBytes == kDesGroupAvx2);

void desSlicedAvx2(const DesSlicedKeys& keys, std::uint8_t* blocks, std::size_t groups) {
  des_bitslice::runGroups<simd::Avx2>(keys, blocks, groups);
}

}  // namespace qeb
