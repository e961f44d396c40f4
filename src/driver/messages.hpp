#pragma once
// Every text the program shows in its own words, in numbered slots. Message
// code c is slot c + 7; the configuration file may replace the three key
// prompts (slots 1, 2 and 5). Slots, message codes and exit codes are
// three types: none of them is taken where another is meant.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qeb {

enum class MessageSlot : int {
  kSlotTitle = 0,
  kSlotFirstKeyPrompt = 1,
  kSlotSecondKeyPrompt = 2,
  kSlotConfirmQuestion = 3,
  kSlotConfirmAnswer = 4,
  kSlotKeyNumberPrompt = 5,
  kSlotFirstHelpLine = 21,
  kSlotHelpEnd = 39,
  // Notices of this version that have no message code of their own.
  kSlotTooLargeForHeader = 40,
  kSlotCannotSetAside = 41,
  kSlotUndefinedRounds = 42,
  kSlotKeyInputEnded = 43,
  kSlotInputReadFailed = 44,
  kSlotCannotMoveOutput = 45,
  kSlotOutputReachesInput = 46,
  kSlotOutputOfThisRun = 47,
  kSlotLeftAsTemporary = 48,
  kSlotUnusableStoredName = 49,
  kSlotKeyInputIsData = 50,
  kSlotConfigNotUtf8 = 51,
  // Inputs that cannot be taken as they are.
  kSlotEmptyKeyFile = 55,
  kSlotUnknownFlagsUnasked = 56,
  // Notices about keys, bodies and times.
  kSlotKeyAfterBareK = 60,
  kSlotBadHexKey = 61,
  kSlotKeyCut = 62,
  kSlotControlCodesInKey = 63,
  kSlotShortBody = 64,
  kSlotTimeClamped = 65,
  // Files on a shared machine: inputs, outputs and sources that cannot be
  // treated as asked. Each leaves the file not done.
  kSlotChangedWhileRead = 67,
  kSlotOutputAppeared = 68,
  kSlotOutputUnsupported = 69,
  kSlotDirectWriteFailed = 70,
  kSlotSourceNotRegular = 71,
  kSlotSourceChanged = 72,
  kSlotWipeLink = 73,
  kSlotWipeOtherNames = 74,
  kSlotWipeCannotOpen = 75,
  kSlotWipeFailed = 76,
  kSlotSourceNotRemoved = 77,
  kSlotStoredNameAdapted = 78,
  kSlotOutputNotFlushed = 79,
  kSlotOutputNotFlushedRemoved = 80,
  kSlotBackupNotRestored = 81,
  kSlotAccessNotTaken = 82,
  kSlotTimeNotRestored = 83,
  // The check record and what may go once a file is decrypted.
  kSlotRecordMismatch = 84,
  kSlotRecordMismatchStreamed = 85,
  kSlotKeptWithoutRecord = 86,
  kSlotKeptHeaderless = 87,
  // No version of a file destroyed: the names its earlier versions take.
  kSlotAllNamesTaken = 88,
  kSlotBackupMade = 89,
  // Inputs of unknown size and standard output.
  kSlotInputTooLarge = 90,
  kSlotSystemDirectory = 91,
  // The command line: values an option does not take, words that are no
  // option, and the texts of a command line that is refused.
  kSlotValuesOptionSet = 92,
  kSlotValuesTime = 93,
  kSlotValuesName = 94,
  kSlotValuesQuiet = 95,
  kSlotValuesDisposal = 96,
  kSlotValuesChaining = 97,
  kSlotValuesRounds = 98,
  kSlotValuesCiphers = 99,
  kSlotValuesHeader = 100,
  kSlotNoSuchOption = 101,
  kSlotHelpOnlyOnCommandLine = 102,
  kSlotOutputAfterBareO = 103,
  kSlotNoFileNamed = 104,
  kSlotListFileDropped = 105,
  kSlotOptionNamesRootedFile = 106,
  kSlotEmptyLiteralKey = 107,
  kSlotKeyCutToEight = 108,
  kSlotKeyTypedTwiceToDecrypt = 109,
  kSlotRootedWordHint = 110,
  kSlotRefusedHelpHint = 111,
  kSlotNoSuchOptionRefused = 112,
  kSlotEscapedAtPrompt = 113,
  kSlotWeakDefault = 114,
  kSlotCiphertextToTerminal = 115,
  kSlotUnclosedQuote = 116,
  kSlotStandardInputKept = 117,
  // Streams: what reached a stream that cannot take it back.
  kSlotStreamTakesOneFile = 118,
  kSlotWrongKeyStreamed = 119,
  kSlotInputReadFailedStreamed = 120,
  kSlotChangedWhileReadStreamed = 121,
  // Names and outputs a source's disposal must not rely on.
  kSlotDerivedNameNotAFile = 122,
  kSlotOutputNotOnDisk = 123,
  kSlotOutputChanged = 124,
  kSlotNoHandleToHold = 125,
  // Trees walked with --recursive.
  kSlotSpecialFileInTree = 126,
  kSlotRecursiveOnlyOnCommandLine = 127,
  kSlotDirectoryLoop = 128,
  kSlotCount = 129,
};
using enum MessageSlot;

// Message codes; the fatal ones are also the exit codes.
enum class MessageCode : int {
  kMsgCannotRead = 1,
  kMsgCannotCreate = 2,
  kMsgWriteFailed = 3,
  kMsgNoMemory = 4,
  kMsgNotContainer = 5,
  kMsgWrongKey = 6,
  kMsgEmptyKey = 7,
  kMsgKeysDiffer = 8,
  kMsgOptionNamesFile = 9,
  kMsgReadFailed = 10,
  kMsgNoSuchKeyNumber = 11,
  kMsgNoKeyFile = 12,
};
using enum MessageCode;

// How a run ends for the shell. Beside these, a run that a fatal message
// ends exits with that message's code.
enum class ExitCode : int {
  kExitDone = 0,
  // A named file was passed over or not done as asked.
  kExitPassedOver = 1,
  // A command line refused before anything is done: a value an option does
  // not take, words that name no file, a word that would be an option and
  // also names a file.
  kExitRefused = 9,
};
using enum ExitCode;

// The exit code of a run that the fatal message `code` ends.
constexpr ExitCode exitCodeOf(MessageCode code) { return static_cast<ExitCode>(code); }

// The number the process ends with.
constexpr int exitStatusOf(ExitCode code) { return static_cast<int>(code); }
constexpr int exitStatusOf(MessageCode code) { return exitStatusOf(exitCodeOf(code)); }

// The longest text the configuration file can put into a prompt slot.
inline constexpr std::size_t kPromptTextMax = 50;

constexpr std::size_t indexOf(MessageSlot slot) { return static_cast<std::size_t>(slot); }

// The slot that holds a message code's text.
constexpr MessageSlot slotOf(MessageCode code) { return static_cast<MessageSlot>(static_cast<int>(code) + 7); }

// The texts, by slot.
struct MessageSlots {
  std::array<std::string, indexOf(kSlotCount)> texts;

  std::string& operator[](MessageSlot slot) { return texts[indexOf(slot)]; }
  const std::string& operator[](MessageSlot slot) const { return texts[indexOf(slot)]; }
  auto begin() const { return texts.begin(); }
  auto end() const { return texts.end(); }
};

struct MessageTable {
  MessageSlots slots;
};

// The table with its built-in texts.
MessageTable builtInMessages();

inline const std::string& messageText(const MessageTable& table, MessageCode code) { return table.slots[slotOf(code)]; }

// Writes "qeb: [subject: ]text" and a line end on standard error. The
// subject names what the message is about, usually a file. In the text,
// "%r" stands for " (detail)" when there is a detail, such as the system's
// reason, and for nothing without one; "%d" for the detail as it is; "%s"
// for the subject.
void showMessage(const MessageTable& table, MessageCode code, std::string_view subject = {},
                 std::string_view detail = {});
void showNotice(const MessageTable& table, MessageSlot slot, std::string_view subject = {},
                std::string_view detail = {});
// The line showNotice writes, line end included, for another place.
std::string noticeLine(const MessageTable& table, MessageSlot slot, std::string_view subject = {},
                       std::string_view detail = {});

// Message 4 without a single allocation: it is shown when there is no
// memory to spare.
void showNoMemory();

// The title and the help lines on standard output. Returns the exit code
// of a run that ends with the help: kExitDone.
ExitCode showHelp(const MessageTable& table);

// The end of a run whose command line is refused: the notice in `slot`
// about `subject`, then a line that points to the help, both on standard
// error, so that nothing lands where standard output carries data.
// Returns kExitRefused.
ExitCode refuseCommandLine(const MessageTable& table, MessageSlot slot, std::string_view subject = {},
                           std::string_view detail = {});
// The same after message `code`.
ExitCode refuseCommandLineWithMessage(const MessageTable& table, MessageCode code, std::string_view subject = {},
                                      std::string_view detail = {});

// The version line on standard output, then the line that names the
// configuration file a run reads (`configPath`), or says that there is
// none at any of `places`. Returns kExitDone.
ExitCode showVersion(const std::string& configPath, const std::vector<std::string>& places);

}  // namespace qeb
