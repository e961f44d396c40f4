#pragma once
// A table of stored names and the names they restore to.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>

#include "container/restored_name.hpp"

namespace qeb {

struct NameCase {
  std::string stored;
  std::optional<std::string> restored;
  bool adapted = false;  // this system's rules changed it
};

inline void expectRestoredNames(std::span<const NameCase> cases) {
  for (const NameCase& c : cases) {
    bool adapted = !c.adapted;
    EXPECT_EQ(restorableName(c.stored, &adapted), c.restored) << c.stored;
    if (c.restored) {
      EXPECT_EQ(adapted, c.adapted) << c.stored;
    }
  }
}

}  // namespace qeb
