// Output paths on Windows: drives and both separators in inputs and -o;
// a restored name never brings a drive or a directory of its own.
#include <gtest/gtest.h>

#include "derive_cases.hpp"

namespace qeb {
namespace {

TEST(WindowsOutputPaths, DrivesAndBothSeparators) {
  const DeriveCase cases[] = {
      {"a drive and directory", OutputKind::encrypted, "dir/report.txt", "D:\\SAFE\\", 1, "", "D:\\SAFE\\report.QEB"},
      {"the same with a drive", OutputKind::encrypted, "report.txt", "C:\\SAFE", 1, "", "C:\\SAFE.QEB"},
      {"the input's drive", OutputKind::encrypted, "C:\\IN\\A.TXT", std::nullopt, 1, "", "C:\\IN\\A.QEB"},
      {"-o's drive alone", OutputKind::encrypted, "dir/a.txt", "C:", 1, "", "C:dir/a.QEB"},
      {"a directory without separator is the output itself", OutputKind::restored, "X.QEB", "C:\\SAFE", 1, "REPORT.TXT",
       "C:\\SAFE"},
      {"a restored drive is dropped", OutputKind::restored, "X.QEB", "safe/", 1, "C:\\EVIL.TXT", "safe/EVIL.TXT"},
  };
  expectOutputPaths(cases);
}

}  // namespace
}  // namespace qeb
