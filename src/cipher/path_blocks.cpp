/*
 * Splits a run of 8-byte blocks between the wide form of a path, which takes whole groups, and the
 * single-block form, which takes the remainder. Each entry point settles the path first, then
 * divides the count by that path's group size. The wide call covers the first groups * group
 * blocks and finishTail starts exactly there, so the group size and the wide function must belong
 * to the same settled path, or blocks would be skipped or processed twice.
 */
#include "cipher/path_blocks.hpp"

#include <cassert>
#include <cstring>

#include "cipher/des_sliced.hpp"
#include "cipher/feal_swar.hpp"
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
  // Without a wide form the group is 0, which sends the whole run to ideaBlocks.
  return 0;
}

struct DesSliced {
  std::size_t group;
  void (*run)(const DesSlicedKeys&, std::uint8_t*, std::size_t);
};
DesSliced desSliced(CipherPath path) {
#if defined(QEB_X86_64)
  if (path == CipherPath::avx2) return {kDesGroupAvx2, desSlicedAvx2};
  if (path == CipherPath::sse2) return {kDesGroupSse2, desSlicedSse2};
#else
  (void)path;
#endif
  return {kDesGroupPortable, desSlicedPortable};
}

// Applied before a group size is looked up, since the fallback may have a different one.
CipherPath runnable(CipherPath path) { return cipherPathAvailable(path) ? path : bestCipherPath(); }

// The one place for the blocks no whole group holds: moved to `out` when
// the groups went elsewhere, then through the single-block form in place.
template <typename Tail>
void finishTail(const std::uint8_t* in, std::uint8_t* out, std::size_t done, std::size_t count, Tail tail) {
  // With 37 blocks in groups of 16, done is 32: the last 5 blocks, 40 bytes from offset 256, are
  // handled here.
  if (done >= count) return;
  if (in != out) std::memcpy(out + 8 * done, in + 8 * done, 8 * (count - done));
  tail(out + 8 * done, count - done);
}

}  // namespace

void fealBlocksOn(CipherPath path, const CascadeKeys& keys, const std::uint8_t* in, std::uint8_t* out,
                  std::size_t count) {
  path = runnable(path);
  const int rounds = keys.fealRounds;
  assert(fealRoundsDefined(rounds) && "FEAL-N round count must be even, 2 to 72");
  const bool usable = fealRoundsDefined(rounds);
  // An undefined round count makes the group 0, so finishTail carries every block to `out` and the
  // tail leaves them as they are.
  const std::size_t group = usable ? fealGroup(path) : 0;
  const std::size_t groups = group == 0 ? 0 : count / group;
  if (groups != 0 && path == CipherPath::portable) fealSwar(rounds, keys.fealLanes, in, out, groups);
#if defined(QEB_X86_64)
  if (groups != 0 && path == CipherPath::avx2) fealWideAvx2(rounds, keys.fealLanes, in, out, groups);
  else if (groups != 0 && path == CipherPath::sse2) fealWideSse2(rounds, keys.fealLanes, in, out, groups);
#endif
  finishTail(in, out, groups * group, count, [&](std::uint8_t* blocks, std::size_t n) {
    if (usable) fealBlocks(rounds, blocks, n, keys.fealSchedule);
  });
}

void ideaBlocksOn(CipherPath path, const CascadeKeys& keys, const std::uint8_t* in, std::uint8_t* out,
                  std::size_t count) {
  path = runnable(path);
  const std::size_t group = ideaGroup(path);
  const std::size_t groups = group == 0 ? 0 : count / group;
#if defined(QEB_X86_64)
  // Nonzero groups already imply avx2 or sse2, so the second branch needs no path test.
  if (groups != 0 && path == CipherPath::avx2) ideaWideAvx2(keys.ideaLanes, in, out, groups);
  else if (groups != 0) ideaWideSse2(keys.ideaLanes, in, out, groups);
#endif
  finishTail(in, out, groups * group, count,
             [&](std::uint8_t* blocks, std::size_t n) { ideaBlocks(kIdeaRounds, blocks, n, keys.ideaSchedule); });
}

void desBlocksOn(CipherPath path, const CascadeKeys& keys, const std::uint8_t* in, std::uint8_t* out,
                 std::size_t count) {
  const DesSliced sliced = desSliced(runnable(path));
  // Every path has a sliced form, so the divisor is never 0; 300 blocks on SSE2 give 2 groups of
  // 128 and a tail of 44.
  const std::size_t groups = count / sliced.group;
  if (groups != 0) {
    // The sliced form works in place: the groups are moved first when
    // asked for elsewhere.
    if (in != out) std::memcpy(out, in, 8 * groups * sliced.group);
    sliced.run(keys.desSlices, out, groups);
  }
  finishTail(in, out, groups * sliced.group, count,
             [&](std::uint8_t* blocks, std::size_t n) { desRunBlocks(keys.desRounds, blocks, n); });
}

}  // namespace qeb
