// Wiping secrets: exactly the given bytes become zero, whatever the size
// and alignment, and nothing around them changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cipher/wipe.hpp"
#include "support/files.hpp"

namespace qeb::test {
namespace {

TEST(SecureWipe, ZeroesExactlyTheGivenBytes) {
  struct Case {
    std::size_t offset, size;
  };
  // The two zero sizes must leave the whole buffer as it was, at offset 0 and at offset 3. Offsets
  // 3, 5 and 13 start the range off an 8-byte step from the buffer's start.
  const Case cases[] = {{0, 0}, {3, 0}, {0, 1}, {5, 1}, {1, 7}, {8, 8}, {0, 4096}, {3, 4101}, {13, 20488}};
  for (const Case& c : cases) {
    SCOPED_TRACE("offset " + std::to_string(c.offset) + ", size " + std::to_string(c.size));
    // Sixteen bytes follow the range, so a write past its end shows up. For offset 5 and size 1
    // the buffer has 22 bytes and only byte 5 may become zero.
    const Bytes original = randomBytes(c.offset + c.size + 16, c.offset * 131 + c.size);
    Bytes data = original;
    secureWipe(data.data() + c.offset, c.size);
    for (std::size_t i = 0; i < data.size(); ++i) {
      const bool inside = i >= c.offset && i < c.offset + c.size;
      ASSERT_EQ(data[i], inside ? 0 : original[i]) << "byte " << i;
    }
  }
}

TEST(SecureWipe, ObjectAndStringForms) {
  struct Secret {
    std::uint32_t words[5];
    std::uint8_t tail[3];
  } secret{{1, 2, 3, 4, 5}, {6, 7, 8}};
  secureWipeObject(secret);
  for (std::uint32_t w : secret.words) EXPECT_EQ(w, 0u);
  for (std::uint8_t b : secret.tail) EXPECT_EQ(b, 0u);

  std::string text = "correct horse battery staple";
  secureWipeString(text);
  EXPECT_TRUE(text.empty());
}

}  // namespace
}  // namespace qeb::test
