// The published vectors of the three ciphers, read from tests/data/*.vec
// by one harness and run on every cipher path: for every group,
// encryption, decryption, use in place, the sub-keys where given, and the
// buffer operations (the cipher's own, the path's many-block form in place
// and into another buffer, and the cascade with only that cipher selected)
// against block by block. A path the processor lacks is skipped.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <tuple>

#include "cipher/cascade.hpp"
#include "cipher/path_blocks.hpp"
#include "cipher/vector_file.hpp"
#include "support/files.hpp"

namespace qeb::test {
namespace {

// The span copies nothing, so the cipher writes straight into the caller's buffer. At least 8
// bytes must be there, as the length is not checked.
std::span<std::uint8_t, 8> block8(std::uint8_t* p) { return std::span<std::uint8_t, 8>(p, 8); }

// A wrong length is reported but does not stop the test, so the resize is what keeps the
// fixed-size spans and copies made from the result within bounds. A field that is missing
// altogether throws from at.
Bytes fieldBytes(const VectorGroup& group, const std::string& name, std::size_t size) {
  Bytes bytes = fromHex(group.at(name));
  EXPECT_EQ(bytes.size(), size) << name << " of the group at line " << group.line;
  bytes.resize(size);
  return bytes;
}

// One cipher keyed from a group, in both directions.
class CipherUnderTest {
 public:
  // The key may have at most the 16 bytes of key_. An 8-byte key fills the front and leaves the
  // other eight at zero.
  CipherUnderTest(const Bytes& key, int rounds, unsigned mask) : rounds_(rounds), mask_(mask) {
    std::copy(key.begin(), key.end(), key_.begin());
  }
  // makeCipher returns the ciphers through a pointer to this base, so deleting one needs the
  // virtual destructor.
  virtual ~CipherUnderTest() = default;
  virtual Bytes encryptionSubKeys() const = 0;  // each sub-key first byte first
  virtual void encrypt(std::uint8_t* block) const = 0;
  virtual void decrypt(std::uint8_t* block) const = 0;
  // Works in place on count blocks of 8 bytes, and must give what encrypt gives for each block by
  // itself.
  virtual void encryptBlocks(std::uint8_t* data, std::size_t count) const = 0;
  virtual void decryptBlocks(std::uint8_t* data, std::size_t count) const = 0;
  // The path's many-block form.
  virtual void blocksOn(CipherPath path, const CascadeKeys& keys, const std::uint8_t* in, std::uint8_t* out,
                        std::size_t count) const = 0;
  // The cascade's keys with only this cipher selected, by their one builder.
  CascadeKeys cascade(CascadeDirection direction) const { return CascadeKeys(key_, rounds_, mask_, direction); }

 private:
  std::array<std::uint8_t, 16> key_{};
  // Only the FEAL class passes a real round count; DES and IDEA pass 0.
  int rounds_;
  unsigned mask_;
};

// Both schedules are built in the constructor and not changed afterwards, so one object can serve
// all the checks of a group in any order.
class FealUnderTest : public CipherUnderTest {
 public:
  // Key and Rounds are read once for the base and again for this class, because the base keeps its
  // copies private. A key of the wrong length is therefore reported twice. std::stoi throws if
  // Rounds does not begin with a number.
  explicit FealUnderTest(const VectorGroup& group)
      : CipherUnderTest(fieldBytes(group, "Key", 8), std::stoi(group.at("Rounds")), kCipherFeal),
        rounds_(std::stoi(group.at("Rounds"))) {
    const Bytes key = fieldBytes(group, "Key", 8);
    fealKeySchedule(rounds_, 0, std::span<const std::uint8_t, 8>(key.data(), 8), enc_);
    fealKeySchedule(rounds_, 1, std::span<const std::uint8_t, 8>(key.data(), 8), dec_);
  }
  Bytes encryptionSubKeys() const override {
    // Only the part of the schedule that this round count uses is returned, so that its length can
    // match the SubKeys field.
    return Bytes(enc_.begin(), enc_.begin() + static_cast<long>(fealScheduleSize(rounds_)));
  }
  void encrypt(std::uint8_t* block) const override { fealBlock(rounds_, block8(block), enc_); }
  // The same function as for encrypt; only the schedule makes it decipher.
  void decrypt(std::uint8_t* block) const override { fealBlock(rounds_, block8(block), dec_); }
  void encryptBlocks(std::uint8_t* data, std::size_t count) const override { fealBlocks(rounds_, data, count, enc_); }
  void decryptBlocks(std::uint8_t* data, std::size_t count) const override { fealBlocks(rounds_, data, count, dec_); }
  // The direction comes with keys, so neither enc_ nor dec_ plays a part here. The caller has to
  // build keys for the direction it wants.
  void blocksOn(CipherPath path, const CascadeKeys& keys, const std::uint8_t* in, std::uint8_t* out,
                std::size_t count) const override {
    fealBlocksOn(path, keys, in, out, count);
  }

 private:
  int rounds_;
  FealSchedule enc_{}, dec_{};
};

class DesUnderTest : public CipherUnderTest {
 public:
  explicit DesUnderTest(const VectorGroup& group) : CipherUnderTest(fieldBytes(group, "Key", 8), 0, kCipherDes) {
    const Bytes key = fieldBytes(group, "Key", 8);
    desKeySchedule(0, std::span<const std::uint8_t, 8>(key.data(), 8), enc_);
    desKeySchedule(1, std::span<const std::uint8_t, 8>(key.data(), 8), dec_);
  }
  Bytes encryptionSubKeys() const override {
    Bytes out;
    // Each word carries 24 key bits, so its top byte is left out: 0x00ABCDEF becomes AB CD EF, and
    // a round gives six bytes.
    for (const auto& round : enc_.roundKeys)
      for (std::uint32_t word : round)
        for (int shift = 16; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(word >> shift));
    return out;
  }
  void encrypt(std::uint8_t* block) const override { desBlock(block8(block), enc_); }
  void decrypt(std::uint8_t* block) const override { desBlock(block8(block), dec_); }
  void encryptBlocks(std::uint8_t* data, std::size_t count) const override { desBlocks(data, count, enc_); }
  void decryptBlocks(std::uint8_t* data, std::size_t count) const override { desBlocks(data, count, dec_); }
  void blocksOn(CipherPath path, const CascadeKeys& keys, const std::uint8_t* in, std::uint8_t* out,
                std::size_t count) const override {
    desBlocksOn(path, keys, in, out, count);
  }

 private:
  DesSchedule enc_, dec_;
};

class IdeaUnderTest : public CipherUnderTest {
 public:
  explicit IdeaUnderTest(const VectorGroup& group) : CipherUnderTest(fieldBytes(group, "Key", 16), 0, kCipherIdea) {
    const Bytes key = fieldBytes(group, "Key", 16);
    // The round count is fixed for IDEA, so its groups need no Rounds field.
    ideaKeySchedule(kIdeaRounds, 0, std::span<const std::uint8_t, 16>(key.data(), 16), enc_);
    ideaKeySchedule(kIdeaRounds, 1, std::span<const std::uint8_t, 16>(key.data(), 16), dec_);
  }
  Bytes encryptionSubKeys() const override {
    Bytes out;
    // The words are split by shifting, high byte first, so the result does not depend on the byte
    // order of the processor.
    for (std::uint16_t z : enc_) {
      out.push_back(static_cast<std::uint8_t>(z >> 8));
      out.push_back(static_cast<std::uint8_t>(z));
    }
    return out;
  }
  void encrypt(std::uint8_t* block) const override { ideaBlock(kIdeaRounds, block8(block), enc_); }
  void decrypt(std::uint8_t* block) const override { ideaBlock(kIdeaRounds, block8(block), dec_); }
  void encryptBlocks(std::uint8_t* data, std::size_t count) const override {
    ideaBlocks(kIdeaRounds, data, count, enc_);
  }
  void decryptBlocks(std::uint8_t* data, std::size_t count) const override {
    ideaBlocks(kIdeaRounds, data, count, dec_);
  }
  void blocksOn(CipherPath path, const CascadeKeys& keys, const std::uint8_t* in, std::uint8_t* out,
                std::size_t count) const override {
    ideaBlocksOn(path, keys, in, out, count);
  }

 private:
  IdeaSchedule enc_{}, dec_{};
};

// The section name must match exactly. An unknown one is a test failure and gives a null pointer,
// which the caller has to check for; a missing field throws from the constructors.
std::unique_ptr<CipherUnderTest> makeCipher(const VectorGroup& group) {
  if (group.section == "FEAL-N") return std::make_unique<FealUnderTest>(group);
  if (group.section == "DES") return std::make_unique<DesUnderTest>(group);
  if (group.section == "IDEA") return std::make_unique<IdeaUnderTest>(group);
  ADD_FAILURE() << "unknown section [" << group.section << "]";
  return nullptr;
}

// Runs in place over the whole blocks of data, with the keys built anew for the given direction.
void runCascadeEcb(const CipherUnderTest& cipher, CascadeDirection direction, Bytes& data) {
  // Eight different nonzero values, so that clearing or reordering the chaining value would show
  // in the comparison below.
  std::array<std::uint8_t, 8> chain{1, 2, 3, 4, 5, 6, 7, 8};
  const auto before = chain;
  runCascade(cipher.cascade(direction), kChainEcb, chain, data.data(), data.size() / 8);
  EXPECT_EQ(chain, before) << "ECB touched the chaining value";
}

// The path's many-block form in place and from one buffer into another,
// which must leave the source and the bytes behind the target alone.
void checkOnPath(const CipherUnderTest& cipher, CipherPath path, CascadeDirection direction, const Bytes& input,
                 const Bytes& expected) {
  // One set of keys serves both calls below, so the second also shows that the first has left them
  // usable.
  const CascadeKeys keys = cipher.cascade(direction);
  const std::size_t count = input.size() / 8;
  Bytes inPlace = input;
  cipher.blocksOn(path, keys, inPlace.data(), inPlace.data(), count);
  EXPECT_EQ(toHex(inPlace), toHex(expected)) << "in place";
  Bytes source = input;
  // The eight extra bytes hold a known pattern, which shows if a wide group is stored past the
  // last block.
  Bytes target(input.size() + 8, 0xA5);
  cipher.blocksOn(path, keys, source.data(), target.data(), count);
  EXPECT_EQ(source, input) << "source changed";
  EXPECT_EQ(toHex(target.data(), input.size()), toHex(expected)) << "into another buffer";
  EXPECT_EQ(toHex(target.data() + input.size(), 8), "A5A5A5A5A5A5A5A5") << "wrote past the end";
}

void checkGroup(const VectorGroup& group, CipherPath path) {
  // Adds the section and line to every failure reported from here to the end of the function,
  // including those from the helpers.
  SCOPED_TRACE("[" + group.section + "] group at line " + std::to_string(group.line));
  const auto cipher = makeCipher(group);
  if (!cipher) return;
  const Bytes in = fieldBytes(group, "In", 8);
  const Bytes out = fieldBytes(group, "Out", 8);

  // Sub-keys are optional in a group. The file's text goes through fromHex and toHex so that both
  // sides are compared in the same notation.
  if (group.has("SubKeys")) {
    EXPECT_EQ(toHex(cipher->encryptionSubKeys()), toHex(fromHex(group.at("SubKeys"))));
  }

  // One block in place, with guard bytes on both sides that must survive.
  Bytes guarded(24, 0xA5);
  // The block sits in bytes 8-15 of 24, which leaves eight guard bytes before it and eight after
  // it.
  std::copy(in.begin(), in.end(), guarded.begin() + 8);
  cipher->encrypt(guarded.data() + 8);
  EXPECT_EQ(toHex(guarded.data() + 8, 8), toHex(out));
  cipher->decrypt(guarded.data() + 8);
  EXPECT_EQ(toHex(guarded.data() + 8, 8), toHex(in));
  EXPECT_EQ(Bytes(guarded.begin(), guarded.begin() + 8), Bytes(8, 0xA5));
  EXPECT_EQ(Bytes(guarded.begin() + 16, guarded.end()), Bytes(8, 0xA5));

  // The decryption above started from this cipher's own output. This one starts from the Out of
  // the file, so it checks decryption without relying on encryption.
  Bytes fromOut = out;
  cipher->decrypt(fromOut.data());
  EXPECT_EQ(fromOut, in);

  // Enciphering the result again in the same buffer gives the second
  // encipherment, as the stored-name keystream relies on.
  Bytes twice = in;
  cipher->encrypt(twice.data());
  cipher->encrypt(twice.data());
  Bytes again = out;
  cipher->encrypt(again.data());
  EXPECT_EQ(twice, again);

  // The vector in every block of two whole groups of the widest path and a
  // tail, so that it sits in every lane and row of every path's groups.
  constexpr std::size_t kEveryBlock = 2 * 256 + 5;
  // 517 copies make 4136 bytes. As all blocks are equal, a block that comes out wrong points to
  // its position in a group and not to its contents.
  Bytes everyIn, everyOut;
  for (std::size_t i = 0; i < kEveryBlock; ++i) {
    everyIn.insert(everyIn.end(), in.begin(), in.end());
    everyOut.insert(everyOut.end(), out.begin(), out.end());
  }
  checkOnPath(*cipher, path, CascadeDirection::encrypt, everyIn, everyOut);
  checkOnPath(*cipher, path, CascadeDirection::decrypt, everyOut, everyIn);
  Bytes everyCascaded = everyIn;
  // No path is passed to the cascade; SetUp has already selected the one under test. Decryption
  // below then starts from the cascade's own output.
  runCascadeEcb(*cipher, CascadeDirection::encrypt, everyCascaded);
  EXPECT_EQ(toHex(everyCascaded), toHex(everyOut)) << "the cascade, the vector in every block";
  runCascadeEcb(*cipher, CascadeDirection::decrypt, everyCascaded);
  EXPECT_EQ(toHex(everyCascaded), toHex(everyIn)) << "the cascade, the vector in every block";

  // Buffers of several sizes, around the wide groups of every path (8 to
  // 256 blocks), with the vector's block at both ends.
  for (std::size_t count :
       {1u, 2u, 7u, 8u, 9u, 16u, 17u, 31u, 32u, 33u, 64u, 65u, 127u, 128u, 129u, 255u, 256u, 257u, 300u, 517u}) {
    SCOPED_TRACE("blocks: " + std::to_string(count));
    Bytes plain = randomBytes(8 * count, count);
    // The known block goes first and last, so the start of the first group and the end of the tail
    // are tied to the file. With one block both copies fall on the same place.
    std::copy(in.begin(), in.end(), plain.begin());
    std::copy(in.begin(), in.end(), plain.end() - 8);
    Bytes expected = plain;
    // The expected result comes from the one-block function, which was compared with the file
    // above, so the bulk forms are measured against something already checked.
    for (std::size_t i = 0; i < count; ++i) cipher->encrypt(expected.data() + 8 * i);
    // Each block is enciphered by itself, so the last one must give Out whatever random bytes
    // stand before it.
    EXPECT_EQ(toHex(expected.data() + 8 * (count - 1), 8), toHex(out));

    Bytes bulk = plain;
    cipher->encryptBlocks(bulk.data(), count);
    EXPECT_EQ(bulk, expected);
    // Continues in the buffer just enciphered, so the round trip has to restore the random blocks
    // as well as the known ones.
    cipher->decryptBlocks(bulk.data(), count);
    EXPECT_EQ(bulk, plain);

    // Given the path explicitly, in both directions; the decryption starts from the expected
    // bytes, so a fault in one direction does not carry over to the other.
    checkOnPath(*cipher, path, CascadeDirection::encrypt, plain, expected);
    checkOnPath(*cipher, path, CascadeDirection::decrypt, expected, plain);

    Bytes cascaded = plain;
    runCascadeEcb(*cipher, CascadeDirection::encrypt, cascaded);
    EXPECT_EQ(cascaded, expected);
    runCascadeEcb(*cipher, CascadeDirection::decrypt, cascaded);
    EXPECT_EQ(cascaded, plain);
  }
}

using FileOnPath = std::tuple<const char*, CipherPath>;

class VectorFileTest : public ::testing::TestWithParam<FileOnPath> {
 protected:
  // A skip or a failed assertion here keeps the test body from running. The assertion matters
  // because a different path in use would be tested under this path's name.
  void SetUp() override {
    if (!cipherPathAvailable(path()))
      GTEST_SKIP() << "this processor (or this build) has no " << cipherPathName(path()) << " path";
    ASSERT_EQ(selectCipherPath(path()), path());
  }
  // The selection outlives the test, so it is put back for whatever runs next. This also happens
  // after a skip.
  void TearDown() override { selectCipherPath(bestCipherPath()); }
  const char* file() const { return std::get<0>(GetParam()); }
  CipherPath path() const { return std::get<1>(GetParam()); }
};

std::string fileTestName(const ::testing::TestParamInfo<FileOnPath>& param) {
  const std::string name = std::get<0>(param.param);
  // Test names may hold only letters, digits and underscores, so the name is cut at the dot:
  // feal.vec becomes feal_ followed by the name of the path.
  return name.substr(0, name.find('.')) + "_" + cipherPathName(std::get<1>(param.param));
}

TEST_P(VectorFileTest, EveryGroupHolds) {
  const auto groups = readVectorFile(std::string(QEB_TEST_DATA_DIR) + "/" + file());
  // Without this, a file that holds no groups would pass with nothing checked.
  ASSERT_FALSE(groups.empty());
  for (const auto& group : groups) checkGroup(group, path());
}

// Pairs each file with each path in kCipherPaths. The list is the same on every machine, and SetUp
// decides at run time which paths are skipped.
INSTANTIATE_TEST_SUITE_P(PublishedVectors, VectorFileTest,
                         ::testing::Combine(::testing::Values("feal.vec", "des.vec", "idea.vec"),
                                            ::testing::ValuesIn(kCipherPaths)),
                         fileTestName);

}  // namespace
}  // namespace qeb::test
