/*
 * Turns a vector file into groups, collecting fields line by line until a blank line, a section
 * line or the end of the file closes the group. A section name holds for all groups up to the next
 * section line. A line that is no field is reported as a test failure and reading goes on, while a
 * missing field shows only when at is called and throws.
 */
#include "cipher/vector_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace qeb::test {
namespace {

std::string trim(const std::string& text) {
  // The carriage return is trimmed too, so files with CRLF line ends read the same.
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

const std::string& VectorGroup::at(const std::string& name) const {
  const auto found = fields.find(name);
  if (found == fields.end()) throw std::runtime_error("group at line " + std::to_string(line) + " has no " + name);
  return found->second;
}

std::vector<VectorGroup> readVectorFile(const std::string& path) {
  std::vector<VectorGroup> groups;
  std::ifstream in(path);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return groups;
  }
  std::string section;
  VectorGroup current;
  auto finish = [&] {
    // Without this test, several blank lines in a row would add empty groups.
    if (!current.fields.empty()) groups.push_back(current);
    current = VectorGroup{};
  };
  std::string raw;
  for (int number = 1; std::getline(in, raw); ++number) {
    const std::string line = trim(raw);
    if (line.empty()) {
      finish();
    } else if (line[0] == '#') {
      continue;
    } else if (line.front() == '[' && line.back() == ']') {
      finish();
      section = line.substr(1, line.size() - 2);
    } else {
      const auto eq = line.find('=');
      if (eq == std::string::npos) {
        ADD_FAILURE() << path << ":" << number << ": not a field: " << line;
        continue;
      }
      if (current.fields.empty()) {
        current.section = section;
        current.line = number;
      }
      // The split is at the first equals sign, so a value may contain others. A repeated name
      // keeps its last value.
      current.fields[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
    }
  }
  finish();
  return groups;
}

}  // namespace qeb::test
