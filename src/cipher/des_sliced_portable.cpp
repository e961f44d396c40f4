// Bitsliced DES in plain 64-bit words: 64 blocks per group, on any processor.
#include "cipher/des_bitslice.hpp"
#include "cipher/des_sliced.hpp"
#include "cipher/simd_portable.hpp"

namespace qeb {

static_assert(8 * simd::Portable::kBytes == kDesGroupPortable);

void desSlicedPortable(const DesSlicedKeys& keys, std::uint8_t* blocks, std::size_t groups) {
  des_bitslice::runGroups<simd::Portable>(keys, blocks, groups);
}

}  // namespace qeb
