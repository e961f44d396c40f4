/*
 * Runs the shared FEAL rounds on SSE2 registers; the assertion ties the template's group size to
 * the constant callers divide by.
 */
#include "cipher/feal_wide.hpp"
#include "cipher/feal_wide_impl.hpp"
#include "cipher/simd_sse2.hpp"

namespace qeb {

static_assert(simd::FealWide<simd::Sse2>::kGroup == kFealGroupSse2);

void fealWideSse2(int rounds, const FealLanes& lanes, const std::uint8_t* in, std::uint8_t* out, std::size_t groups) {
  simd::FealWide<simd::Sse2>::run(rounds, lanes, in, out, groups);
}

}  // namespace qeb
