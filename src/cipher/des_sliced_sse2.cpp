// Bitsliced DES in SSE2 registers: 128 blocks per group.
#include "cipher/des_bitslice.hpp"
#include "cipher/des_sliced.hpp"
#include "cipher/simd_sse2.hpp"

namespace qeb {

static_assert(8 * simd::Sse2::kBytes == kDesGroupSse2);

void desSlicedSse2(const DesSlicedKeys& keys, std::uint8_t* blocks, std::size_t groups) {
  des_bitslice::runGroups<simd::Sse2>(keys, blocks, groups);
}

}  // namespace qeb
