#pragma once
// Cases of output paths: what each mode makes of an input, -o and the
// restored name.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "fileops/output_paths.hpp"

namespace qeb {

struct DeriveCase {
  const char* what;
  OutputKind kind;
  const char* input;
  std::optional<std::string> spec;
  std::size_t fileCount;
  const char* restored;  // decryption with header only
  const char* expected;
};

inline void PrintTo(const DeriveCase& c, std::ostream* os) { *os << c.what; }

inline void expectOutputPaths(std::span<const DeriveCase> cases) {
  for (const DeriveCase& c : cases)
    EXPECT_EQ(deriveOutputPath(c.kind, c.input, c.spec, c.fileCount, c.restored), c.expected) << c.what;
}

}  // namespace qeb
