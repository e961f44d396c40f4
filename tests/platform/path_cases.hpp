#pragma once
// A table of paths and the four parts each splits into on one system.
#include <gtest/gtest.h>

#include <span>

#include "platform/paths.hpp"

namespace qeb {

struct PathCase {
  const char* path;
  PathParts parts;
};

inline void expectSplitsAndJoinsBack(std::span<const PathCase> cases) {
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    const PathParts parts = splitPath(c.path);
    EXPECT_EQ(parts.drive, c.parts.drive);
    EXPECT_EQ(parts.directory, c.parts.directory);
    EXPECT_EQ(parts.base, c.parts.base);
    EXPECT_EQ(parts.extension, c.parts.extension);
    EXPECT_EQ(joinPath(parts), c.path);
  }
}

}  // namespace qeb
