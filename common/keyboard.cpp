// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "common/console.h"

namespace hl {

namespace {

struct termios g_saved;
struct termios g_raw;
volatile sig_atomic_t g_saved_valid = 0;
volatile sig_atomic_t g_raw_active = 0;
void (*volatile g_reset_attributes)() = nullptr;
void (*volatile g_reapply_attributes)() = nullptr;

// A byte that follows the first of one keystroke arrives within this time.
constexpr int kKeystrokeGapMs = 100;

void on_fatal_signal(int sig) {
  restore_terminal();
  if (g_reset_attributes) g_reset_attributes();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Ctrl-Z: the shell gets its terminal back as it was; on "fg" the raw
// single-key mode and the colours are set again, so a waiting prompt goes
// on taking keys without Enter.
void on_stop(int) {
  int saved_errno = errno;
  bool was_raw = g_raw_active;
  restore_terminal();
  if (g_reset_attributes) g_reset_attributes();
  std::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  std::raise(SIGTSTP);  // stopped here until continued
  std::signal(SIGTSTP, on_stop);
  if (g_reapply_attributes) g_reapply_attributes();
  if (was_raw && g_saved_valid) {
    g_raw_active = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &g_raw);
  }
  errno = saved_errno;
}

void install_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(sig, on_fatal_signal);
  std::signal(SIGTSTP, on_stop);
  std::atexit(restore_terminal);
}

}  // namespace

void set_attribute_handlers(void (*reset)(), void (*reapply)()) {
  g_reset_attributes = reset;
  g_reapply_attributes = reapply;
}

void restore_terminal() {
  if (g_raw_active && g_saved_valid) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    g_raw_active = 0;
  }
}

Keyboard::Keyboard() : terminal_(isatty(STDIN_FILENO) != 0) {
  if (terminal_ && tcgetattr(STDIN_FILENO, &g_saved) == 0) {
    g_saved_valid = 1;
    install_handlers();
  }
}

Keyboard::~Keyboard() { restore_terminal(); }

int Keyboard::read_byte() {
  if (pushed_back_ != -2) {
    int b = pushed_back_;
    pushed_back_ = -2;
    return b;
  }
  unsigned char c;
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    return kEndOfInput;
  }
}

int Keyboard::read_byte_soon() {
  if (pushed_back_ != -2) return read_byte();
  struct pollfd p {
    STDIN_FILENO, POLLIN, 0
  };
  int ready;
  do {
    ready = poll(&p, 1, kKeystrokeGapMs);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return kEndOfInput;
  return read_byte();
}

// Takes the rest of the bytes that one keystroke sends: an escape sequence
// (arrow and function keys, Alt with a key) or the continuation bytes of a
// UTF-8 character. A byte that belongs to the next keystroke is kept.
void Keyboard::finish_keystroke(int first) {
  if (first == 27) {
    int b = read_byte_soon();
    if (b == '[') {
      // Parameters and intermediates up to the final byte.
      for (int i = 0; i < 16; ++i) {
        b = read_byte_soon();
        if (b == kEndOfInput || (b >= 0x40 && b <= 0x7e)) break;
      }
    } else if (b == 'O') {
      read_byte_soon();
    }
    return;
  }
  if (first < 0xc0 || first >= 0xf8) return;
  int more = first >= 0xf0 ? 3 : (first >= 0xe0 ? 2 : 1);
  for (int i = 0; i < more; ++i) {
    int b = read_byte_soon();
    if (b == kEndOfInput) return;
    if ((b & 0xc0) != 0x80) {
      pushed_back_ = b;
      return;
    }
  }
}

int Keyboard::read_key() {
  int b;
  if (terminal_ && g_saved_valid) {
    g_raw = g_saved;
    g_raw.c_lflag &= ~(ICANON | ECHO);
    g_raw.c_iflag &= ~(ICRNL | INLCR);
    g_raw.c_cc[VMIN] = 1;
    g_raw.c_cc[VTIME] = 0;
    g_raw_active = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &g_raw);
    b = read_byte();
    if (b != kEndOfInput) finish_keystroke(b);
    restore_terminal();
  } else {
    b = read_byte();
  }
  if (b == '\r' || b == '\n') return kEnterKey;
  return b;
}

std::optional<std::string> Keyboard::read_line() {
  std::string line;
  bool any = false;
  for (;;) {
    int b = read_byte();
    if (b == kEndOfInput) {
      if (!any) return std::nullopt;
      return line;
    }
    any = true;
    if (b == '\n') return line;
    if (b == '\r') {
      // A CR LF pair ends one line, not two.
      int next = read_byte();
      if (next != '\n' && next != kEndOfInput) pushed_back_ = next;
      return line;
    }
    line += static_cast<char>(b);
  }
}

}  // namespace hl
