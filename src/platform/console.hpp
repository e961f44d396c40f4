#pragma once
// The console: single key codes without echo, lines from standard input,
// and text to standard output and error.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace qeb {

enum class InputStatus { ok, ended, error };

struct KeyCode {
  InputStatus status = InputStatus::ok;
  int code = 0;
};

inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEscape = 27;
inline constexpr int kKeyBackspace = 8;

// Where key codes may come from: the controlling terminal, else standard
// input; or the terminal alone, when standard input carries data of the
// run, whose bytes must never be taken for a key.
enum class KeySource { terminalOrStandardInput, terminalOnly };

// Reads key codes from the controlling terminal, else (as `source` allows)
// from standard input.
// While it exists the terminal shows nothing that is typed and hands over
// every key at once; its settings come back when it goes out of scope, and
// also when the process is stopped or ended by a signal.
//
// Codes are those of the old console: Enter is 13, Backspace 8, a lone Esc
// 27, and a cursor or function key arrives as 0 followed by its key number.
// Without a terminal each input byte is one code and a line feed is Enter.
class KeystrokeReader {
 public:
  explicit KeystrokeReader(KeySource source = KeySource::terminalOrStandardInput);
  ~KeystrokeReader();
  KeystrokeReader(const KeystrokeReader&) = delete;
  KeystrokeReader& operator=(const KeystrokeReader&) = delete;

  // Whether there is anything to read keys from: false for terminalOnly
  // without a terminal, where readKey gives only an ended input and show
  // shows nothing.
  bool available() const;
  KeyCode readKey();
  // Whether the codes come from a terminal (the console), where a person
  // types them, rather than from whatever standard input is.
  bool onTerminal() const;
  // Shows text where the keys are typed: on the terminal they are read
  // from, on standard error where there is none. A prompt on a redirected
  // standard error would leave the user before a silent terminal.
  void show(std::string_view text);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// One line from standard input, without its line end.
InputStatus readInputLine(std::string& line);

// The program's UTF-8 text to standard output or error (`stream` is stdout
// or stderr), after what the C library holds for that stream. On Windows
// a console is given it as wide characters, so that it shows them whatever
// its code page; a file or a pipe gets it in the attached console's code
// page (UTF-8 without a console), at once.
void writeText(std::FILE* stream, std::string_view text);

// Whether standard error is a terminal (a console), where a line can be
// rewritten in place.
bool standardErrorIsTerminal();

}  // namespace qeb
