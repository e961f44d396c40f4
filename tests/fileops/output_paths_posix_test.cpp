// Output paths on a POSIX system: a colon or a backslash in an input, in
// -o or in a restored name is a byte of a name, never a drive or a
// directory.
#include <gtest/gtest.h>

#include "derive_cases.hpp"

namespace qeb {
namespace {

TEST(PosixOutputPaths, ColonsAndBackslashesAreBytesOfNames) {
  const DeriveCase cases[] = {
      {"a colon in the input", OutputKind::encrypted, "a:b.txt", std::nullopt, 1, "", "a:b.QEB"},
      {"a colon in the input, into a directory", OutputKind::encrypted, "a:b.txt", "/dir/", 1, "", "/dir/a:b.QEB"},
      {"a backslash in the input", OutputKind::encrypted, "in/back\\slash.txt", std::nullopt, 1, "",
       "in/back\\slash.QEB"},
      {"a drive-like -o is a name", OutputKind::encrypted, "dir/report.txt", "C:\\SAFE", 1, "", "dir/C:\\SAFE.QEB"},
      {"a drive-like -o directory is a name", OutputKind::encrypted, "dir/report.txt", "D:\\SAFE\\", 1, "",
       "dir/D:\\SAFE\\.QEB"},
      {"a restored colon", OutputKind::restored, "X.QEB", "safe/", 1, "C:X.TXT", "safe/C:X.TXT"},
      {"a restored backslash", OutputKind::restored, "X.QEB", std::nullopt, 1, "C:\\EVIL.TXT", "C:\\EVIL.TXT"},
      {"a headerless input with a colon", OutputKind::headerlessPlain, "a:b.QEB", "out/", 1, "", "out/a:b.OUT"},
  };
  expectOutputPaths(cases);
}

}  // namespace
}  // namespace qeb
