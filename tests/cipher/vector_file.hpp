#pragma once
// Reader for test-vector files: "# comment" lines, "[Name]" section lines
// and groups of "Field = value" lines separated by blank lines.
#include <map>
#include <string>
#include <vector>

namespace qeb::test {

struct VectorGroup {
  std::string section;
  int line = 0;  // where the group starts, for failure messages
  std::map<std::string, std::string> fields;

  bool has(const std::string& name) const { return fields.count(name) != 0; }
  const std::string& at(const std::string& name) const;
};

// Every group of the file; a file that cannot be read gives a test failure
// and no groups.
std::vector<VectorGroup> readVectorFile(const std::string& path);

}  // namespace qeb::test
