/*
 * Builds the run's options by applying one source after another to the same options and key, so
 * that a later source can override an earlier one. gatherOptions returns early with an exit code
 * when a source is refused, and an empty result lets the run go on. takeCommandWords has to fill
 * the command words before it, and wipeKeyTexts has to wait until it is done, because those words
 * may be parsed twice.
 */
#include "driver/gather_options.hpp"

#include <cstring>
#include <optional>

#include "cipher/wipe.hpp"
#include "driver/config.hpp"
#include "driver/options.hpp"
#include "platform/file_status.hpp"
#include "platform/paths.hpp"
#include "platform/places.hpp"
#include "platform/self.hpp"
#include "platform/system_words.hpp"

namespace qeb {

namespace {

// An empty word is safe to pass: the first test fails on its terminator before word[1] is read.
bool isKeyOption(const char* word) { return (word[0] == '-' || word[0] == '/') && (word[1] == 'k' || word[1] == 'K'); }

// A program at /opt/qeb/qeb gives /opt/qeb/qeb.cfg. An unknown program path gives an empty one,
// which configPlaces leaves out.
std::string configPathOf(const std::string& executable) {
  if (executable.empty()) return {};
  PathParts parts = splitPath(executable);
  parts.extension = ".cfg";
  return joinPath(parts);
}

}  // namespace

std::vector<std::string> configPlaces() {
  std::vector<std::string> places = configurationPlaces();
  if (std::string beside = configPathOf(executablePath()); !beside.empty()) places.push_back(std::move(beside));
  return places;
}

std::string configPathAmong(const std::vector<std::string>& places) {
  for (const std::string& place : places) {
    FileStatus status;
    // Nothing is opened here, so a file that exists but cannot be read still ends the search, and
    // readConfig reports it instead of a later place being used.
    if (linkStatus(place, status)) return place;
  }
  return {};
}

void takeCommandWords(int argc, char** argv, std::vector<std::string>& words) {
  // Room for all at once: a growing vector would move short key texts and
  // free their old places without clearing them.
  words.reserve(static_cast<std::size_t>(argc));
  for (int i = 1; i < argc; ++i) {
    words.emplace_back(argv[i]);
    // The copy above must come first. Only the text after the two option characters is zeroed, so
    // "-kabc" is left as "-k".
    if (isKeyOption(argv[i])) std::memset(argv[i] + 2, 0, std::strlen(argv[i] + 2));
  }
}

RunEnd gatherOptions(Run& run) {
  Options& s = run.options;
  Key& key = run.key.key;
  setDefaults(s);
  // blankKeyValues edits the value in place, hence the cast, and hence the words are split out
  // before it runs.
  char* environment = const_cast<char*>(environmentValue("QEB"));
  bool unclosedQuote = false;
  std::vector<std::string> environmentWords = splitWords(environment, &unclosedQuote);
  // The same for -k words in the environment variable's value, quoted or not.
  blankKeyValues(environment);
  if (environment != nullptr) overwriteEnvironmentValue("QEB", environment);
  std::optional<std::string> listWord;  // the @ word in force, from the passes with names
  // A quote left open would make the rest of the value one word: a key
  // or a name that was not meant.
  RunEnd end = unclosedQuote ? RunEnd(refuseCommandLine(run.messages, kSlotUnclosedQuote, "the variable QEB"))
                             : parseOptions(environmentWords, s, key, {&run.fileNames, "the variable QEB", &listWord},
                                            run.messages);
  // Done before the result is looked at, so that the words are wiped after a refusal too.
  for (auto& word : environmentWords) secureWipeString(word);
  if (end) return end;

  run.configPath = configPathAmong(configPlaces());
  std::string reason;
  bool configNotUtf8 = false;
  ConfigResult config = run.configPath.empty() ? ConfigResult::missing
                                               : readConfig(run.configPath, run.optionLines, run.keyList, run.messages,
                                                            &reason, &configNotUtf8);
  if (config == ConfigResult::readError) {
    showMessage(run.messages, kMsgReadFailed, run.configPath, reason);
    return exitCodeOf(kMsgReadFailed);
  }
  // Where typed keys always arrive as UTF-8, a key of another encoding in
  // the file could never match one typed.
  if (config == ConfigResult::read && configNotUtf8 && typedKeysAreUtf8())
    showNotice(run.messages, kSlotConfigNotUtf8, run.configPath);
  if (config == ConfigResult::read) {
    // This pass gets no list for file names; otherwise the pass after the option line would add
    // each of them a second time.
    if ((end = parseOptions(run.commandWords, s, key, {nullptr, {}, nullptr, true}, run.messages))) return end;
    // With 3, lines[3] is applied if the file had an Opt3 entry; a number outside 0 to 9 selects
    // no line.
    if (s.optionSet >= 0 && s.optionSet < kOptionLineCount) {
      const auto& line = run.optionLines.lines[static_cast<std::size_t>(s.optionSet)];
      if (line) {
        std::vector<std::string> lineWords = splitWords(line->c_str(), &unclosedQuote);
        const std::string origin = "Opt" + std::to_string(s.optionSet) + " of " + run.configPath;
        end = unclosedQuote ? RunEnd(refuseCommandLine(run.messages, kSlotUnclosedQuote, origin))
                            : parseOptions(lineWords, s, key, {&run.fileNames, origin, &listWord}, run.messages);
        for (auto& word : lineWords) secureWipeString(word);
        if (end) return end;
      }
    }
  }
  if ((end = parseOptions(run.commandWords, s, key, {&run.fileNames, {}, &listWord, true}, run.messages))) return end;
  if (s.listFile) {
    std::string listReason;
    // A list that fails to read does not end the run: it goes on with the names gathered so far,
    // and filePassedOver records the failure. Only lack of memory stops it.
    switch (readListFile(*s.listFile, run.fileNames, &listReason)) {
      case ListResult::read: break;
      case ListResult::cannotOpen:
      case ListResult::readError:
      case ListResult::refused:
        showMessage(run.messages, kMsgCannotRead, *s.listFile, listReason);
        run.filePassedOver = true;
        break;
      case ListResult::noMemory: showMessage(run.messages, kMsgNoMemory); return exitCodeOf(kMsgNoMemory);
    }
  }
  return std::nullopt;
}

void wipeKeyTexts(Run& run) {
  for (auto& word : run.commandWords)
    if (word.size() >= 2 && isKeyOption(word.c_str())) secureWipeString(word);
  // A -k may stand anywhere in an option line, so the whole line is wiped.
  for (auto& line : run.optionLines.lines)
    if (line) secureWipeString(*line);
}

}  // namespace qeb
