#include "container/listing.hpp"

#include <cstdio>
#include <string>

#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/text.hpp"

namespace qeb {

void listLine(const ContainerHeader& header, std::string_view shownName, std::FILE* to) {
  constexpr const char* heading[2] = {
      "     Name        Size     Date      Time   Chain Type    Round     Key ",
      " ------------  -------  --------  -------- ----- ---- ----------- -----",
  };
  constexpr const char* chainLabels[3] = {"???", "ECB", "CBC"};

  const int mask = header.cipherMask();
  char rounds[8];
  if ((mask & 1) != 0 || mask == 0) std::snprintf(rounds, sizeof rounds, "%3d", header.rounds());
  else std::snprintf(rounds, sizeof rounds, " --");
  const char* des = (mask & 2) != 0 ? " 16" : " --";
  const char* idea = (mask & 4) != 0 ? "  8" : " --";
  const int chain = header.chainMode();
  const char* chainLabel = chain == 1 || chain == 2 ? chainLabels[chain] : chainLabels[0];
  const char* keyLabel = (header.flags() & kFlagKeyCheck) != 0 ? "YES" : " NO";
  const LocalTime t = localTimeOf(header.fileTime());
  // A stored name comes from the file and may hold any byte: control
  // bytes would reach the terminal as commands, a zero would end the text.
  const std::string name = withControlBytesMasked(shownName);

  char line[128];
  std::snprintf(line, sizeof line, " %-12s %8ld  %02d-%02d-%02d  %02d:%02d:%02d  %3s  %3d  %3s|%3s|%3s  %3s\n",
                name.c_str(), static_cast<long>(header.fileSize()), t.yearsSince1900, t.month, t.day, t.hour, t.minute,
                t.second, chainLabel, mask, rounds, des, idea, keyLabel);
  // The name may be any text: a console is given it as its own characters.
  writeText(to, std::string(heading[0]) + "\n" + heading[1] + "\n" + line + heading[1] + "\n");
}

}  // namespace qeb
