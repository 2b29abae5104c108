// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/program_shell.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <ostream>

#include "common/errors.h"
#include "common/text.h"
#include "common/version.h"

namespace hl {

namespace {

// The first failed write to standard output: its errno, or -1 where the
// stream no longer tells; 0 while none failed.
int g_output_error = 0;

// The answer went out in one flush: the cause is known only now.
void note_if_failed(std::ostream& out) {
  // Only std::cout is tested, by address, because finish_standard_output reports on that stream
  // alone. The errno has to be read straight after the flush, before another call can change it.
  if (out.fail() && &out == &std::cout) note_standard_output_failed(errno);
}

bool asks_for_help(std::string_view word) {
  return equals_ignoring_case(word, "-h") || word == "-?" || word == "/?" || equals_ignoring_case(word, "--help");
}

bool asks_for_version(std::string_view word) { return equals_ignoring_case(word, "--version"); }

template <class Visit>
void for_each_word(std::string_view tail, Visit visit) {
  for (std::string_view word : words_of_tail(tail)) visit(word);
}

bool is_own_option(std::string_view word, std::string_view own_option) {
  return !own_option.empty() && equals_ignoring_case(word, own_option);
}

// Goes through every word but keeps only the first hit: for "-x --help -y" the answer is "-x".
// Empty means every word is acceptable, so a caller can use the result as a test. A lone "-"
// counts as unknown. Taking front() needs a non-empty word, which words_of_tail guarantees.
std::string first_unknown_option(std::string_view tail, std::string_view own_option) {
  std::string unknown;
  for_each_word(tail, [&](std::string_view word) {
    if (unknown.empty() && word.front() == '-' && !asks_for_help(word) && !asks_for_version(word) &&
        !is_own_option(word, own_option))
      unknown = std::string(word);
  });
  return unknown;
}

}  // namespace

ArgumentUse argument_use(std::string_view command_tail, std::string_view own_option) {
  if (!first_unknown_option(command_tail, own_option).empty()) return ArgumentUse::wrong_use;
  bool help = false, version = false, own = false;
  // The flags are gathered over the whole tail before one is chosen, so the order of the words
  // does not matter: "--version -h" and "-h --version" both give help.
  for_each_word(command_tail, [&](std::string_view word) {
    help = help || asks_for_help(word);
    version = version || asks_for_version(word);
    own = own || is_own_option(word, own_option);
  });
  if (help) return ArgumentUse::help;
  if (version) return ArgumentUse::version;
  if (own) return ArgumentUse::own_option;
  return ArgumentUse::run;
}

std::optional<int> answer_arguments(const ProgramText& program, std::string_view command_tail, std::ostream& out,
                                    std::ostream& err) {
  switch (argument_use(command_tail, program.own_option)) {
    case ArgumentUse::run:
    case ArgumentUse::own_option:
      // Both cases look the same to the caller; one that has an own option must ask argument_use
      // itself to tell them apart.
      return std::nullopt;
    case ArgumentUse::help:
      // Cleared so that note_if_failed sees an errno left by this output and not a stale one from
      // an earlier call.
      errno = 0;
      out << program.usage << std::flush;
      note_if_failed(out);
      // The status is 0 even when the write failed; finish_standard_output turns the noted failure
      // into kOutputFailedStatus.
      return 0;
    case ArgumentUse::version:
      errno = 0;
      if (!program.banner.empty()) out << program.banner << "\n";
      out << program.name << " (" << kPackageName << ") " << kPackageVersion << "\n" << std::flush;
      note_if_failed(out);
      return 0;
    case ArgumentUse::wrong_use:
      // The word is looked up a second time from the same tail and option, so it is the one that
      // made argument_use answer wrong_use.
      err << program.name << ": unknown option " << first_unknown_option(command_tail, program.own_option) << "\n"
          << program.usage << std::flush;
      return kWrongUseStatus;
  }
  return std::nullopt;
}

Position save_cursor(Console& console) {
  Position p = console.cursor();
  if (p.row == kStatusRow) p.row = kScreenRows;
  return p;
}

void show_error_screen(Console& console, int number, std::string_view file_name,
                       std::initializer_list<std::string_view> lines_below) {
  console.begin_error_report();
  console.clear();
  console.move_to(12, 12);
  // spaced_decimal brings a blank on each side of the number and one more follows, so 53 reads
  // "Execution Error # 53" and then two blanks before the message.
  console.write_line("Execution Error #" + spaced_decimal(number) + " " + error_message(number, file_name));
  for (std::string_view line : lines_below) console.write_line(line);
}

std::string error_line(std::string_view program_name, std::string_view failed_path, std::string_view file_name,
                       int number) {
  // Replaced before error_message is called, so the message and the PATH part of the line speak of
  // the same file.
  if (!failed_path.empty()) file_name = failed_path;
  std::string message = error_message(number, file_name);
  // signed_decimal puts a blank before a number that is not negative: 75 gives "Execution error #
  // 75".
  if (message.empty()) message = "Execution error #" + signed_decimal(number);
  std::string line(program_name);
  line += ": ";
  if (!file_name.empty()) line += std::string(file_name) + ": ";
  return line + message + "\n";
}

bool standard_error_is_screen() {
  if (!isatty(STDOUT_FILENO) || !isatty(STDERR_FILENO)) return false;
  struct stat out, err;
  if (fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0) return false;
  // st_rdev identifies the terminal device itself, so two descriptors opened separately on one
  // terminal compare equal, while standard error sent to a second terminal does not.
  return out.st_rdev == err.st_rdev;
}

// A process hands only the low eight bits of its status to the parent, so 256 would arrive as 0.
// Zero, negative numbers and anything above 255 become 255.
int failure_status(int number) {
  if (number >= 1 && number <= 255) return number;
  return 255;
}

// The trap is called from inside the handlers, so an exception that it throws is not caught here
// and leaves this function.
int run_with_error_trap(const std::function<int()>& body, const ErrorTrap& trap) {
  try {
    return body();
  } catch (const RunEnds& end) {
    return end.status;
  } catch (const NumberedError& e) {
    return trap(Failure{e.number(), e.path(), e.file_name()});
  } catch (const std::bad_alloc&) {
    // The two empty strings need no memory from the heap, which matters when it has just run out.
    return trap(Failure{kOutOfMemory, {}, {}});
  } catch (...) {
    return trap(Failure{kInternalError, {}, {}});
  }
}

void note_standard_output_failed(int err) {
  // The first cause is kept, since later failures often only follow from it. An err of 0 is stored
  // as -1, because 0 here means that nothing failed.
  if (g_output_error == 0) g_output_error = err != 0 ? err : -1;
}

int finish_standard_output(std::string_view program_name, int status) {
  // The streams write through stdio; a full buffer that failed to go out
  // leaves the error set there, the last piece fails at the flush.
  errno = 0;
  // std::cout goes first: what it still holds lands in stdio's buffer, which the fflush below then
  // sends out.
  std::cout.flush();
  if (std::cout.fail()) note_standard_output_failed(errno);
  errno = 0;
  // ferror catches a write that failed earlier, when nothing is left for fflush to fail on. errno
  // may then be 0, and the report says "write error" unless a cause was noted before.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) note_standard_output_failed(errno);
  if (g_output_error == 0) return status;
  std::cerr << program_name
            << ": standard output: " << (g_output_error > 0 ? std::strerror(g_output_error) : "write error") << "\n"
            << std::flush;
  return status != 0 ? status : kOutputFailedStatus;
}

// The words are views into tail, so the text behind it must outlive them. Runs of blanks and tabs
// are skipped whole, so no word is empty: in "  /A", a tab, "-h " the first word spans 2 to 4, the
// second 5 to 7, and the last blank ends the loop.
std::vector<std::string_view> words_of_tail(std::string_view tail) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < tail.size()) {
    std::size_t start = tail.find_first_not_of(" \t", i);
    if (start == std::string_view::npos) break;
    std::size_t end = tail.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = tail.size();
    words.push_back(tail.substr(start, end - start));
    i = end;
  }
  return words;
}

}  // namespace hl
