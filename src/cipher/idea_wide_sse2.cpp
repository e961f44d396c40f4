/*
 * Runs the IDEA template on SSE2 registers; the assertion keeps its group equal to the divisor
 * ideaBlocksOn uses.
 */
#include "cipher/idea_wide.hpp"
#include "cipher/idea_wide_impl.hpp"
#include "cipher/simd_sse2.hpp"

namespace qeb {

static_assert(simd::IdeaWide<simd::Sse2>::kGroup == kIdeaGroupSse2);

void ideaWideSse2(const IdeaLanes& lanes, const std::uint8_t* in, std::uint8_t* out, std::size_t groups) {
  simd::IdeaWide<simd::Sse2>::run(lanes, in, out, groups);
}

}  // namespace qeb
