// SPDX-License-Identifier: GPL-3.0-or-later
// What tovrin and pelmor share around their run: the arguments they answer
// without working, the cursor saved at the start, the row-12 error screen,
// the one-line error report on standard error and the exit status of a
// failure.
#pragma once

#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/errors.h"
#include "common/run_ends.h"

namespace hl {

// Status texts on row 24 are this wide, so that the screen never scrolls.
inline constexpr int kStatusWidth = 79;
// The exit status of an unknown option.
inline constexpr int kWrongUseStatus = 2;
// The exit status of a run whose standard output could not be written (a
// full disk, an I/O error), when nothing else failed first.
inline constexpr int kOutputFailedStatus = 94;
// The numbers a failure gets that no platform call numbered are
// kOutOfMemory and kInternalError (common/errors.h).

// What a program says about itself.
struct ProgramText {
  std::string_view name;    // "tovrin": begins every line on standard error
  std::string_view banner;  // "Tovrin V2.13F": the first line of --version; none when empty
  std::string_view usage;   // the --help text, each line ended by "\n"
  // A long option the program answers itself ("--check"); none when empty.
  std::string_view own_option = {};
};

// The words of a command tail, which main joined with blanks.
std::vector<std::string_view> words_of_tail(std::string_view tail);

enum class ArgumentUse { run, help, version, own_option, wrong_use };

// What the command tail asks for, word by word: -h, -?, /?, --help (any
// case) ask for the usage, --version for the version, own_option (any
// case; help and version win over it) for the program's own answer; any
// other word that begins with "-" is an unknown option and wins over all.
// Everything else (the DOS-style letters, /A) is left to the program: run.
ArgumentUse argument_use(std::string_view command_tail, std::string_view own_option = {});

// Prints what help, version or wrong use ask for and returns the exit
// status; nullopt when the program is to run or to give its own answer. Help: the usage on out, 0.
// Version: the banner and "tovrin (hlookup-tools) 1.0.0" on out, 0. Wrong
// use: "tovrin: unknown option --x" and the usage on err, kWrongUseStatus.
std::optional<int> answer_arguments(const ProgramText& program, std::string_view command_tail, std::ostream& out,
                                    std::ostream& err);

// The cursor position to put back at the end: where it stands now, except
// that the status row is saved as the row below it, so the prompt that
// follows the program does not land on the status line.
Position save_cursor(Console& console);

// The row-12 error screen: clears the screen and writes "Execution Error #"
// with the number and the message at row 12, column 12, then each of
// lines_below on its own line.
void show_error_screen(Console& console, int number, std::string_view file_name,
                       std::initializer_list<std::string_view> lines_below);

// "tovrin: PATH: message", the line for standard error (with its end): the
// path the failing operation worked on, or else the file the report names;
// the message of the number for that path, or the number itself when the
// table has none. Without either path the PATH part is left out.
std::string error_line(std::string_view program_name, std::string_view failed_path, std::string_view file_name,
                       int number);

// True when standard error is the terminal the screen is drawn on: the
// row-12 screen already says it there, and a line would scribble over it.
bool standard_error_is_screen();

// The exit status of a run that a numbered failure ended: the number,
// kept within 1 to 255 so that no failure reads as success.
int failure_status(int number);

// What the error trap is told of a failure.
struct Failure {
  int number;
  std::string failed_path;  // as found on this machine (NumberedError::path)
  std::string file_name;    // the file the report names (NumberedError::file_name)
};

// Runs body and returns its status; a RunEnds that escapes it gives its
// status. A numbered failure that escapes it goes to trap with its number and files, running out of memory with
// kOutOfMemory and anything else with kInternalError, both without a file;
// trap returns the exit status.
using ErrorTrap = std::function<int(const Failure& failure)>;
int run_with_error_trap(const std::function<int()>& body, const ErrorTrap& trap);

// Notes that a write to standard output failed with err (an errno), for
// finish_standard_output; the console's writes that bypass the streams
// call it.
void note_standard_output_failed(int err);

// The end of every program's main: flushes standard output (the streams
// and stdio) and, when that or any earlier write to it failed, writes
// "tovrin: standard output: No space left on device" on standard error
// and returns kOutputFailedStatus, or status when that already tells a
// failure. Otherwise returns status.
int finish_standard_output(std::string_view program_name, int status);

}  // namespace hl
