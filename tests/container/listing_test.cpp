/*
 * Checks the text that listLine prints for one container header. headerOf packs chosen field
 * values into a header, listed captures what listLine writes to standard output, and the tests
 * compare either the whole output or the part of it they are about. Dates are printed in local
 * time, so the tests set TZ before they print.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "cipher/bytes.hpp"
#include "container/listing.hpp"
#include "support/environment.hpp"

namespace qeb {
namespace {

constexpr const char* kHeading =
    "     Name        Size     Date      Time   Chain Type    Round     Key \n"
    " ------------  -------  --------  -------- ----- ---- ----------- -----\n";
constexpr const char* kSeparator = " ------------  -------  --------  -------- ----- ---- ----------- -----\n";

ContainerHeader headerOf(int flags, int rounds, int chain, int mask, std::int32_t size, std::int32_t time) {
  ContainerHeader h;
  h.bytes[header_field::flags] = static_cast<std::uint8_t>(flags);
  h.bytes[header_field::rounds] = static_cast<std::uint8_t>(rounds);
  h.bytes[header_field::chainMode] = static_cast<std::uint8_t>(chain);
  h.bytes[header_field::cipherMask] = static_cast<std::uint8_t>(mask);
  store32_le(h.bytes.data() + header_field::fileSize, static_cast<std::uint32_t>(size));
  store32_le(h.bytes.data() + header_field::fileTime, static_cast<std::uint32_t>(time));
  return h;
}

std::string listed(const ContainerHeader& header, const char* name) {
  testing::internal::CaptureStdout();
  listLine(header, name);
  // Text still held in stdio's buffer must reach the capture before it is read.
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

class Listing : public ::testing::Test {
 protected:
  // The times below are local times nine hours east of UTC, the zone of
  // the documented examples.
  static void SetUpTestSuite() { test::setEnvironment("TZ", "JST-9"); }
};

TEST_F(Listing, ReproducesTheDocumentedExampleLines) {
  // 803191507 is 1995-06-15 04:45:07 UTC, nine hours before the time shown. The year column counts
  // from 1900, so 2003 in the second example appears as 103.
  EXPECT_EQ(
      listed(headerOf(7, 8, 2, 7, 1234, 803191507), "REPORT.TXT"),
      std::string(kHeading) + " REPORT.TXT       1234  95-06-15  13:45:07  CBC    7    8| 16|  8  YES\n" + kSeparator);
  EXPECT_EQ(
      listed(headerOf(13, 0, 1, 6, 20480, 1041465900), kHiddenName),
      std::string(kHeading) + " ????????????    20480  103-01-02  09:05:00  ECB    6   --| 16|  8  YES\n" + kSeparator);
}

TEST_F(Listing, TimesAfter2038AreTheirOwnDates) {
  // The field is unsigned: 0x80000000 is 2038-01-19 03:14:08 UTC, not 1901.
  const std::uint32_t times[] = {0x80000000u, 0xFFFFFFFFu};
  const char* dates[] = {"138-01-19  12:14:08", "206-02-07  15:28:15"};
  for (int i = 0; i < 2; ++i) {
    // headerOf takes a signed time, which cannot hold these values, so the field is written again
    // below as unsigned.
    ContainerHeader h = headerOf(7, 8, 1, 1, 5, 0);
    store32_le(h.bytes.data() + header_field::fileTime, times[i]);
    EXPECT_NE(listed(h, "X").find(dates[i]), std::string::npos) << listed(h, "X");
  }
}

struct ColumnCase {
  int flags, rounds, chain, mask;
  const char* columns;  // from the chain label to the key label
};

void PrintTo(const ColumnCase& c, std::ostream* os) { *os << "mask " << c.mask << " chain " << c.chain; }

class ListingColumns : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(ListingColumns, ShowChainCiphersRoundsAndKey) {
  test::setEnvironment("TZ", "JST-9");
  const ColumnCase& c = GetParam();
  std::string out = listed(headerOf(c.flags, c.rounds, c.chain, c.mask, 5, 0), "X");
  std::string line = out.substr(std::string(kHeading).size());
  line = line.substr(0, line.find('\n'));
  // Comparing from the right end leaves the name, size and date out of it.
  EXPECT_EQ(line.substr(line.size() - std::string(c.columns).size()), c.columns) << line;
}

INSTANTIATE_TEST_SUITE_P(Headers, ListingColumns,
                         ::testing::Values(ColumnCase{5, 8, 0, 0, "???    0    8| --| --  YES"},
                                           ColumnCase{5, 0, 1, 2, "ECB    2   --| 16| --  YES"},
                                           ColumnCase{4, 64, 3, 1, "???    1   64| --| --   NO"},
                                           ColumnCase{1, 32, 255, 5, "???    5   32| --|  8  YES"},
                                           ColumnCase{0, 16, 2, 4, "CBC    4   --| --|  8   NO"}));

}  // namespace
}  // namespace qeb
