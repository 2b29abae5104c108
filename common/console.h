// SPDX-License-Identifier: GPL-3.0-or-later
// The 80 by 25 text console both programs talk to, with three back ends:
// a terminal (ANSI), plain lines when standard output is not a terminal,
// and a virtual screen in the tests.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace hl {

struct Position {
  int row = 1;  // 1..25
  int col = 1;  // 1..80
  bool operator==(const Position&) const = default;
};

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
inline constexpr int kStatusRow = 24;
inline constexpr int kProgressColumn = 69;
inline constexpr std::size_t kProgressWidth = 11;  // columns 69 to 79
inline constexpr int kLastEchoRow = kStatusRow - 1;
inline constexpr int kEnterKey = 13;
inline constexpr int kEndOfInput = -1;
// A terminal with fewer rows (or fewer than 80 columns) gets plain lines.
inline constexpr int kMinimumTerminalRows = kScreenRows - 1;
// Code page 437's square-root sign, which the summary uses as a check mark.
inline constexpr unsigned char kCheckMark = 251;

class Console {
 public:
  virtual ~Console() = default;

  virtual Position cursor() = 0;
  virtual void move_to(int row, int col) = 0;
  virtual void clear() = 0;
  // Palette numbers of the 16-colour text palette.
  virtual void set_colors(int foreground, int background) = 0;
  // Text at the cursor; the cursor moves on, wrapping after column 80.
  virtual void write(std::string_view text) = 0;
  // Moves to column 1 of the next row, scrolling at the bottom.
  virtual void end_line() = 0;
  // The status line: row 24 from column 1, no line end.
  virtual void show_status(std::string_view text) = 0;
  // The progress field: row 24 from column 69, no line end.
  virtual void show_progress(std::string_view text) = 0;
  // A whole line at the bottom of the rows above the status line, which
  // scroll up by one to make room; the status line stays where it is.
  virtual void write_echo_line(std::string_view text) = 0;
  // What follows is an error report (the plain back end sends it to stderr).
  virtual void begin_error_report() = 0;
  virtual void bell() = 0;
  virtual void tone(int hertz) = 0;
  // One keystroke, no echo; kEnterKey for Enter; kEndOfInput when input ran out.
  virtual int read_key() = 0;
  // One typed line with echo, without its end; nullopt when input ran out.
  virtual std::optional<std::string> read_line() = 0;
  // True for a transcript that keeps every line written (plain lines to a
  // pipe or a log); false for a screen, whose earlier lines scroll away.
  virtual bool keeps_every_line() const = 0;

  void write_line(std::string_view text = {}) {
    write(text);
    end_line();
  }
  void write_at(int row, int col, std::string_view text) {
    move_to(row, col);
    write(text);
  }
  void write_at_column(int col, std::string_view text) {
    move_to(cursor().row, col);
    write(text);
  }
};

// The terminal when standard output is one of at least 80 columns and 24
// rows and TERM is not "dumb" (colours left out when NO_COLOR is set and not
// empty); plain lines otherwise. Both show byte 251 and the other code-page
// characters in UTF-8 under a UTF-8 locale, in ASCII otherwise.
std::unique_ptr<Console> make_system_console();

// What a byte of a text looks like on screen: control characters never pass
// through raw. Returns the UTF-8 form of code-page-437 byte b, or without
// UTF-8 an ASCII stand-in ("v" for the check mark, "?" for the rest).
std::string visible_glyph(unsigned char b, bool utf8);
std::string visible_text(std::string_view text, bool utf8);

}  // namespace hl
