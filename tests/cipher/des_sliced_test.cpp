// Bitsliced DES: every path against the table-driven form and the
// step-by-step reference, for published vectors, random keys and round keys,
// every group boundary and unaligned buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "cipher/des.hpp"
#include "cipher/des_sliced.hpp"
#include "cipher/reference_des.hpp"
#include "support/files.hpp"

namespace qeb::test {
namespace {

using SlicedFunction = void (*)(const DesSlicedKeys&, std::uint8_t*, std::size_t);

// One implementation under test. The last argument of run counts groups, not blocks, so a caller
// multiplies by groupBlocks to learn how many blocks were done. The function available is asked
// when a test starts, before run is called.
struct SlicedPath {
  const char* name;
  SlicedFunction run;
  std::size_t groupBlocks;
  bool (*available)();
};

// Test names and failure messages show the path by its name.
void PrintTo(const SlicedPath& path, std::ostream* out) { *out << path.name; }

bool always() { return true; }
#if defined(QEB_X86_64)
// The builtin gives some non-zero number for a supported feature, not necessarily 1, hence the
// comparison with 0.
bool hasSse2() { return __builtin_cpu_supports("sse2") != 0; }
bool hasAvx2() { return __builtin_cpu_supports("avx2") != 0; }
#endif

// The vector forms are named only in x86-64 builds; elsewhere the table holds the portable one
// alone and the suite still runs.
const SlicedPath kPaths[] = {
    {"portable", desSlicedPortable, kDesGroupPortable, always},
#if defined(QEB_X86_64)
    {"sse2", desSlicedSse2, kDesGroupSse2, hasSse2},
    {"avx2", desSlicedAvx2, kDesGroupAvx2, hasAvx2},
#endif
};

// Around each group size, and whole chunks of the cipher pass.
constexpr std::size_t kCounts[] = {0, 1, 63, 64, 65, 127, 128, 129, 255, 256, 257, 2560};

using Key = std::array<std::uint8_t, 8>;

// Takes the i-th run of 8 bytes, so keys must hold at least 8 * (i + 1) of them.
Key keyAt(const Bytes& keys, std::size_t i) {
  Key key{};
  std::copy_n(keys.begin() + static_cast<long>(8 * i), 8, key.begin());
  return key;
}

// Direction 0 gives the schedule for enciphering and 1 the one for deciphering. The block
// functions are the same for both; only the order of the round keys tells them apart.
DesSchedule scheduleFor(const Key& key, int direction) {
  DesSchedule schedule;
  desKeySchedule(direction, key, schedule);
  return schedule;
}

// A buffer with guard bytes on both sides, the blocks starting `offset`
// bytes past an aligned start, so that overruns and misaligned loads show.
struct Guarded {
  static constexpr std::size_t kGuard = 64;
  static constexpr std::uint8_t kFill = 0xA5;
  Bytes storage;
  std::size_t offset;
  std::size_t size;

  // The extra bytes of misalignment lengthen the front guard. For 24 bytes of content and a
  // misalignment of 4, storage has 156 bytes: the guard fills 0 to 67, the blocks 68 to 91, and
  // the back guard 92 to 155.
  Guarded(const Bytes& content, std::size_t misalignment)
      : storage(2 * kGuard + misalignment + content.size(), kFill),
        offset(kGuard + misalignment),
        size(content.size()) {
    std::copy(content.begin(), content.end(), storage.begin() + static_cast<long>(offset));
  }
  std::uint8_t* data() { return storage.data() + offset; }
  Bytes content() const {
    return Bytes(storage.begin() + static_cast<long>(offset),
                 storage.begin() + static_cast<long>(offset + size));
  }
  // Shows writes outside the blocks, on either side; reads beyond them leave no trace here.
  bool guardsIntact() const {
    for (std::size_t i = 0; i < offset; ++i)
      if (storage[i] != kFill) return false;
    for (std::size_t i = offset + size; i < storage.size(); ++i)
      if (storage[i] != kFill) return false;
    return true;
  }
};

class DesSliced : public ::testing::TestWithParam<SlicedPath> {
 protected:
  void SetUp() override {
    if (!GetParam().available())
      GTEST_SKIP() << "this processor lacks the instructions of the " << GetParam().name
                   << " path, so it cannot run here";
  }
  // The whole groups sliced from any schedule, the blocks after them
  // through the table-driven form, as the many-block DES composes them.
  Bytes run(const DesSchedule& schedule, const Bytes& plain, std::size_t misalignment = 0) {
    // Works on a guarded copy, so the caller's bytes stay as they were and one plaintext can serve
    // several runs.
    Guarded buffer(plain, misalignment);
    DesSlicedKeys slices;
    prepareDesSlices(schedule, slices);
    const std::size_t count = plain.size() / 8;
    // Rounds down. With groups of 64, 129 blocks make 2 groups, and the 1 block left goes to
    // desBlocks; 63 blocks make no group, and run is called with 0.
    const std::size_t groups = count / GetParam().groupBlocks;
    GetParam().run(slices, buffer.data(), groups);
    const std::size_t done = groups * GetParam().groupBlocks;
    desBlocks(buffer.data() + 8 * done, count - done, schedule);
    // An expectation and not an assertion, so the result is still returned and the caller can
    // compare it too.
    EXPECT_TRUE(buffer.guardsIntact()) << "bytes outside the blocks changed";
    return buffer.content();
  }
};

TEST_P(DesSliced, PublishedVectorsInEveryPositionOfAGroup) {
  struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  // Every key here already has odd parity in each byte, so the key preparation leaves it unchanged
  // and the published results apply as they stand.
  const Vector vectors[] = {
      {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
      {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
      {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
      {"0101010101010101", "0000000000000000", "8CA64DE9C1B123A7"},
  };
  // Two whole groups and a tail: the vector sits in every lane and row.
  const std::size_t count = 2 * GetParam().groupBlocks + 3;
  for (const Vector& v : vectors) {
    Key key{};
    const Bytes keyBytes = fromHex(v.key);
    std::copy(keyBytes.begin(), keyBytes.end(), key.begin());
    const Bytes block = fromHex(v.plain);
    Bytes plain;
    for (std::size_t i = 0; i < count; ++i) plain.insert(plain.end(), block.begin(), block.end());

    const Bytes cipher = run(scheduleFor(key, 0), plain);
    // Compared block by block, so that a failure names the position within the group that went
    // wrong.
    for (std::size_t i = 0; i < count; ++i)
      ASSERT_EQ(toHex(cipher.data() + 8 * i, 8), v.cipher) << "key " << v.key << ", block " << i;
    EXPECT_EQ(toHex(run(scheduleFor(key, 1), cipher)), toHex(plain)) << "key " << v.key;
  }
}

TEST_P(DesSliced, MatchesTheTableDrivenFormForEveryCount) {
  const Bytes keys = randomBytes(8 * std::size(kCounts), 301);
  for (std::size_t c = 0; c < std::size(kCounts); ++c) {
    const std::size_t count = kCounts[c];
    const Bytes plain = randomBytes(8 * count, 400 + c);
    for (int direction : {0, 1}) {
      // Each count has its own key and plaintext. Direction 1 is run on the same random bytes,
      // which serve as well for deciphering as for enciphering.
      const DesSchedule schedule = scheduleFor(keyAt(keys, c), direction);
      Bytes expected = plain;
      desBlocks(expected.data(), count, schedule);
      EXPECT_EQ(toHex(run(schedule, plain)), toHex(expected))
          << "count " << count << ", direction " << direction;
    }
  }
}

TEST_P(DesSliced, MatchesTheReferenceOnAnyRoundKeys) {
  // Random round-key words reach every sub-key bit position on its own,
  // independently of the key schedule.
  constexpr std::size_t kSchedules = 6;
  // 6 schedules of 16 rounds with 2 words of 3 bytes each, 576 bytes in all.
  const Bytes words = randomBytes(kSchedules * 16 * 2 * 3, 501);
  const std::size_t count = GetParam().groupBlocks + 5;
  for (std::size_t s = 0; s < kSchedules; ++s) {
    DesSchedule schedule;
    for (std::size_t r = 0; r < 16; ++r)
      for (std::size_t w = 0; w < 2; ++w) {
        // Finds the word's three bytes in the flat buffer: schedule 1, round 2, word 1 is word
        // number (16 + 2) * 2 + 1 = 37 and starts at byte 111.
        const std::uint8_t* p = words.data() + ((s * 16 + r) * 2 + w) * 3;
        // First byte highest: 12, 34, 56 in hex become 0x123456. The top 8 bits of the word stay
        // zero, as a round-key word has 24 bits.
        schedule.roundKeys[r][w] = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
      }
    const Bytes plain = randomBytes(8 * count, 600 + s);
    Bytes expected = plain;
    // The reference does all the blocks, so the five after the group check the table-driven form
    // on these round keys too.
    for (std::size_t i = 0; i < count; ++i) referenceDesBlock(expected.data() + 8 * i, schedule);
    EXPECT_EQ(toHex(run(schedule, plain)), toHex(expected)) << "schedule " << s;
  }
}

TEST_P(DesSliced, UnalignedBuffersGiveTheSameBytes) {
  const Bytes keys = randomBytes(8, 701);
  const DesSchedule schedule = scheduleFor(keyAt(keys, 0), 0);
  const std::size_t count = 2 * GetParam().groupBlocks + 1;
  const Bytes plain = randomBytes(8 * count, 702);
  Bytes expected = plain;
  desBlocks(expected.data(), count, schedule);
  // Tries 1, 4, 7 and so on up to 31, odd and even offsets alike, against one result made in a
  // plain buffer.
  for (std::size_t misalignment = 1; misalignment < 32; misalignment += 3)
    EXPECT_EQ(toHex(run(schedule, plain, misalignment)), toHex(expected))
        << "misalignment " << misalignment;
}

TEST_P(DesSliced, DecryptionUndoesEncryption) {
  constexpr std::size_t kKeys = 8;
  const Bytes keys = randomBytes(8 * kKeys, 801);
  const std::size_t count = 3 * GetParam().groupBlocks + 7;
  for (std::size_t i = 0; i < kKeys; ++i) {
    const Bytes plain = randomBytes(8 * count, 900 + i);
    const Bytes cipher = run(scheduleFor(keyAt(keys, i), 0), plain);
    // Counts blocks that came out equal to their plaintext. The round trip below would also
    // succeed if both directions did nothing, and this rules that out; a chance match of 64 bits
    // is too rare to matter.
    std::size_t unchanged = 0;
    for (std::size_t b = 0; b < count; ++b)
      if (std::equal(cipher.begin() + static_cast<long>(8 * b),
                     cipher.begin() + static_cast<long>(8 * b + 8),
                     plain.begin() + static_cast<long>(8 * b)))
        ++unchanged;
    EXPECT_EQ(unchanged, 0u) << "key " << toHex(keys.data() + 8 * i, 8);
    EXPECT_EQ(toHex(run(scheduleFor(keyAt(keys, i), 1), cipher)), toHex(plain))
        << "key " << toHex(keys.data() + 8 * i, 8);
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, DesSliced, ::testing::ValuesIn(kPaths),
                         [](const ::testing::TestParamInfo<SlicedPath>& path) {
                           // The name becomes part of the test's own name, where GoogleTest wants
                           // letters, digits and underscores, and no two paths may share one.
                           return std::string(path.param.name);
                         });

}  // namespace
}  // namespace qeb::test
