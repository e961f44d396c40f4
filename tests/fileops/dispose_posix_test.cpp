// Wiping refuses what is not a file of its own; a named pipe needs POSIX.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "fileops/dispose.hpp"
#include "support/files.hpp"

namespace qeb {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(WipeFileRefuses, ANamedPipe) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(wipeFile(dir / "pipe"), 1);
  EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
}

}  // namespace
}  // namespace qeb
