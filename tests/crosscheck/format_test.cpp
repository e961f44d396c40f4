// The container format as doc/format.md describes it, read and written by a
// second program that knows only that description: Crypto++ for DES and
// IDEA, FEAL-N written out here from its published definition. Nothing of
// qeb's own cipher or container code is used; qeb is run as a user would.
#include <cryptopp/crc.h>
#include <cryptopp/des.h>
#include <cryptopp/idea.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/run_qeb.hpp"

namespace qeb::test {
namespace {

namespace fs = std::filesystem;
using Block = std::array<std::uint8_t, 8>;
using Key16 = std::array<std::uint8_t, 16>;

// ---- FEAL-N, as published -------------------------------------------------

std::uint8_t rot2(unsigned v) {
  // The callers pass sums that can exceed 255, so the value is reduced modulo 256 before it is
  // rotated. For example 0x81 gives 0x04 | 0x02 = 0x06.
  v &= 0xFF;
  return static_cast<std::uint8_t>(((v << 2) | (v >> 6)) & 0xFF);
}
std::uint8_t s0(unsigned a, unsigned b) { return rot2(a + b); }
// Differs from s0 by the added 1 alone: s0(0, 0) is 0, while s1(0, 0) is rot2(1) = 4.
std::uint8_t s1(unsigned a, unsigned b) { return rot2(a + b + 1); }

// Takes a four-byte half and a two-byte sub-key. The order of the steps matters: f2 is computed
// from the new f1, and the two outer bytes use the finished f1 and f2.
std::array<std::uint8_t, 4> fealF(const std::uint8_t* a, const std::uint8_t* b) {
  std::uint8_t f1 = static_cast<std::uint8_t>(a[1] ^ b[0] ^ a[0]);
  std::uint8_t f2 = static_cast<std::uint8_t>(a[2] ^ b[1] ^ a[3]);
  f1 = s1(f1, f2);
  f2 = s0(f2, f1);
  return {s0(a[0], f1), f1, f2, s1(a[3], f2)};
}

// Has the same shape as fealF, but the middle bytes are first mixed without key material, and the
// four bytes of b enter one by one as part of the second operands.
std::array<std::uint8_t, 4> fealFk(const std::uint8_t* a, const std::uint8_t* b) {
  std::uint8_t k1 = static_cast<std::uint8_t>(a[1] ^ a[0]);
  std::uint8_t k2 = static_cast<std::uint8_t>(a[2] ^ a[3]);
  k1 = s1(k1, k2 ^ b[0]);
  k2 = s0(k2, k1 ^ b[1]);
  return {s0(a[0], k1 ^ b[2]), k1, k2, s1(a[3], k2 ^ b[3])};
}

// Sub-keys K0 ... K(N+7), two bytes each, first byte first.
std::vector<std::uint8_t> fealSubKeys(int rounds, const std::uint8_t* key8) {
  std::array<std::uint8_t, 4> a, b, d{};
  std::memcpy(a.data(), key8, 4);
  std::memcpy(b.data(), key8 + 4, 4);
  std::vector<std::uint8_t> out;
  // Each step yields four bytes, that is two sub-keys. Eight rounds take 8 steps and give 32 bytes
  // (K0 to K15); 64 rounds take 36 steps and give 144 bytes. The number of rounds must be even for
  // the division to come out right.
  for (int i = 0; i < rounds / 2 + 4; ++i) {
    std::array<std::uint8_t, 4> bd;
    for (std::size_t j = 0; j < 4; ++j) bd[j] = static_cast<std::uint8_t>(b[j] ^ d[j]);
    std::array<std::uint8_t, 4> next = fealFk(a.data(), bd.data());
    // The three halves move along by one. d has to take the old a before a is replaced, since the
    // next step mixes it into b.
    d = a;
    a = b;
    b = next;
    out.insert(out.end(), next.begin(), next.end());
  }
  return out;
}

void xorInto(std::uint8_t* target, const std::uint8_t* source, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) target[i] = static_cast<std::uint8_t>(target[i] ^ source[i]);
}

// The schedule k holds 2 * rounds bytes of round sub-keys, then 8 bytes mixed in before the rounds
// and 8 bytes mixed in after them. With 8 rounds these parts start at bytes 0, 16 and 24.
void fealEncrypt(int rounds, const std::vector<std::uint8_t>& k, std::uint8_t* block) {
  const std::size_t n = static_cast<std::size_t>(rounds);
  xorInto(block, k.data() + 2 * n, 8);
  std::uint8_t l[4], r[4];
  std::memcpy(l, block, 4);
  std::memcpy(r, block + 4, 4);
  xorInto(r, l, 4);
  for (std::size_t i = 0; i < n; ++i) {
    std::array<std::uint8_t, 4> f = fealF(r, k.data() + 2 * i);
    std::uint8_t newR[4];
    // The old left half, mixed with f, becomes the new right half. It is built in a separate array
    // because l is overwritten with r before r can take it.
    std::memcpy(newR, l, 4);
    xorInto(newR, f.data(), 4);
    std::memcpy(l, r, 4);
    std::memcpy(r, newR, 4);
  }
  // The halves leave in swapped order, right half first, and the left half is then mixed with the
  // right.
  std::memcpy(block, r, 4);
  std::memcpy(block + 4, l, 4);
  xorInto(block + 4, block, 4);
  xorInto(block, k.data() + 2 * n + 8, 8);
}

void fealDecrypt(int rounds, const std::vector<std::uint8_t>& k, std::uint8_t* block) {
  const std::size_t n = static_cast<std::size_t>(rounds);
  xorInto(block, k.data() + 2 * n + 8, 8);
  std::uint8_t l[4], r[4];
  // The first four bytes are loaded into r and the last four into l, because fealEncrypt stores
  // the halves that way round.
  std::memcpy(r, block, 4);
  std::memcpy(l, block + 4, 4);
  xorInto(l, r, 4);
  // The unsigned counter is tested before it is lowered, so i runs from n - 1 down to 0 and the
  // round sub-keys are used in reverse.
  for (std::size_t i = n; i-- > 0;) {
    // After a round, l holds that round's former right half. Its f value is therefore the one used
    // in enciphering, and mixing it into r gives back the former left half.
    std::array<std::uint8_t, 4> f = fealF(l, k.data() + 2 * i);
    std::uint8_t oldL[4];
    std::memcpy(oldL, r, 4);
    xorInto(oldL, f.data(), 4);
    std::memcpy(r, l, 4);
    std::memcpy(l, oldL, 4);
  }
  xorInto(r, l, 4);
  std::memcpy(block, l, 4);
  std::memcpy(block + 4, r, 4);
  xorInto(block, k.data() + 2 * n, 8);
}

// ---- What doc/format.md says about keys and the header ---------------------

// The pass-phrase schedule as doc/format.md lists it: K0 ... K15 of FEAL-8.
constexpr std::array<std::uint8_t, 32> kPassphraseSchedule = {
    0x6A, 0x09, 0xE6, 0x67, 0xF3, 0xBC, 0xC9, 0x08, 0xBB, 0x67, 0xAE, 0x85, 0x84, 0xCA, 0xA7, 0x3B,
    0x3C, 0x6E, 0xF3, 0x72, 0xFE, 0x94, 0xF8, 0x2B, 0xA5, 0x4F, 0xF5, 0x3A, 0x5F, 0x1D, 0x36, 0xF1,
};

Key16 passphraseKey(std::string text) {
  // Just one colon is dropped, so "::x" stands for the phrase ":x".
  if (!text.empty() && text[0] == ':') text.erase(0, 1);
  // Sixteen blanks are added whatever the length, so that even an empty text has the 16 bytes
  // copied below. Whatever lies beyond the first 16 characters is ignored.
  text += std::string(16, ' ');
  Key16 key;
  std::memcpy(key.data(), text.data(), 16);
  const std::vector<std::uint8_t> schedule(kPassphraseSchedule.begin(), kPassphraseSchedule.end());
  // The listed bytes serve directly as sub-keys and do not pass through fealSubKeys. The halves
  // are enciphered separately, so equal halves of text give equal halves of the key.
  fealEncrypt(8, schedule, key.data());
  fealEncrypt(8, schedule, key.data() + 8);
  return key;
}

// Missing digits leave the rest of the key zero: "ABC0" gives AB C0 and fourteen zero bytes. The
// text must not hold more than 32 digits, because the copy has no bound of its own.
Key16 hexKey(const std::string& hex) {
  Key16 key{};
  Bytes bytes = fromHex(hex);
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

std::array<std::uint8_t, 2> keyCheckOf(const Key16& key) {
  Block block{};
  // fealSubKeys reads eight bytes, so the second half of the key has no influence on the check
  // value.
  fealEncrypt(64, fealSubKeys(64, key.data()), block.data());
  return {block[0], block[1]};
}

// The stored name's keystream: byte i is byte 0 of the zero block
// enciphered i + 1 times with FEAL-64.
std::string cryptName(const Key16& key, const std::string& name) {
  const std::vector<std::uint8_t> k = fealSubKeys(64, key.data());
  Block feedback{};
  std::string out = name;
  for (char& c : out) {
    // The feedback block is enciphered again for each character and never takes in the name. The
    // stream is thus the same in both directions, and a second call with the same key restores the
    // name.
    fealEncrypt(64, k, feedback.data());
    c = static_cast<char>(static_cast<std::uint8_t>(c) ^ feedback[0]);
  }
  return out;
}

// DES takes key bytes 0-7 with the top bit of each byte replaced by the odd
// parity of its other seven bits.
std::array<std::uint8_t, 8> desKeyOf(const Key16& key) {
  std::array<std::uint8_t, 8> prepared;
  for (std::size_t i = 0; i < 8; ++i) {
    int ones = 0;
    for (int bit = 0; bit < 7; ++bit) ones += (key[i] >> bit) & 1;
    // The old top bit is discarded. 0x03 has two ones in its low seven bits, an even number, and
    // becomes 0x83; 0x81 has a single one there and becomes 0x01.
    prepared[i] = static_cast<std::uint8_t>((key[i] & 0x7F) | (ones % 2 == 0 ? 0x80 : 0));
  }
  return prepared;
}

// The cascade as one block cipher: FEAL-N, DES, IDEA in that order when
// enciphering, the reverse when deciphering.
class Cascade {
 public:
  Cascade(const Key16& key, int mask, int rounds)
      : mask_(mask),
        rounds_(rounds),
        desKey_(desKeyOf(key)),
        desEnc_(desKey_.data(), 8),
        desDec_(desKey_.data(), 8),
        ideaEnc_(key.data(), 16),
        ideaDec_(key.data(), 16) {
    // The round count matters to FEAL alone. A header without FEAL carries 0 rounds, and then no
    // sub-keys are made and feal_ stays empty.
    if (mask & 1) feal_ = fealSubKeys(rounds, key.data());
  }

  void encrypt(std::uint8_t* b) const {
    if (mask_ & 1) fealEncrypt(rounds_, feal_, b);
    if (mask_ & 2) desEnc_.ProcessBlock(b);
    if (mask_ & 4) ideaEnc_.ProcessBlock(b);
  }
  void decrypt(std::uint8_t* b) const {
    if (mask_ & 4) ideaDec_.ProcessBlock(b);
    if (mask_ & 2) desDec_.ProcessBlock(b);
    if (mask_ & 1) fealDecrypt(rounds_, feal_, b);
  }

 private:
  int mask_, rounds_;
  // Must stay declared before the cipher objects: members are initialised in order of declaration,
  // and the DES constructors read this key.
  std::array<std::uint8_t, 8> desKey_;
  CryptoPP::DES::Encryption desEnc_;
  CryptoPP::DES::Decryption desDec_;
  CryptoPP::IDEA::Encryption ideaEnc_;
  CryptoPP::IDEA::Decryption ideaDec_;
  std::vector<std::uint8_t> feal_;
};

// Whole blocks in place; CBC starts from the zero block for every file.
void decipherBody(const Cascade& c, int chain, std::uint8_t* data, std::size_t size) {
  // Any chain value but 2 is handled as independent blocks. A tail shorter than 8 bytes is left as
  // it is.
  Block previous{};
  for (std::size_t at = 0; at + 8 <= size; at += 8) {
    Block saved;
    // Deciphering overwrites the block in place, yet CBC needs its ciphertext for the next block,
    // so that is kept first.
    std::memcpy(saved.data(), data + at, 8);
    c.decrypt(data + at);
    if (chain == 2) xorInto(data + at, previous.data(), 8);
    previous = saved;
  }
}

void encipherBody(const Cascade& c, int chain, std::uint8_t* data, std::size_t size) {
  Block previous{};
  for (std::size_t at = 0; at + 8 <= size; at += 8) {
    if (chain == 2) xorInto(data + at, previous.data(), 8);
    c.encrypt(data + at);
    // In this direction the ciphertext is what the block holds after enciphering, so it is copied
    // afterwards.
    std::memcpy(previous.data(), data + at, 8);
  }
}

std::int32_t load32(const std::uint8_t* p) {
  // The bytes are widened to unsigned before shifting, which keeps a set top bit out of the sign
  // of an int. The result is signed: four bytes of FF give -1.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                   static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

void store32(std::uint8_t* p, std::uint32_t v) {
  // Writes the low byte first: 1700000000 is 0x6553F100 and is stored as 00 F1 53 65.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Holds the fields as they stand in the file: the name may still be hidden, and the body is still
// enciphered and padded.
struct Container {
  std::uint8_t flags, rounds, chain, mask;
  std::array<std::uint8_t, 2> check;
  std::uint8_t byte6, byte7;
  std::int32_t size, time;
  std::array<std::uint8_t, 4> record;
  std::string name;
  Bytes body;
};

// The check record: the first 4 bytes of the block (CRC-32 of the plain
// data, plain size, little-endian each) enciphered by the container's
// cascade; all zero is written 01 00 00 00.
std::array<std::uint8_t, 4> checkRecordOf(const Key16& key, int mask, int rounds, const Bytes& plain) {
  Block block{};
  CryptoPP::CRC32 crc;
  crc.Update(plain.data(), plain.size());
  crc.Final(block.data());  // the CRC, its low byte first
  // The size fills the second half of the block, so data of another length changes the record as
  // well as data of another content.
  store32(block.data() + 4, static_cast<std::uint32_t>(plain.size()));
  Cascade(key, mask, rounds).encrypt(block.data());
  std::array<std::uint8_t, 4> record{block[0], block[1], block[2], block[3]};
  // Four zero bytes mark a container without a record, so a computed record must never look like
  // that.
  if (record == std::array<std::uint8_t, 4>{}) record[0] = 1;
  return record;
}

std::optional<Container> parse(const Bytes& file) {
  // The fixed part takes 26 bytes: 5 for the signature, 20 for the fields and 1 for the length of
  // the name.
  if (file.size() < 26 || std::memcmp(file.data(), "QEB01", 5) != 0) return std::nullopt;
  const std::uint8_t* h = file.data() + 5;
  Container c{h[0], h[1], h[2],          h[3],           {h[4], h[5]},
              h[6], h[7], load32(h + 8), load32(h + 12), {h[16], h[17], h[18], h[19]},
              {},   {}};
  const std::size_t nameLength = h[20];
  // The length byte comes from the file, so it is checked before the name is read. With a name of
  // 10 characters the body begins at byte 36.
  if (file.size() < 26 + nameLength) return std::nullopt;
  c.name.assign(reinterpret_cast<const char*>(file.data() + 26), nameLength);
  c.body.assign(file.begin() + static_cast<long>(26 + nameLength), file.end());
  return c;
}

// The plain data of a container, by doc/format.md alone.
Bytes readContainer(const Container& c, const Key16& key) {
  Bytes body = c.body;
  // A mask of 0 is read as FEAL alone, the same as mask 1.
  decipherBody(Cascade(key, c.mask == 0 ? 1 : c.mask, c.rounds), c.chain, body.data(), body.size());
  // Cuts off the padding: 13 data bytes arrive as 16 and are cut to 13. A negative stored size
  // counts as 0, and a size beyond the body does not lengthen it.
  body.resize(std::min(body.size(), static_cast<std::size_t>(std::max(c.size, 0))));
  return body;
}

// The plain data of a headerless file: the last deciphered byte counts the
// data bytes of the last block.
Bytes readHeaderless(Bytes body, const Key16& key, int mask, int chain, int rounds) {
  EXPECT_EQ(body.size() % 8, 0u);
  // A body without a whole block has no count byte to read.
  if (body.size() < 8) return {};
  decipherBody(Cascade(key, mask, rounds), chain, body.data(), body.size());
  const std::size_t count = body.back();
  EXPECT_LT(count, 8u);
  // The last block is replaced by its counted bytes: a body of 16 with a count of 5 leaves 16 - 8
  // + 5 = 13. A count of 0 drops the last block entirely.
  body.resize(body.size() - 8 + count);
  return body;
}

std::string upper(std::string s) {
  for (char& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return s;
}

std::int64_t modifiedSeconds(const fs::path& path) {
  struct stat st {};
  // A failed stat is reported as a test failure, and the zeroed structure then gives 0 as the
  // time.
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return static_cast<std::int64_t>(st.st_mtime);
}

// ---- The cases -------------------------------------------------------------

TEST(FormatFromReadme, TheCrcIsTheOneWithThePublishedCheckValue) {
  const std::string text = "123456789";
  Block digest{};
  CryptoPP::CRC32 crc;
  crc.Update(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  crc.Final(digest.data());
  EXPECT_EQ(toHex(digest.data(), 4), "2639F4CB");  // 0xCBF43926, low byte first
}

TEST(FormatFromReadme, FealMatchesThePublishedVector) {
  // Tests the FEAL code written above before other tests rely on it: the sub-keys, one enciphered
  // zero block, and the way back to zeros.
  const Bytes key = fromHex("0123456789ABCDEF");
  const std::vector<std::uint8_t> k = fealSubKeys(8, key.data());
  EXPECT_EQ(toHex(k.data(), 32), toHex(fromHex("DF3BCA36F17C1AEC45A5B9C726EBAD258B2AECB7AC509D4C22CD479BA8D50CB5")));
  Block block{};
  fealEncrypt(8, k, block.data());
  EXPECT_EQ(toHex(block.data(), 8), toHex(fromHex("CEEF2C86F2490752")));
  fealDecrypt(8, k, block.data());
  EXPECT_EQ(toHex(block.data(), 8), toHex(Bytes(8, 0)));
}

struct ReadCase {
  std::string options;  // cipher words given to qeb
  int mask, chain, rounds;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.options; }

const std::string kHex = "0F1E2D3C4B5A69788796A5B4C3D2E1F0";
// Covers an empty file, part of a block, one exact block, a block and a part, and multiples of
// 20480 both exact and with 13 bytes more.
const std::vector<std::size_t> kSizes = {0, 5, 8, 13, 20480, 2 * 20480 + 13, 4 * 20480, 9 * 20480 + 13};

class ReadsWhatQebWrote : public ::testing::TestWithParam<ReadCase> {};

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    // Skips the empty pieces that repeated blanks would give. "-a2 -c1" becomes two arguments,
    // because runQeb takes them as a list.
    if (end > at) out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

TEST_P(ReadsWhatQebWrote, ContainerHeaderNameAndBody) {
  const ReadCase& c = GetParam();
  const Key16 key = hexKey(kHex);
  for (std::size_t size : kSizes) {
    SCOPED_TRACE("plain size " + std::to_string(size));
    TempDir dir;
    const Bytes plain = randomBytes(size, 4000 + size);
    writeFile(dir / "Ledger.data", plain);
    std::vector<std::string> args = {"-e", "-m", "-k=" + kHex};
    for (const auto& w : words(c.options)) args.push_back(w);
    args.push_back("Ledger.data");
    RunResult run = runQeb(dir.path().string(), args);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    std::optional<Container> got = parse(readFile(dir / "Ledger.QEB"));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->flags, 7);  // key check, time stamp, bit 2
    // Without FEAL in the mask the header must hold 0 rounds, whatever the case lists.
    EXPECT_EQ(got->rounds, (c.mask & 1) ? c.rounds : 0);
    EXPECT_EQ(got->chain, c.chain);
    EXPECT_EQ(got->mask, c.mask);
    EXPECT_EQ(got->check, keyCheckOf(key));
    EXPECT_EQ(got->byte6, 1);
    EXPECT_EQ(got->byte7, 1);
    EXPECT_EQ(got->size, static_cast<std::int32_t>(size));
    // The time is read from the source after the run, so this also relies on qeb leaving that file
    // and its time stamp alone.
    EXPECT_EQ(got->time, modifiedSeconds(dir / "Ledger.data"));
    // The stored name is in upper case with the extension cut to three characters, while the
    // container's own name keeps its lower-case letters.
    EXPECT_EQ(got->name, "LEDGER.DAT");
    // Padding only completes a part block: 13 becomes 16, 8 stays 8 and an empty file has an empty
    // body.
    EXPECT_EQ(got->body.size(), (size + 7) / 8 * 8);
    EXPECT_EQ(got->record, checkRecordOf(key, c.mask, c.rounds, plain));
    EXPECT_EQ(readContainer(*got, key), plain);
  }
}

TEST_P(ReadsWhatQebWrote, HeaderlessBodyWithItsCountByte) {
  const ReadCase& c = GetParam();
  const Key16 key = hexKey(kHex);
  for (std::size_t size : kSizes) {
    SCOPED_TRACE("plain size " + std::to_string(size));
    TempDir dir;
    const Bytes plain = randomBytes(size, 5000 + size);
    writeFile(dir / "raw.bin", plain);
    // The option -n- leaves out the header, so the mask, chaining and rounds used for reading come
    // from the case itself.
    std::vector<std::string> args = {"-e", "-m", "-n-", "-k=" + kHex};
    for (const auto& w : words(c.options)) args.push_back(w);
    args.push_back("raw.bin");
    RunResult run = runQeb(dir.path().string(), args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Bytes body = readFile(dir / "raw.QEB");
    // The count byte always needs room, so an exact multiple gains a whole block: 8 becomes 16, 13
    // becomes 16 and 0 becomes 8.
    EXPECT_EQ(body.size(), size / 8 * 8 + 8);
    EXPECT_EQ(readHeaderless(body, key, c.mask, c.chain, c.rounds), plain);
  }
}

// Every cipher alone and in cascades, both chainings, a few round counts.
INSTANTIATE_TEST_SUITE_P(Cascades, ReadsWhatQebWrote,
                         ::testing::Values(ReadCase{"-a2 -c1", 2, 1, 8}, ReadCase{"-a2 -c2", 2, 2, 8},
                                           ReadCase{"-a4 -c1", 4, 1, 8}, ReadCase{"-a4 -c2", 4, 2, 8},
                                           ReadCase{"-a6 -c2", 6, 2, 8}, ReadCase{"-a1 -c2", 1, 2, 8},
                                           ReadCase{"-a3 -c1 -r=16", 3, 1, 16}, ReadCase{"-a7 -c2 -r6", 7, 2, 64},
                                           ReadCase{"-a5 -c2 -r1", 5, 2, 2}));

TEST(FormatFromReadme, KeyFormsGiveTheKeysTheReadmeDescribes) {
  // A text that encrypting refuses (=HEX with other than 32 digits) is
  // still converted when decrypting, so that every container ever written
  // opens: the container is made with the same key written in full.
  struct KeyCase {
    std::string text;
    Key16 key;
    // Stays empty when encrypting accepts the text itself; otherwise it is another spelling of the
    // same key.
    std::string encryptAs = {};
  };
  // Zero-filled first, because a short literal text leaves the remaining key bytes zero.
  Key16 literal{};
  std::memcpy(literal.data(), "abc", 3);
  Key16 literalLong;
  std::memcpy(literalLong.data(), "0123456789ABCDEF", 16);
  const KeyCase cases[] = {
      {"correct horse", passphraseKey("correct horse")},
      {":=not hex at all", passphraseKey("=not hex at all")},
      {"a phrase longer than sixteen", passphraseKey("a phrase longer ")},
      {"=ABC", hexKey("ABC0"), "=ABC" + std::string(29, '0')},  // an odd digit is the high half of its byte
      {"=00112233445566778899AABBCCDDEEFF", hexKey("00112233445566778899AABBCCDDEEFF")},
      {";abc", literal},
      {";0123456789ABCDEFGH", literalLong},
  };
  for (const KeyCase& k : cases) {
    SCOPED_TRACE(k.text);
    TempDir dir;
    const Bytes plain = randomBytes(100, 77);
    writeFile(dir / "a.txt", plain);
    RunResult run = runQeb(dir.path().string(), {"-e", "-m", "-a6", "-c2", "-k" + k.text, "a.txt"});
    if (!k.encryptAs.empty()) {
      // The refusal must have its own exit code and leave no container behind, so the one read
      // below can only come from the second run.
      EXPECT_EQ(run.exitCode, 7) << run.err;
      ASSERT_FALSE(fs::exists(dir / "a.QEB"));
      run = runQeb(dir.path().string(), {"-e", "-m", "-a6", "-c2", "-k" + k.encryptAs, "a.txt"});
    }
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::optional<Container> got = parse(readFile(dir / "a.QEB"));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->check, keyCheckOf(k.key));
    EXPECT_EQ(readContainer(*got, k.key), plain);
    // The source is removed so that decrypting has the container alone to work from.
    fs::remove(dir / "a.txt");
    RunResult back = runQeb(dir.path().string(), {"-d", "-m", "-k" + k.text, "-oback", "a.QEB"});
    ASSERT_EQ(back.exitCode, 0) << back.err;
    EXPECT_EQ(readFile(dir / "back"), plain);
  }
}

TEST(FormatFromReadme, KeyFileFolding) {
  TempDir dir;
  // 37 bytes make two full turns of 16 and five more, so both the adding and the subtracting half
  // are reached and the last turn is incomplete.
  const Bytes keyFile = randomBytes(37, 91);
  writeFile(dir / "k.bin", keyFile);
  Key16 key{};
  for (std::size_t n = 0; n < keyFile.size(); ++n) {
    const std::size_t j = n % 8;
    key[j] = static_cast<std::uint8_t>(key[j] + keyFile[n]);
    // Byte 1 is added to key[1] and key[9], while byte 9 is added to key[1] but subtracted from
    // key[9]. The casts keep the sums modulo 256.
    key[8 + j] = static_cast<std::uint8_t>(n % 16 < 8 ? key[8 + j] + keyFile[n] : key[8 + j] - keyFile[n]);
  }
  const Bytes plain = randomBytes(64, 92);
  writeFile(dir / "a.txt", plain);
  RunResult run = runQeb(dir.path().string(), {"-e", "-m", "-a4", "-k#k.bin", "a.txt"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::optional<Container> got = parse(readFile(dir / "a.QEB"));
  ASSERT_TRUE(got);
  EXPECT_EQ(readContainer(*got, key), plain);
}

TEST(FormatFromReadme, HiddenNameIsTheFeal64Keystream) {
  const Key16 key = hexKey(kHex);
  TempDir dir;
  writeFile(dir / "secret.doc", randomBytes(30, 93));
  RunResult run = runQeb(dir.path().string(), {"-e", "-m", "-f", "-a2", "-k=" + kHex, "secret.doc"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::optional<Container> got = parse(readFile(dir / "secret.QEB"));
  ASSERT_TRUE(got);
  // Hiding the name adds 8 to the usual flags value of 7.
  EXPECT_EQ(got->flags, 15);
  EXPECT_NE(got->name, "SECRET.DOC");
  // Applying the keystream again must uncover the name, which shows that it is hidden by this
  // stream and not merely altered.
  EXPECT_EQ(cryptName(key, got->name), "SECRET.DOC");
}

// The other way round: containers made here from doc/format.md are what qeb
// decrypts.
struct WriteCase {
  int mask, chain, rounds;
  bool header;
  std::size_t size;
};

void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << "-a" << c.mask << " -c" << c.chain << " rounds " << c.rounds << (c.header ? "" : " -n-") << " size " << c.size;
}

class QebReadsWhatWasWrittenHere : public ::testing::TestWithParam<WriteCase> {};

TEST_P(QebReadsWhatWasWrittenHere, GivesBackThePlainFile) {
  const WriteCase& c = GetParam();
  // The phrase has 17 characters, so its last one does not count. qeb is given the full text below
  // and has to cut it in the same way.
  const Key16 key = passphraseKey("written elsewhere");
  const Bytes plain = randomBytes(c.size, 6000 + c.size);
  // With a header 16 bytes need 2 blocks, without one they need 3, since the count byte must fit
  // in after the data.
  const std::size_t blocks = c.header ? (c.size + 7) / 8 : c.size / 8 + 1;
  Bytes body(blocks * 8, 0xA5);  // the pad bytes may be anything
  std::copy(plain.begin(), plain.end(), body.begin());
  // The count has to be in place before the body is enciphered. For 21 bytes it is 5, and for 16
  // bytes it is 0, which makes the last block padding throughout.
  if (!c.header) body.back() = static_cast<std::uint8_t>(c.size % 8);
  encipherBody(Cascade(key, c.mask, c.rounds), c.chain, body.data(), body.size());

  TempDir dir;
  Bytes file;
  if (c.header) {
    const std::string name = "MADE.BIN";
    const std::time_t stamp = 1700000000;
    // New elements are zero, so the check record starts out as absent until the loop fills it in.
    file.resize(26);
    std::memcpy(file.data(), "QEB01", 5);
    std::uint8_t* h = file.data() + 5;
    const std::array<std::uint8_t, 2> check = keyCheckOf(key);
    h[0] = 7;
    h[1] = static_cast<std::uint8_t>((c.mask & 1) ? c.rounds : 0);
    h[2] = static_cast<std::uint8_t>(c.chain);
    h[3] = static_cast<std::uint8_t>(c.mask);
    h[4] = check[0];
    h[5] = check[1];
    h[6] = h[7] = 1;
    store32(h + 8, static_cast<std::uint32_t>(c.size));
    store32(h + 12, static_cast<std::uint32_t>(stamp));
    h[20] = static_cast<std::uint8_t>(name.size());
    file.insert(file.end(), name.begin(), name.end());
    file.insert(file.end(), body.begin(), body.end());
    // Without a check record (zeros, as a reader that ignores it writes),
    // with the record of the data, and with the record of other data,
    // which qeb refuses to publish.
    Bytes otherData = plain;
    // One more byte changes both the CRC and the size that the record is made from.
    otherData.push_back(0);
    for (const auto& [record, decrypts] :
         {std::pair{std::array<std::uint8_t, 4>{}, true}, std::pair{checkRecordOf(key, c.mask, c.rounds, plain), true},
          std::pair{checkRecordOf(key, c.mask, c.rounds, otherData), false}}) {
      SCOPED_TRACE("record " + toHex(record.data(), 4));
      // The record lies 16 bytes into the fields, at byte 5 + 16 = 21 of the file. It is replaced
      // in place, so the passes differ in nothing else.
      std::copy(record.begin(), record.end(), file.begin() + 21);
      writeFile(dir / "made.QEB", file);
      RunResult run = runQeb(dir.path().string(), {"-d", "-m", "-kwritten elsewhere", "made.QEB"});
      ASSERT_EQ(run.exitCode, decrypts ? 0 : 1) << run.err;
      // The container's name gives the stored name's long form back.
      const fs::path restored = dir / "made.bin";
      if (!decrypts) {
        // A refused container must leave no output under the restored name, besides giving exit
        // code 1.
        EXPECT_FALSE(fs::exists(restored));
        continue;
      }
      EXPECT_EQ(readFile(restored), plain);
      EXPECT_EQ(modifiedSeconds(restored), stamp);
      // Clears the output so that a later pass cannot pass or fail because of a file left by this
      // one.
      fs::remove(restored);
    }
  } else {
    writeFile(dir / "made.raw", body);
    // No header tells qeb the ciphers, chaining or rounds, so they are given as options. No name
    // is stored either, and the output is expected under the input's base name with the extension
    // OUT.
    RunResult run = runQeb(dir.path().string(),
                           {"-d", "-m", "-n-", "-a" + std::to_string(c.mask), "-c" + std::to_string(c.chain),
                            "-r=" + std::to_string(c.rounds), "-kwritten elsewhere", "made.raw"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readFile(dir / "made.OUT"), plain);
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, QebReadsWhatWasWrittenHere,
                         ::testing::Values(WriteCase{2, 1, 8, true, 21}, WriteCase{2, 2, 8, true, 20480 + 3},
                                           WriteCase{4, 2, 8, true, 16}, WriteCase{6, 2, 8, true, 41000},
                                           WriteCase{7, 2, 32, true, 9}, WriteCase{2, 2, 8, false, 21},
                                           WriteCase{6, 1, 8, false, 16}, WriteCase{5, 2, 8, false, 0}));

}  // namespace
}  // namespace qeb::test
