/*
 * Holds the program's texts and writes them out: builtInMessages fills a table with one text per
 * slot, and the functions after it look a text up by slot or by message code. Notices and messages
 * pass through lineOf, which masks control bytes in the names it is given, puts them where the
 * text has its %s, %d and %r markers, and returns one finished line. That line goes to the error
 * output, while help and version go to standard output. The table must be filled before anything
 * is shown, except for showNoMemory and showVersion, which do without it. Showing a line does not
 * end the run: the caller acts on the exit code.
 */
#include "driver/messages.hpp"

#include <cstdio>

#include "platform/command_line.hpp"
#include "platform/console.hpp"
#include "platform/system_words.hpp"
#include "platform/text.hpp"
#include "version.hpp"

namespace qeb {

namespace {

// Kept outside the table as a plain array, so that showNoMemory can print it without a table or a
// std::string, while the table's slot for kMsgNoMemory carries the same words.
constexpr char kNoMemoryText[] = "not enough memory; the run stops";

}  // namespace

// Most texts are predicates that read on from a subject, as in "qeb: NAME: cannot be read", so a
// new one should start in lower case and make sense after a file name. The markers are plain
// characters here; lineOf gives them their meaning when a line is shown.
MessageTable builtInMessages() {
  MessageTable t;
  auto& s = t.slots;
  // Advice is written as users of this system type it.
  const SystemWords& words = systemWords();
  // Made into std::string so that + can join them to the literals below. The word for the keyboard
  // is used after "no", "the" and "a", so it has to read right after each of them.
  const std::string mark(words.optionMark), folder(words.folder), folderEnd(words.folderEnd), here(words.here),
      keyboard(words.keyboard);
  // showHelp prints this as it stands, with no "qeb: " in front from lineOf, so the name is part
  // of the text.
  s[kSlotTitle] = std::string("qeb ") + kVersion + " - encrypts, decrypts and lists files with FEAL-N, DES and IDEA";
  // The prompts go to the key entry as they are, through promptsOf and not lineOf: a marker in
  // them would not be expanded, and the blank at the end keeps the typing apart from the colon.
  s[kSlotFirstKeyPrompt] = "Key: ";
  s[kSlotSecondKeyPrompt] = "Key again: ";
  s[kSlotConfirmQuestion] = "carries header flags that qeb does not know.";
  s[kSlotConfirmAnswer] = "Decrypt it anyway? (y/n) ";
  s[kSlotKeyNumberPrompt] = "Key number (Enter to type a key): ";
  // Texts with a message code are stored at slotOf(code), the slot refuseCommandLineWithMessage
  // looks in. With subject a.txt and detail "no access" this one gives "qeb: a.txt: cannot be read
  // (no access); passed over"; with no detail the parentheses go too, and "cannot be read; passed
  // over" is left.
  s[slotOf(kMsgCannotRead)] = "cannot be read%r; passed over";
  s[slotOf(kMsgCannotCreate)] = "cannot be created%r; the run stops";
  s[slotOf(kMsgWriteFailed)] = "writing failed%r; the partial output was removed. The run stops";
  s[slotOf(kMsgNoMemory)] = kNoMemoryText;
  s[slotOf(kMsgNotContainer)] = "is not a container (no QEB01 magic); passed over";
  s[slotOf(kMsgWrongKey)] = "the key does not match this container; the run stops";
  s[slotOf(kMsgEmptyKey)] = "the key is empty (it would be 16 spaces, which anyone can guess)";
  s[slotOf(kMsgKeysDiffer)] = "The two entries differ; type the key again.";
  // %s repeats the subject inside the advice: if the word for this directory is "./" and the
  // subject is -x, the user is told to write ./-x.
  s[slotOf(kMsgOptionNamesFile)] =
      "would be taken as an option, but it is also the name of a file here; nothing was done. "
      "To name the file, write " +
      here +
      "%s, or put -- before the file names (a wildcard can bring in "
      "names that start with - or @)";
  s[slotOf(kMsgReadFailed)] = "could not be read%r; the run stops";
  s[slotOf(kMsgNoSuchKeyNumber)] = "no configured key has that number (1-30); the run stops";
  s[slotOf(kMsgNoKeyFile)] = "the key file cannot be opened%r; the run stops";

  // One element is one line of help, without its newline, which showHelp adds. An empty element
  // would cut the help short, because showHelp stops at the first empty line.
  const std::string help[] = {
      "usage: qeb [options] file...    list the headers of containers",
      "       qeb " + mark + "e[N] [options] file...  encrypt files into containers (.QEB)",
      "       qeb " + mark + "d[N] [options] file...  decrypt containers to their files",
      " -aM   ciphers: 1 FEAL-N, 2 DES, 4 IDEA; sums 3-7 cascade them (-a1)",
      " -cM   chaining: 1 ECB, 2 CBC (-c1)",
      " -rK   FEAL-N with 2^K rounds, K 1-6; -r=N: N rounds, N even, 2-64 (-r3)",
      " -kKEY use this key instead of asking for it (other users can see it!)",
      " -oOUT output into " + folder + " OUT" + folderEnd + " (ending in a separator, or an existing",
      "       " + folder + "), or under the name OUT; --recursive: whole trees",
      " -f    hide the stored file name in the container (-f- stores it)",
      " -s    delete each source after success; -s1 wipe it first; -s- keep it",
      " -t    decrypted files keep the time of decryption; -t+ restore the stored one",
      " -n-   no header: raw ciphertext with a count byte (decrypts to .OUT)",
      " -m    quiet: no title, listing or progress; -m+ verbose (default)",
      " @LIST more file names from the file LIST; - standard input; -- ends the options",
      " keys: =HEX 32 hex digits; #FILE a key file; ;TEXT 16 characters as they are;",
      "       any other text is a pass phrase (a leading : is dropped)",
      " -eN/-dN option line OptN of qeb.cfg (--version names it); put -- before *; " + std::string(words.helpOption),
      " exit: 0 ok, 1 not all, 2-4 failed, 6/7 wrong/bad key, 9 refused, 10-12 key/cfg",
  };
  // Both ends of the slot range belong to the help, hence the + 1: the 19 lines here need
  // kSlotHelpEnd to lie 18 past kSlotFirstHelpLine. Adding or dropping a line without moving the
  // slots stops the build, where otherwise the copy below would run into other texts or leave a
  // gap.
  static_assert(sizeof help / sizeof help[0] == indexOf(kSlotHelpEnd) - indexOf(kSlotFirstHelpLine) + 1);
  for (std::size_t i = 0; i < sizeof help / sizeof help[0]; ++i) s.texts[indexOf(kSlotFirstHelpLine) + i] = help[i];

  s[kSlotTooLargeForHeader] =
      "is 2 GiB or larger, more than a container header can record; passed over "
      "(-n- encrypts it without a header)";
  s[kSlotCannotSetAside] =
      "cannot be moved aside to .$$$ for its output of the same name (a leftover .$$$ "
      "file, or a link to the output?); passed over";
  s[kSlotUndefinedRounds] = "names a FEAL-N round count that FEAL-N does not define; passed over";
  s[kSlotKeyInputEnded] = "standard input ended before a key was entered; the run stops";
  s[kSlotKeyInputIsData] = "is standard input, which is data of this run and never read for a key, and there is no " +
                           keyboard + " to type one on: give the key with -kKEY or a key file (-k#FILE); the run stops";
  s[kSlotConfigNotUtf8] =
      "is not UTF-8 text: a key in it with characters beyond ASCII cannot match the same key typed at the " + keyboard +
      " or given with -k; save the file as UTF-8";
  s[kSlotInputReadFailed] = "could not be read to its end; the partial output was removed and the source kept";
  s[kSlotCannotMoveOutput] = "is in the way of the output and cannot be renamed to .OLD or .000%r; passed over";
  s[kSlotOutputReachesInput] = "leads to the input's own file by another name; passed over, nothing written";
  s[kSlotOutputOfThisRun] =
      "was written earlier in this run (or is a backup it made) and would be replaced; passed over";
  s[kSlotLeftAsTemporary] = "holds the input of a file that was passed over; give it its name back by hand";
  s[kSlotUnusableStoredName] =
      "has a stored name that cannot name a file here (empty, \".\" or \"..\"); passed over "
      "(-oNAME decrypts it under a name of your choice)";
  s[kSlotEmptyKeyFile] =
      "the key file is empty: the key would be sixteen zero bytes, which anyone can guess; "
      "nothing was done";
  s[kSlotUnknownFlagsUnasked] = "carries header flags that qeb does not know, and there is no " + keyboard +
                                " to confirm "
                                "decrypting it; passed over";
  // judgeKeyText shows this, the empty key file, the bad =HEX and the empty ;TEXT each in its own
  // words, but ends the run with the one exit code of kMsgEmptyKey. shellQuoted writes the example
  // phrase in quotes.
  s[kSlotKeyAfterBareK] =
      "the key given with -k is empty: write the key right after -k, with no space "
      "(-kPHRASE, or -k" +
      shellQuoted("a phrase with spaces") + "); nothing was done";
  s[kSlotBadHexKey] = "a key written =HEX needs exactly 32 hexadecimal digits (0-9, A-F); nothing was done";
  // Shown for a cut key when IDEA is among the ciphers; without IDEA judgeKeyText picks
  // kSlotKeyCutToEight, since fewer characters count then. The run goes on with the shortened key
  // in both cases.
  s[kSlotKeyCut] = "only the first 16 characters of the key count; the rest is not part of it";
  s[kSlotControlCodesInKey] =
      "the key typed holds Backspace or other control codes: they are part of the key "
      "(the prompt has no line editing)";
  // %d puts the detail in bare, so a text with %d needs a detail from its caller: "120 bytes"
  // gives "120 bytes restored", while an empty one leaves a hole in the sentence. %r can go
  // without.
  s[kSlotShortBody] = "ends before the size its header records: %d restored, the source kept; passed over";
  s[kSlotTimeClamped] =
      "has a modification time outside what a container records (1970 to 2106); "
      "the container records %d";

  s[kSlotChangedWhileRead] =
      "changed while it was read (size or time differ); its output was not written and the source "
      "is kept";
  s[kSlotOutputAppeared] =
      "appeared under the output name while the file was treated; the output was not written and "
      "the source is kept";
  s[kSlotOutputUnsupported] =
      "is neither a regular file, a link, a FIFO nor a character device; nothing is written there; "
      "passed over";
  // The counterpart of kMsgWriteFailed, which says that the partial output was removed. The two
  // must not be swapped, or the user is told the wrong thing about what is left behind.
  s[kSlotDirectWriteFailed] =
      "writing failed%r; what was written into it stays (it is not a file qeb may remove). The run stops";
  s[kSlotInputTooLarge] =
      "went on past %d bytes, more than a container's header records; nothing was written; "
      "passed over";
  s[kSlotSystemDirectory] =
      "would be made among the system's devices or processes, where qeb makes no file; name "
      "another output with -o (-o- for standard output); passed over";
  s[kSlotSourceNotRegular] = "is no regular file; it is not deleted or wiped";
  s[kSlotSourceChanged] = "is no longer the file that was read; it is not deleted or wiped";
  s[kSlotWipeLink] = "is a symbolic link; -s1 wipes only a file of its own, so nothing was wiped or deleted";
  s[kSlotWipeOtherNames] = "has further names (hard links) that -s1 would wipe too; nothing was wiped or deleted";
  s[kSlotWipeCannotOpen] = "cannot be opened for writing%r; nothing was wiped or deleted";
  s[kSlotWipeFailed] = "could not be wiped to the end; it was not deleted";
  s[kSlotSourceNotRemoved] = "cannot be deleted%r; it stays";
  s[kSlotDerivedNameNotAFile] =
      "is no regular file (a FIFO, a device or a socket), and -o does not name it; nothing is written "
      "there; passed over";
  s[kSlotOutputNotOnDisk] =
      "went into %d, which is no file on a disk and may keep nothing (a pipe, a terminal, a device); "
      "it is not deleted or wiped";
  s[kSlotOutputChanged] =
      "is no longer the file written under this name (removed, renamed, emptied or replaced); its "
      "source %d is not deleted or wiped";
  s[kSlotNoHandleToHold] = "could not be held open until its output is on the disk%r; it is not deleted or wiped";

  // The kSlotValues texts end in %r, so a detail follows the rule it broke, as in "nothing was
  // done (-e0x)", and the sentence is still whole without one.
  s[kSlotValuesOptionSet] = "-e and -d take only the number of an option line (-e, -e3); nothing was done%r";
  s[kSlotValuesTime] =
      "-t takes only + or - (-t, -t-: the time of decryption; -t+: the stored time); nothing was done%r";
  s[kSlotValuesName] = "-f takes only + or - (-f, -f+: hide the stored name; -f-: store it); nothing was done%r";
  s[kSlotValuesQuiet] = "-m takes only + or - (-m, -m-: quiet; -m+: verbose); nothing was done%r";
  s[kSlotValuesDisposal] =
      "-s takes only 1, 2 or - (-s, -s2: delete the source; -s1: wipe and delete it; -s-: keep it); "
      "nothing was done%r";
  s[kSlotValuesChaining] = "-c takes 1 (ECB) or 2 (CBC); nothing was done%r";
  // K from 1 to 6 gives 2, 4, 8, 16, 32 or 64 rounds, the same span as =N. The second form is
  // there for counts between the powers of two, such as 12.
  s[kSlotValuesRounds] =
      "-r takes K from 1 to 6 (2^K rounds), or =N with N even from 2 to 64 (-r=12); nothing was done%r";
  // Each cipher is one bit of the number, so 5 is FEAL-N with IDEA and 7 is all three;
  // judgeKeyText tests the IDEA bit of the same mask.
  s[kSlotValuesCiphers] =
      "-a takes a number from 1 to 7 (1 FEAL-N, 2 DES, 4 IDEA; sums cascade them); nothing was done%r";
  s[kSlotValuesHeader] = "-n takes only + or - (-n, -n-: no header; -n+: with header); nothing was done%r";
  s[kSlotNoSuchOption] = "is no option of qeb; ignored%r";
  s[kSlotRootedWordHint] = "to name a file, put -- before the file names";
  // refuseCommandLine adds this as a second line without passing it through lineOf, so a marker in
  // it would be printed as it is.
  s[kSlotRefusedHelpHint] = "qeb " + std::string(words.helpOption) + " lists the options";
  s[kSlotNoSuchOptionRefused] = "is no option of qeb; nothing was done%r";
  s[kSlotEscapedAtPrompt] = "Esc at the key prompt; nothing was done";
  s[kSlotWeakDefault] =
      "encrypting with %d alone in ECB, the default, which is weak; -a7 -c2 chooses all three "
      "ciphers in CBC";
  s[kSlotCiphertextToTerminal] = "is a " + keyboard +
                                 ", where ciphertext would only garble the screen; redirect it to a file or a "
                                 "pipe (> name.QEB); nothing was done";
  s[kSlotUnclosedQuote] = "holds a double quote that is not closed; nothing was done";
  s[kSlotStandardInputKept] = "is standard input, which has no name to delete; it is not deleted or wiped";
  s[kSlotHelpOnlyOnCommandLine] = "asks for the help, which only the command line can; ignored";
  s[kSlotOutputAfterBareO] =
      "the output given with -o is empty: write the path right after -o, with no space "
      "(-oDIR" +
      folderEnd + " or -oNAME); nothing was done";
  s[kSlotNoFileNamed] = "no file named; nothing was done";
  s[kSlotListFileDropped] = "is replaced by a later @ word: only the last list file counts, this one is not read";
  s[kSlotOptionNamesRootedFile] =
      "would be taken as an option, but it is also the name of a file; nothing was done. "
      "To name the file, put -- before the file names";
  s[kSlotEmptyLiteralKey] = "the key is empty (;TEXT with no text would be sixteen zero bytes, which anyone can guess)";
  s[kSlotKeyCutToEight] =
      "only the first 8 characters of the key count with these ciphers (FEAL-N and DES take 8 key "
      "bytes; only IDEA takes 16); the rest is not part of it";
  // obtainKey hands this to the key prompt as its notice and puts "qeb: " in front itself, since
  // the text does not go through lineOf; it must do without markers.
  s[kSlotKeyTypedTwiceToDecrypt] =
      "-s removes the sources, and the key check cannot tell every wrong key here (it vouches for key "
      "bytes 0-7, IDEA takes all 16; a headerless file has no check): type the key twice";
  s[kSlotStoredNameAdapted] = "has a stored name that a file here cannot carry; restored as %d";
  s[kSlotOutputNotFlushed] =
      "could not be flushed to the disk%r; the output stays, but its source is kept; passed over";
  s[kSlotOutputNotFlushedRemoved] =
      "could not be flushed to the disk%r; the output was removed, and the file under its name and the "
      "source are kept; passed over";
  s[kSlotBackupNotRestored] = "could not be given back to the file that held this name; that file is now %d beside it";
  s[kSlotAccessNotTaken] = "could not be given its source's permissions%r; only its owner may read and write it";
  s[kSlotStreamTakesOneFile] =
      "names a stream, which holds the output of one file, and %d files are named: name one file, or "
      "an output directory (-oDIR/); nothing was done";
  // The texts whose slots end in Streamed are for output that had left before the fault was found.
  // They must not promise that nothing was written, as their counterparts for files can.
  s[kSlotWrongKeyStreamed] =
      "the key does not match this container; what had gone into %d before its last chunk is not its "
      "plain text. The run stops";
  s[kSlotInputReadFailedStreamed] =
      "could not be read to its end; what was read had gone into %d already, a partial output; the "
      "source is kept";
  s[kSlotSpecialFileInTree] = "is no regular file (a FIFO, a device or a socket); passed over";
  s[kSlotRecursiveOnlyOnCommandLine] = "walks whole trees only when the command line asks for it; ignored";
  s[kSlotDirectoryLoop] = "leads back to a directory it lies in; not walked again";
  s[kSlotChangedWhileReadStreamed] =
      "changed while it was read (size or time differ); its output had gone into %d already, as it "
      "was read: do not trust it. The source is kept";
  s[kSlotTimeNotRestored] = "could not be given its stored time%r; it keeps the time of its decryption";
  // A wrong key that is right in its first 8 characters passes the key check, so with IDEA the
  // error shows only in the decrypted data. That is why this text blames the key's later
  // characters or the container and not the key alone.
  s[kSlotRecordMismatch] =
      "does not decrypt to the data its check record vouches for%r: the key is wrong after its "
      "8th character, or the container is damaged. Nothing was written and the container is kept; "
      "passed over (to get its bytes anyway, decrypt it with -o-: they stream out as they are "
      "deciphered)";
  s[kSlotRecordMismatchStreamed] =
      "does not decrypt to the data its check record vouches for%r: the key is wrong after its "
      "8th character, or the container is damaged. Its bytes went out as they were deciphered; "
      "the container is kept";
  s[kSlotKeptWithoutRecord] =
      "is kept: it has no check record (it was made before qeb wrote one), and its key check "
      "covers only the key's first 8 characters while IDEA takes all 16, so nothing vouched for "
      "the decrypted file. Once that file is right, remove the container yourself";
  s[kSlotKeptHeaderless] =
      "is kept: a file without a header has no key check and no check record, so nothing vouched "
      "for the decrypted file. Once that file is right, remove this one yourself";
  // The three are the output name and its two backup names, so the detail has to name both backups
  // for the count to be right.
  s[kSlotAllNamesTaken] =
      "is taken, and so are its backup names %d: nothing was replaced and the source is kept; "
      "move or delete one of the three and run again; passed over";
  s[kSlotBackupMade] = "held another file; it is now %d";
  return t;
}

namespace {

// Names come from directories, containers and list files that anyone may
// have written: a control byte in one would reach the terminal as a
// command. Every subject and detail is shown as the listing shows names.
// The whole line goes out in one piece: a console is given it as text of
// its own characters.
std::string lineOf(std::string_view rawSubject, std::string_view text, std::string_view rawDetail) {
  // Both are masked once, before anything is joined, so every place that takes a subject or a
  // detail below gets the masked form. The table's text is not masked.
  const std::string subject = withControlBytesMasked(rawSubject);
  const std::string detail = withControlBytesMasked(rawDetail);
  std::string line = "qeb: ";
  if (!subject.empty()) {
    line += subject;
    line += ": ";
  }
  // Only the table's text is searched for markers. The subject and detail are appended whole, so a
  // file called a%d.txt keeps its name and does not pull the detail into it.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (text[i] != '%' || (next != 'r' && next != 'd' && next != 's')) {
      line += text[i];
      continue;
    }
    // Moves onto the marker letter; the loop's own step then passes it, so the letter is not
    // printed.
    ++i;
    if (next == 's') {
      line += subject;
    } else if (next == 'd') {
      line += detail;
    } else if (!detail.empty()) {
      // The blank comes with the parentheses, which is why the texts write %r right against the
      // word before it.
      line += " (";
      line += detail;
      line += ")";
    }
  }
  // The newline belongs to the line, so callers must not add their own.
  line += '\n';
  return line;
}

void writeLine(std::string_view subject, std::string_view text, std::string_view detail) {
  writeError(lineOf(subject, text, detail));
}

}  // namespace

// Gives the line back, newline included, for a caller that writes it out itself.
std::string noticeLine(const MessageTable& table, MessageSlot slot, std::string_view subject, std::string_view detail) {
  return lineOf(subject, table.slots[slot], detail);
}

// Looks the text up by message code, where showNotice takes a slot. Neither returns an exit code;
// keyOutcome, for one, pairs the call with exitCodeOf.
void showMessage(const MessageTable& table, MessageCode code, std::string_view subject, std::string_view detail) {
  writeLine(subject, messageText(table, code), detail);
}

void showNotice(const MessageTable& table, MessageSlot slot, std::string_view subject, std::string_view detail) {
  writeLine(subject, table.slots[slot], detail);
}

// The complaint and the hint go out in one write, so nothing can come between them. The code is
// the same for every refusal, so a caller can return the result directly.
ExitCode refuseCommandLine(const MessageTable& table, MessageSlot slot, std::string_view subject,
                           std::string_view detail) {
  writeError(lineOf(subject, table.slots[slot], detail) + table.slots[kSlotRefusedHelpHint] + "\n");
  return kExitRefused;
}

ExitCode refuseCommandLineWithMessage(const MessageTable& table, MessageCode code, std::string_view subject,
                                      std::string_view detail) {
  return refuseCommandLine(table, slotOf(code), subject, detail);
}

// An empty configPath stands for no configuration file found, and the line then lists where it was
// looked for: places A and B give "none (looked for A, B)".
ExitCode showVersion(const std::string& configPath, const std::vector<std::string>& places) {
  std::fputs("qeb ", stdout);
  std::fputs(kVersion, stdout);
  std::fputc('\n', stdout);
  std::string line = "configuration file: ";
  if (!configPath.empty()) {
    line += withControlBytesMasked(configPath);
  } else {
    line += "none (looked for";
    // The first place follows a blank and the later ones a comma. Paths are masked here because
    // this line does not pass through lineOf.
    for (std::size_t i = 0; i < places.size(); ++i) line += (i == 0 ? " " : ", ") + withControlBytesMasked(places[i]);
    line += ")";
  }
  writeText(stdout, line + "\n");
  std::fflush(stdout);
  return kExitDone;
}

// Builds no std::string and takes no table, because it has to work when memory has run out. The
// three writes give the same form as a line from lineOf without a subject.
void showNoMemory() {
  std::fputs("qeb: ", stderr);
  std::fputs(kNoMemoryText, stderr);
  std::fputc('\n', stderr);
}

ExitCode showHelp(const MessageTable& table) {
  std::string text = table.slots[kSlotTitle] + "\n";
  // kSlotHelpEnd is itself a help line, so the loop includes it. It counts in plain numbers and so
  // reads texts directly.
  for (std::size_t slot = indexOf(kSlotFirstHelpLine); slot <= indexOf(kSlotHelpEnd); ++slot) {
    const std::string& line = table.slots.texts[slot];
    if (line.empty()) break;
    text += line + "\n";
  }
  // The help is gathered first and written in one piece, to standard output because the user asked
  // for it.
  writeText(stdout, text);
  std::fflush(stdout);
  return kExitDone;
}

}  // namespace qeb
