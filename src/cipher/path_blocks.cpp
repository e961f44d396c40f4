#include "cipher/path_blocks.hpp"

#include <cassert>
#include <cstring>

#include "cipher/des_sliced.hpp"
#include "cipher/feal.hpp"
#include "cipher/feal_swar.hpp"
#include "cipher/idea.hpp"
#if defined(QEB_X86_64)
#include "cipher/feal_wide.hpp"
#include "cipher/idea_wide.hpp"
#endif

namespace qeb {
namespace {

// Blocks a path's wide form takes at once; 0 when it has none.
std::size_t fealGroup(CipherPath path) {
#if defined(QEB_X86_64)
  if (path == CipherPath::avx2) return kFealGroupAvx2;
  if (path == CipherPath::sse2) return kFealGroupSse2;
#endif
  return path == CipherPath::portable ? kFealGroupSwar : 0;
}

std::size_t ideaGroup(CipherPath path) {
#if defined(QEB_X86_64)
  if (path == CipherPath::avx2) return kIdeaGroupAvx2;
  if (path == CipherPath::sse2) return kIdeaGroupSse2;
#else
  (void)path;
#endif
  return 0;
}

// The blocks from `first` on, which no whole group holds, in place in `out`.
void moveTail(const std::uint8_t* in, std::uint8_t* out, std::size_t first, std::size_t count) {
  if (in != out && first < count) std::memcpy(out + 8 * first, in + 8 * first, 8 * (count - first));
}

}  // namespace

void fealBlocksOn(CipherPath path, int rounds, std::span<const std::uint8_t> schedule,
                  const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  if (!cipherPathAvailable(path)) path = bestCipherPath();
  assert(fealRoundsDefined(rounds) && "FEAL-N round count must be even, 2 to 72");
  const bool usable = fealRoundsDefined(rounds) && schedule.size() >= fealScheduleSize(rounds);
  const std::size_t group = usable ? fealGroup(path) : 0;
  const std::size_t groups = group == 0 ? 0 : count / group;
  if (groups != 0 && path == CipherPath::portable) fealSwar(rounds, schedule.data(), in, out, groups);
#if defined(QEB_X86_64)
  if (groups != 0 && path == CipherPath::avx2)
    fealWideAvx2(rounds, schedule.data(), in, out, groups);
  else if (groups != 0 && path == CipherPath::sse2)
    fealWideSse2(rounds, schedule.data(), in, out, groups);
#endif
  const std::size_t done = groups * group;
  moveTail(in, out, done, count);
  if (usable && done < count) fealBlocks(rounds, out + 8 * done, count - done, schedule);
}

void ideaBlocksOn(CipherPath path, std::span<const std::uint16_t> schedule,
                  const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  if (!cipherPathAvailable(path)) path = bestCipherPath();
  assert(schedule.size() >= IdeaSchedule{}.size());
  const bool usable = schedule.size() >= IdeaSchedule{}.size();
  const std::size_t group = usable ? ideaGroup(path) : 0;
  const std::size_t groups = group == 0 ? 0 : count / group;
#if defined(QEB_X86_64)
  if (groups != 0 && path == CipherPath::avx2)
    ideaWideAvx2(schedule.data(), in, out, groups);
  else if (groups != 0)
    ideaWideSse2(schedule.data(), in, out, groups);
#endif
  const std::size_t done = groups * group;
  moveTail(in, out, done, count);
  if (usable && done < count) ideaBlocks(kIdeaRounds, out + 8 * done, count - done, schedule);
}

void desBlocksOn(CipherPath path, const DesSchedule& schedule, std::uint8_t* blocks,
                 std::size_t count) {
  if (!cipherPathAvailable(path)) path = bestCipherPath();
#if defined(QEB_X86_64)
  if (path == CipherPath::avx2) return desSlicedBlocksAvx2(schedule, blocks, count);
  if (path == CipherPath::sse2) return desSlicedBlocksSse2(schedule, blocks, count);
#endif
  desSlicedBlocksPortable(schedule, blocks, count);
}

}  // namespace qeb
