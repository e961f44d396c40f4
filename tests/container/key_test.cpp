#include <gtest/gtest.h>

#include "container/key.hpp"
#include "support/files.hpp"

namespace qeb {
namespace {

using test::Bytes;
using test::fromHex;

Bytes keyOf(const std::string& text) {
  Key key;
  key.fill(0xEE);
  EXPECT_EQ(deriveKey(text, key), KeyResult::ok) << text;
  return Bytes(key.begin(), key.end());
}

struct KeyCase {
  std::string text;
  std::string keyHex;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class KeyTexts : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTexts, GiveTheseBytes) { EXPECT_EQ(test::toHex(keyOf(GetParam().text)), GetParam().keyHex); }

INSTANTIATE_TEST_SUITE_P(
    Forms, KeyTexts,
    ::testing::Values(
        KeyCase{"=", "00000000000000000000000000000000"}, KeyCase{"=7", "70000000000000000000000000000000"},
        KeyCase{"=abc", "ABC00000000000000000000000000000"},
        KeyCase{"=0123456789abcdef0123456789ABCDEF", "0123456789ABCDEF0123456789ABCDEF"},
        KeyCase{"=0123456789abcdef0123456789ABCDEF99", "0123456789ABCDEF0123456789ABCDEF"},
        // Each pair is read like the C library's base-16 conversion.
        KeyCase{"= 5zz-1+a", "0500FF0A000000000000000000000000"}, KeyCase{"=x1", "00000000000000000000000000000000"},
        KeyCase{";abc", "61626300000000000000000000000000"}, KeyCase{";", "00000000000000000000000000000000"},
        KeyCase{";ABCDEFGHIJKLMNOPQRST", "4142434445464748494A4B4C4D4E4F50"}));

// Pass-phrase keys worked out apart from this code: a short script that
// follows the container format in doc/format.md (the text blank-filled to
// 16 characters, each half one FEAL-8 block under the fixed 32-byte
// schedule, FEAL-N as that page gives it in full, itself checked against
// its FEAL-8 example). "correct horse" was also checked against a
// container qeb wrote: its header's key check value 77 DE is FEAL-64 of the
// zero block under these bytes 0-7, and -k= with these 32 digits decrypts it.
INSTANTIATE_TEST_SUITE_P(PassPhrases, KeyTexts,
                         ::testing::Values(KeyCase{"correct horse", "F4C77F2379BFF00A4BD7AE9F99CD500D"},
                                           KeyCase{"0123456789abcdef", "76D59ADEC91EE95C122BAD6AE246BD04"},
                                           // Only the first 16 characters count.
                                           KeyCase{"0123456789abcdefXYZW", "76D59ADEC91EE95C122BAD6AE246BD04"},
                                           // Sixteen blanks: both halves alike.
                                           KeyCase{"", "378E714625943D14378E714625943D14"},
                                           KeyCase{"Secret", "67E2DD0412615B9F378E714625943D14"},
                                           KeyCase{"secret", "17B627D5E1B713E9378E714625943D14"},
                                           // A leading colon is dropped, so a phrase may begin with a form
                                           // character; sixteen characters count after it.
                                           KeyCase{":=abc", "A915391AE1DBE392378E714625943D14"},
                                           KeyCase{":#file", "A2EAE7EFECA973F4378E714625943D14"},
                                           KeyCase{":;x", "9BD1C829131141F3378E714625943D14"},
                                           KeyCase{"::x", "146318E20C26DC14378E714625943D14"},
                                           KeyCase{":Secret", "67E2DD0412615B9F378E714625943D14"},
                                           KeyCase{":0123456789abcdefZ", "76D59ADEC91EE95C122BAD6AE246BD04"}));

TEST(PassPhrase, ScheduleIsTheDocumentedConstant) {
  // Containers keyed by pass phrases depend on these bytes for ever.
  EXPECT_EQ(test::toHex(passphraseSchedule.data(), passphraseSchedule.size()),
            "6A09E667F3BCC908BB67AE8584CAA73B3C6EF372FE94F82BA54FF53A5F1D36F1");
}

class KeyFile : public ::testing::Test {
 protected:
  Bytes keyFrom(const Bytes& content) {
    test::writeFile(dir_ / "key.bin", content);
    return keyOf(std::string("#").append(dir_ / "key.bin"));
  }
  test::TempDir dir_;
};

TEST_F(KeyFile, FoldsEveryByteIntoTheKey) {
  EXPECT_EQ(keyFrom({}), Bytes(16, 0));
  Bytes sixteen(16);
  for (std::size_t i = 0; i < 16; ++i) sixteen[i] = static_cast<std::uint8_t>(i + 1);
  // Bytes 0-7 go to key[j] and key[8+j]; bytes 8-15 add to key[j], subtract from key[8+j].
  EXPECT_EQ(test::toHex(keyFrom(sixteen)), "0A0C0E1012141618F8F8F8F8F8F8F8F8");
  Bytes seventeen = sixteen;
  seventeen.push_back(0x40);  // position 16 counts as position 0 again
  EXPECT_EQ(test::toHex(keyFrom(seventeen)), "4A0C0E101214161838F8F8F8F8F8F8F8");
}

TEST_F(KeyFile, LongFilesFoldModulo256) {
  Bytes data(4096 * 3 + 5, 0xFF);
  Bytes key = keyFrom(data);
  // 1537 bytes at each key[j] position for j < 5, 1536 for the others.
  for (std::size_t j = 0; j < 8; ++j) {
    const unsigned count = j < 5 ? 1537 : 1536;
    EXPECT_EQ(key[j], static_cast<std::uint8_t>(count * 0xFF)) << j;
  }
}

TEST_F(KeyFile, MissingOrUnreadableFileIsReported) {
  Key key;
  EXPECT_EQ(deriveKey(std::string("#").append(dir_ / "none"), key), KeyResult::keyFileMissing);
  // A directory opens but cannot be read.
  if (!test::directoryOpensAsFile(dir_.path())) GTEST_SKIP() << test::kNoDirectoryOpens;
  EXPECT_EQ(deriveKey(std::string("#").append(dir_.path().string()), key), KeyResult::keyFileUnreadable);
}

}  // namespace
}  // namespace qeb

namespace qeb {
namespace {

TEST(CheckKeyText, JudgesTextsAsKeysForEncrypting) {
  const std::string hex32 = "00112233445566778899AABBCCDDEEFF";
  // Texts joined by append: GCC 12 sees a false overlap in operator+ of a
  // literal and a substring when optimising.
  struct CheckCase {
    std::string text;
    KeyTextCheck check;
  };
  for (const CheckCase& c :
       {CheckCase{"", KeyTextCheck::empty}, CheckCase{":", KeyTextCheck::empty},
        CheckCase{";", KeyTextCheck::emptyLiteral}, CheckCase{"=", KeyTextCheck::badHex},
        CheckCase{std::string("=").append(hex32), KeyTextCheck::sound},
        CheckCase{std::string("=").append(hex32, 0, 31), KeyTextCheck::badHex},
        CheckCase{std::string("=").append(hex32).append("0"), KeyTextCheck::badHex},
        CheckCase{std::string("=").append(hex32, 0, 31).append("G"), KeyTextCheck::badHex},
        CheckCase{std::string("= ").append(hex32, 0, 31), KeyTextCheck::badHex},
        CheckCase{"#any.key", KeyTextCheck::sound}, CheckCase{"eight ch", KeyTextCheck::sound},
        CheckCase{"nine char", KeyTextCheck::beyondEight}, CheckCase{";01234567", KeyTextCheck::sound},
        CheckCase{"sixteen chars ok", KeyTextCheck::beyondEight}, CheckCase{"seventeen chars!!", KeyTextCheck::cut},
        CheckCase{":sixteen chars ok", KeyTextCheck::beyondEight},
        CheckCase{";0123456789abcdef", KeyTextCheck::beyondEight},
        CheckCase{";0123456789abcdefg", KeyTextCheck::cut}}) {
    EXPECT_EQ(checkKeyText(c.text), c.check) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace qeb
