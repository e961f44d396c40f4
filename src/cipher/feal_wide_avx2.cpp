/*
 * Runs the byte-sliced FEAL-N rounds in AVX2 registers, 32 blocks per group, for processors that
 * have AVX2.
 */
#include "cipher/feal_wide.hpp"
#include "cipher/feal_wide_impl.hpp"
#include "cipher/simd_avx2.hpp"

namespace qeb {

static_assert(simd::FealWide<simd::Avx2>::kGroup == kFealGroupAvx2);

void fealWideAvx2(int rounds, const FealLanes& lanes, const std::uint8_t* in, std::uint8_t* out, std::size_t groups) {
  simd::FealWide<simd::Avx2>::run(rounds, lanes, in, out, groups);
}

}  // namespace qeb
