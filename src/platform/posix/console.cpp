#include "platform/console.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "platform/held_text.hpp"
#include "platform/terminal_guard.hpp"

namespace qeb {

namespace {

// How long the rest of an escape sequence may take to arrive after its Esc;
// a lone Esc is followed by nothing.
constexpr int kSequenceWaitMs = 40;

bool waitReadable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    int rc = ::poll(&p, 1, timeoutMs);
    if (rc < 0 && errno == EINTR) continue;
    return rc > 0;
  }
}

// One byte: 1 read, 0 end of input, -1 error.
int readByte(int fd, unsigned char& byte) {
  for (;;) {
    ssize_t n = ::read(fd, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? 1 : (n == 0 ? 0 : -1);
  }
}

// The old console's key numbers for the usual terminal sequences.
int keyNumberOf(unsigned char final, int parameter) {
  switch (final) {
    case 'A': return 72;  // up
    case 'B': return 80;  // down
    case 'C': return 77;  // right
    case 'D': return 75;  // left
    case 'H': return 71;  // home
    case 'F': return 79;  // end
    case 'P': return 59;  // F1
    case 'Q': return 60;
    case 'R': return 61;
    case 'S': return 62;  // F4
    case '~':
      switch (parameter) {
        case 1:
        case 7: return 71;
        case 2: return 82;  // insert
        case 3: return 83;  // delete
        case 4:
        case 8: return 79;
        case 5: return 73;   // page up
        case 6: return 81;   // page down
        case 15: return 63;  // F5
        case 17: return 64;
        case 18: return 65;
        case 19: return 66;
        case 20: return 67;
        case 21: return 68;  // F10
        default: return parameter & 0xFF;
      }
    default: return final;
  }
}

}  // namespace

struct KeystrokeReader::State {
  int fd = 0;  // -1: no source at all
  bool ownsFd = false;
  bool terminal = false;
  termios saved{};
  int pending = -1;  // the second code of a two-code key
};

KeystrokeReader::KeystrokeReader(KeySource source) : state_(std::make_unique<State>()) {
  State& s = *state_;
  int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty >= 0) {
    s.fd = tty;
    s.ownsFd = true;
  } else if (source == KeySource::terminalOnly) {
    // Standard input, even when it is a terminal, is the run's data here.
    s.fd = -1;
    return;
  }
  if (::isatty(s.fd) && ::tcgetattr(s.fd, &s.saved) == 0) {
    termios raw = s.saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHOK | ECHONL | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Ctrl-C stays a signal (ISIG is kept); the handlers restore the settings.
    detail::rememberTerminal(s.fd, s.saved, raw);
    if (::tcsetattr(s.fd, TCSAFLUSH, &raw) == 0) {
      s.terminal = true;
    } else {
      detail::forgetTerminal();
    }
  }
}

bool KeystrokeReader::onTerminal() const { return state_->terminal; }

bool KeystrokeReader::available() const { return state_->fd >= 0; }

KeystrokeReader::~KeystrokeReader() {
  State& s = *state_;
  if (s.terminal) {
    ::tcsetattr(s.fd, TCSAFLUSH, &s.saved);
    detail::forgetTerminal();
  }
  if (s.ownsFd) ::close(s.fd);
}

void KeystrokeReader::show(std::string_view text) {
  State& s = *state_;
  if (s.fd < 0) return;
  if (!s.ownsFd) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    return;
  }
  std::fflush(stderr);
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(s.fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

KeyCode KeystrokeReader::readKey() {
  State& s = *state_;
  if (s.pending >= 0) {
    KeyCode key{InputStatus::ok, s.pending};
    s.pending = -1;
    return key;
  }
  if (s.fd < 0) return {InputStatus::ended, 0};
  unsigned char byte = 0;
  int rc = readByte(s.fd, byte);
  if (rc == 0) return {InputStatus::ended, 0};
  if (rc < 0) return {InputStatus::error, 0};
  if (byte == '\n' || byte == '\r') return {InputStatus::ok, kKeyEnter};
  if (!s.terminal) return {InputStatus::ok, byte};
  if (byte == 127) return {InputStatus::ok, kKeyBackspace};
  if (byte != kKeyEscape || !waitReadable(s.fd, kSequenceWaitMs)) return {InputStatus::ok, byte};

  // An escape sequence: the whole of it is one key.
  unsigned char next = 0;
  if (readByte(s.fd, next) != 1) return {InputStatus::ok, kKeyEscape};
  if (next != '[' && next != 'O') {
    s.pending = next;  // Alt and a key
    return {InputStatus::ok, 0};
  }
  int parameter = 0;
  bool inModifiers = false;  // after ';' come Shift, Ctrl and Alt, not kept
  unsigned char final = 0;
  while (waitReadable(s.fd, kSequenceWaitMs) && readByte(s.fd, final) == 1) {
    if (final >= 0x40 && final <= 0x7E) break;
    if (final == ';') inModifiers = true;
    if (!inModifiers && final >= '0' && final <= '9') parameter = parameter * 10 + (final - '0');
    final = 0;
  }
  s.pending = keyNumberOf(final, parameter);
  return {InputStatus::ok, 0};
}

InputStatus readInputLine(std::string& line) {
  line.clear();
  unsigned char byte = 0;
  for (;;) {
    int rc = readByte(0, byte);
    if (rc < 0) return InputStatus::error;
    if (rc == 0) return line.empty() ? InputStatus::ended : InputStatus::ok;
    if (byte == '\n') return InputStatus::ok;
    line.push_back(static_cast<char>(byte));
  }
}

void writeText(std::FILE* stream, std::string_view text) {
  if (heldHere(stream, text)) return;
  std::fwrite(text.data(), 1, text.size(), stream);
}

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace qeb
