/*
 * Runs the width-independent IDEA rounds on 32-byte AVX2 registers, so one group is 16 blocks, 128
 * bytes.
 */
#include "cipher/idea_wide.hpp"
#include "cipher/idea_wide_impl.hpp"
#include "cipher/simd_avx2.hpp"

namespace qeb {

static_assert(simd::IdeaWide<simd::Avx2>::kGroup == kIdeaGroupAvx2);

void ideaWideAvx2(const IdeaLanes& lanes, const std::uint8_t* in, std::uint8_t* out, std::size_t groups) {
  simd::IdeaWide<simd::Avx2>::run(lanes, in, out, groups);
}

}  // namespace qeb
