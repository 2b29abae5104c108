// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/keyboard.h"
#include "common/program_shell.h"

namespace hl {

namespace {

// Code page 437, bytes 128 to 255.
const char* const kCp437High[128] = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å", "É", "æ", "Æ", "ô", "ö", "ò",
    "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ", "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½",
    "¼", "¡", "«", "»", "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐", "└", "┴",
    "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧", "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫",
    "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀", "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ",
    "ε", "∩", "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", " ",
};

bool locale_is_utf8() {
  // Takes the character set from the environment; until this call a program runs in the "C"
  // locale, and nl_langinfo would describe that one.
  std::setlocale(LC_CTYPE, "");
  const char* cs = nl_langinfo(CODESET);
  return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

void write_all(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::write(fd, s.data(), s.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // The screen goes on without it; the program's end reports a lost
      // standard output (a full disk under a log file).
      if (fd == STDOUT_FILENO) note_standard_output_failed(errno);
      return;
    }
    s.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Plain lines for cron, pipes and logs: no control sequences, positioned
// texts become ordinary lines, the progress field is left out.
class PlainConsole : public Console {
 public:
  PlainConsole() : utf8_(locale_is_utf8()) {}
  ~PlainConsole() override { flush_pending(); }

  Position cursor() override { return pos_; }
  void move_to(int row, int col) override {
    flush_pending();
    pos_ = {row, col};
  }
  void clear() override {
    flush_pending();
    pos_ = {1, 1};
  }
  void set_colors(int, int) override {}
  void write(std::string_view text) override {
    // Text is held back until the line ends or something else has to be shown, so several writes
    // come out as one line.
    if (!pending_) pending_ = std::string();
    *pending_ += text;
    // Counts the bytes as given, one column each, before the conversion to UTF-8 makes some of
    // them longer.
    pos_.col += static_cast<int>(text.size());
  }
  void end_line() override {
    // With nothing pending this still puts out an empty line, whereas flush_pending drops text
    // that is blank.
    emit(pending_.value_or(std::string()));
    pending_.reset();
    next_row();
  }
  void show_status(std::string_view text) override {
    flush_pending();
    emit(text);
    pos_ = {kStatusRow, 80};
  }
  void show_progress(std::string_view) override {}
  void write_echo_line(std::string_view text) override {
    flush_pending();
    emit(text);
  }
  void begin_error_report() override {
    // Flushed first, so that text written before the report still goes to standard output; what
    // follows goes to standard error.
    flush_pending();
    fd_ = STDERR_FILENO;
  }
  void bell() override {}
  void tone(int) override {}
  int read_key() override {
    // A prompt written without a line end has to appear before the program waits for the key.
    flush_pending();
    return keyboard_.read_key();
  }
  bool keeps_every_line() const override { return true; }
  std::optional<std::string> read_line() override {
    flush_pending();
    auto line = keyboard_.read_line();
    next_row();
    return line;
  }

 private:
  void next_row() {
    pos_.col = 1;
    if (pos_.row < kScreenRows) ++pos_.row;
  }
  void flush_pending() {
    if (pending_) {
      std::string t = trimmed(*pending_);
      if (!t.empty()) emit(t);
      pending_.reset();
    }
  }
  static std::string trimmed(std::string_view s) {
    std::size_t e = s.find_last_not_of(' ');
    return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
  }
  void emit(std::string_view text) { write_all(fd_, visible_text(trimmed(text), utf8_) + "\n"); }

  bool utf8_;
  Position pos_;
  std::optional<std::string> pending_;
  int fd_ = STDOUT_FILENO;
  Keyboard keyboard_;
};

// Set while colours are in force on the terminal. The type is one that a signal handler may set.
volatile sig_atomic_t g_colours_changed = 0;
// The colours last set, to set them again when a stopped run continues.
char g_colour_sequence[32];
volatile sig_atomic_t g_colour_length = 0;

// Set while the echo lines' scroll region stands; the shell must never get
// the terminal back with it.
volatile sig_atomic_t g_scroll_region_set = 0;

void reset_attributes() {
  if (g_colours_changed) {
    static const char kReset[] = "\x1b[0m";
    ssize_t ignored = ::write(STDOUT_FILENO, kReset, sizeof kReset - 1);
    (void)ignored;
    g_colours_changed = 0;
  }
  if (g_scroll_region_set) {
    // Resetting the region homes the cursor: it is saved and put back.
    static const char kWholeScreen[] =
        "\x1b"
        "7\x1b[r\x1b"
        "8";
    ssize_t ignored = ::write(STDOUT_FILENO, kWholeScreen, sizeof kWholeScreen - 1);
    (void)ignored;
    g_scroll_region_set = 0;
  }
}

void reapply_attributes() {
  // Acts only after a reset took the colours away, and sets the flag again so that the next reset
  // works.
  if (g_colour_length > 0 && !g_colours_changed) {
    ssize_t ignored = ::write(STDOUT_FILENO, g_colour_sequence, static_cast<std::size_t>(g_colour_length));
    (void)ignored;
    g_colours_changed = 1;
  }
}

// The progress field changes far more often than anyone can read it (a
// name for each message file and entry): it is drawn at most this often.
// Its last text is drawn before anything else is, so every screen the
// programs leave, the last one too, is as if each text had been drawn.
constexpr std::chrono::milliseconds kProgressInterval{50};

// A real terminal through ANSI/VT sequences. The programs draw an 80 by 25
// screen; a terminal of another height shows its rows moved by the same
// amount, so that the status row is the terminal's last row but one and the
// row below it (where the cursor goes back to) its last.
class TerminalConsole : public Console {
 public:
  TerminalConsole(int terminal_rows, bool colours)
      : utf8_(locale_is_utf8()), colours_(colours), rows_(terminal_rows), row_offset_(terminal_rows - kScreenRows) {
    std::atexit(reset_attributes);
    set_attribute_handlers(reset_attributes, reapply_attributes);
  }
  ~TerminalConsole() override {
    draw_waiting_progress();
    leave_scroll_region();
    reset_attributes();
  }

  Position cursor() override {
    if (!queried_) {
      queried_ = true;
      pos_ = query_position();
    }
    return pos_;
  }
  void move_to(int row, int col) override {
    draw_waiting_progress();
    queried_ = true;
    pos_ = {clamp(row, 1, kScreenRows), clamp(col, 1, kScreenColumns)};
    place_cursor();
  }
  void clear() override {
    draw_waiting_progress();
    leave_scroll_region();
    queried_ = true;
    if (row_offset_ <= 0) {
      write_all(STDOUT_FILENO, "\x1b[2J\x1b[H");
    } else {
      char buf[32];
      std::snprintf(buf, sizeof buf, "\x1b[2J\x1b[%d;1H", terminal_row(1));
      write_all(STDOUT_FILENO, buf);
    }
    pos_ = {1, 1};
  }
  void set_colors(int foreground, int background) override {
    if (!colours_) return;  // NO_COLOR: the positions stay, the colours go
    draw_waiting_progress();
    char buf[32];
    int n = std::snprintf(buf, sizeof buf, "\x1b[%d;%dm", ansi_colour(foreground, 30, 90),
                          ansi_colour(background, 40, 100));
    g_colour_length = 0;
    std::memcpy(g_colour_sequence, buf, static_cast<std::size_t>(n));
    g_colour_length = n;
    g_colours_changed = 1;
    write_all(STDOUT_FILENO, buf);
  }
  void write(std::string_view text) override {
    draw_waiting_progress();
    cursor();
    // Text that wraps scrolls as on the whole screen.
    if (pos_.col + static_cast<int>(text.size()) > kScreenColumns + 1) leave_scroll_region();
    write_all(STDOUT_FILENO, visible_text(text, utf8_));
    advance(text.size());
  }
  void end_line() override {
    draw_waiting_progress();
    leave_scroll_region();
    cursor();
    write_all(STDOUT_FILENO, "\r\n");
    pos_.col = 1;
    if (pos_.row < kScreenRows) ++pos_.row;
  }
  void show_status(std::string_view text) override { write_at(kStatusRow, 1, text); }
  void show_progress(std::string_view text) override {
    const auto now = std::chrono::steady_clock::now();
    if (!progress_drawn_ || now - *progress_drawn_ >= kProgressInterval) {
      waiting_progress_.reset();
      progress_drawn_ = now;
      write_at(kStatusRow, kProgressColumn, text);
      return;
    }
    // Drawn later; meanwhile the cursor counts as where the text leaves it.
    waiting_progress_ = std::string(text);
    queried_ = true;
    pos_ = {kStatusRow, kProgressColumn};
    advance(text.size());
  }
  void write_echo_line(std::string_view text) override {
    // Rows other than the status row's: a waiting progress text can wait.
    Position keep = cursor();
    // Scroll only the rows above the status line, and write at the bottom
    // of them, so the status line and what stood above stay readable. The
    // region stays set until something else could scroll.
    char buf[64];
    const int top = terminal_row(1), bottom = terminal_row(kLastEchoRow);
    int n = 0;
    if (!g_scroll_region_set) {
      n = std::snprintf(buf, sizeof buf, "\x1b[%d;%dr", top, bottom);
      g_scroll_region_set = 1;
    }
    std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), "\x1b[%d;1H\n", bottom);
    write_all(STDOUT_FILENO, buf);
    write_all(STDOUT_FILENO, visible_text(text.substr(0, kScreenColumns), utf8_) + "\x1b[K");
    pos_ = keep;
    place_cursor();
  }
  void begin_error_report() override { draw_waiting_progress(); }
  void bell() override {
    draw_waiting_progress();
    write_all(STDOUT_FILENO, "\a");
  }
  void tone(int) override {}  // a terminal cannot play a given frequency
  int read_key() override {
    draw_waiting_progress();
    return keyboard_.read_key();
  }
  bool keeps_every_line() const override { return false; }
  std::optional<std::string> read_line() override {
    draw_waiting_progress();
    leave_scroll_region();
    cursor();
    auto line = keyboard_.read_line();
    pos_.col = 1;
    if (pos_.row < kScreenRows) ++pos_.row;
    return line;
  }

 private:
  static int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
  int terminal_row(int row) const { return clamp(row + row_offset_, 1, rows_); }
  // The terminal's cursor to pos_.
  void place_cursor() {
    char buf[32];
    std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", terminal_row(pos_.row), pos_.col);
    write_all(STDOUT_FILENO, buf);
  }
  // pos_ after count characters written at it.
  void advance(std::size_t count) {
    int col = pos_.col + static_cast<int>(count);
    while (col > kScreenColumns + 1) {
      col -= kScreenColumns;
      if (pos_.row < kScreenRows) ++pos_.row;
    }
    pos_.col = col;
  }
  void draw_waiting_progress() {
    if (!waiting_progress_) return;
    std::string text = std::move(*waiting_progress_);
    waiting_progress_.reset();
    progress_drawn_ = std::chrono::steady_clock::now();
    write_at(kStatusRow, kProgressColumn, text);
  }
  // The whole screen scrolls again; the cursor goes back to pos_, since
  // the reset moves it.
  void leave_scroll_region() {
    if (!g_scroll_region_set) return;
    g_scroll_region_set = 0;
    write_all(STDOUT_FILENO, "\x1b[r");
    place_cursor();
  }
  static int ansi_colour(int palette, int base, int bright_base) {
    static const int kDosToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    palette &= 15;
    return (palette >= 8 ? bright_base : base) + kDosToAnsi[palette & 7];
  }

  // Asks the terminal where the cursor is; row 1, column 1 when it does not
  // answer in time.
  Position query_position() {
    Position fallback{1, 1};
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY);
    if (fd < 0) return fallback;
    struct termios saved, raw;
    if (tcgetattr(fd, &saved) != 0) {
      ::close(fd);
      return fallback;
    }
    raw = saved;
    raw.c_lflag &= ~(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &raw);
    write_all(fd, "\x1b[6n");
    std::string reply;
    for (int i = 0; i < 32; ++i) {
      struct pollfd p {
        fd, POLLIN, 0
      };
      if (poll(&p, 1, 300) <= 0) break;
      char c;
      if (::read(fd, &c, 1) != 1) break;
      reply += c;
      if (c == 'R') break;
    }
    tcsetattr(fd, TCSANOW, &saved);
    ::close(fd);
    int row = 0, col = 0;
    std::size_t esc = reply.find("\x1b[");
    if (esc == std::string::npos || std::sscanf(reply.c_str() + esc, "\x1b[%d;%dR", &row, &col) != 2) return fallback;
    return {clamp(row - row_offset_, 1, kScreenRows), clamp(col, 1, kScreenColumns)};
  }

  bool utf8_;
  bool colours_;
  int rows_;
  int row_offset_;
  bool queried_ = false;
  Position pos_;
  std::optional<std::string> waiting_progress_;
  std::optional<std::chrono::steady_clock::time_point> progress_drawn_;
  Keyboard keyboard_;
};

}  // namespace

// Gives one column for each byte, on which the consoles' column counts rely. In UTF-8, byte 130
// takes entry 2 of the table, "é".
std::string visible_glyph(unsigned char b, bool utf8) {
  if (b < 32 || b == 127) return "?";
  if (b < 128) return std::string(1, static_cast<char>(b));
  if (utf8) return kCp437High[b - 128];
  if (b == kCheckMark) return "v";  // the summary's check mark, as near as ASCII gets
  return "?";
}

std::string visible_text(std::string_view text, bool utf8) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char b : text) {
    if (b >= 32 && b < 127) out += static_cast<char>(b);
    else out += visible_glyph(b, utf8);
  }
  return out;
}

std::unique_ptr<Console> make_system_console() {
  if (!isatty(STDOUT_FILENO)) return std::make_unique<PlainConsole>();
  const char* term = std::getenv("TERM");
  if (term && std::strcmp(term, "dumb") == 0) return std::make_unique<PlainConsole>();
  // A terminal that does not give its size is taken to be the usual 80 by 25.
  int rows = kScreenRows, columns = kScreenColumns;
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    columns = size.ws_col;
  }
  // Too small for the screen (a status line cut off, texts wrapping): lines.
  if (columns < kScreenColumns || rows < kMinimumTerminalRows) return std::make_unique<PlainConsole>();
  // A NO_COLOR that is set but empty leaves the colours on.
  const char* no_color = std::getenv("NO_COLOR");
  return std::make_unique<TerminalConsole>(rows, !(no_color && *no_color));
}

}  // namespace hl
