#include "common/keyboard.h"

#include <csignal>
#include <cstdlib>
#include <termios.h>
#include <unistd.h>

#include "common/console.h"

namespace hl {

namespace {

struct termios g_saved;
volatile sig_atomic_t g_saved_valid = 0;
volatile sig_atomic_t g_raw_active = 0;

void on_fatal_signal(int sig) {
  restore_terminal();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void install_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(sig, on_fatal_signal);
  std::atexit(restore_terminal);
}

}  // namespace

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

int Keyboard::read_key() {
  int b;
  if (terminal_ && g_saved_valid) {
    struct termios raw = g_saved;
    raw.c_lflag &= ~(ICANON | ECHO);
    raw.c_iflag &= ~(ICRNL | INLCR);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_raw_active = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    b = read_byte();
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
