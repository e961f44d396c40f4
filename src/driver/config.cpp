#include "driver/config.hpp"

namespace qeb {

// Not yet read: the run goes on as without a configuration file.
ConfigResult readConfig(const std::string&, OptionLines& optionLines, KeyList& keyList,
                        MessageTable&) {
  optionLines = OptionLines{};
  for (auto& entry : keyList.entries) entry.reset();
  return ConfigResult::missing;
}

ListResult readListFile(const std::string&, std::vector<std::string>&) {
  return ListResult::cannotOpen;
}

}  // namespace qeb
