#include "common/program_shell.h"

#include <new>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

#include "common/errors.h"
#include "common/text.h"
#include "common/version.h"

namespace hl {

namespace {

bool asks_for_help(std::string_view word) {
  return equals_ignoring_case(word, "-h") || word == "-?" || word == "/?" || equals_ignoring_case(word, "--help");
}

bool asks_for_version(std::string_view word) { return equals_ignoring_case(word, "--version"); }

// The words of the tail; main joined the arguments with blanks.
template <class Visit>
void for_each_word(std::string_view tail, Visit visit) {
  std::size_t i = 0;
  while (i < tail.size()) {
    std::size_t start = tail.find_first_not_of(" \t", i);
    if (start == std::string_view::npos) break;
    std::size_t end = tail.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = tail.size();
    visit(tail.substr(start, end - start));
    i = end;
  }
}

std::string first_unknown_option(std::string_view tail) {
  std::string unknown;
  for_each_word(tail, [&](std::string_view word) {
    if (unknown.empty() && word.front() == '-' && !asks_for_help(word) && !asks_for_version(word))
      unknown = std::string(word);
  });
  return unknown;
}

}  // namespace

ArgumentUse argument_use(std::string_view command_tail) {
  if (!first_unknown_option(command_tail).empty()) return ArgumentUse::wrong_use;
  bool help = false, version = false;
  for_each_word(command_tail, [&](std::string_view word) {
    help = help || asks_for_help(word);
    version = version || asks_for_version(word);
  });
  if (help) return ArgumentUse::help;
  if (version) return ArgumentUse::version;
  return ArgumentUse::run;
}

std::optional<int> answer_arguments(const ProgramText& program, std::string_view command_tail, std::ostream& out,
                                    std::ostream& err) {
  switch (argument_use(command_tail)) {
    case ArgumentUse::run: return std::nullopt;
    case ArgumentUse::help:
      out << program.usage << std::flush;
      return 0;
    case ArgumentUse::version:
      if (!program.banner.empty()) out << program.banner << "\n";
      out << program.name << " (" << kPackageName << ") " << kPackageVersion << "\n" << std::flush;
      return 0;
    case ArgumentUse::wrong_use:
      err << program.name << ": unknown option " << first_unknown_option(command_tail) << "\n"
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
  console.write_line("Execution Error #" + spaced_decimal(number) + " " + error_message(number, file_name));
  for (std::string_view line : lines_below) console.write_line(line);
}

std::string error_line(std::string_view program_name, std::string_view failed_path, std::string_view file_name,
                       int number) {
  if (!failed_path.empty()) file_name = failed_path;
  std::string message = error_message(number, file_name);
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
  return out.st_rdev == err.st_rdev;
}

int failure_status(int number) {
  if (number >= 1 && number <= 255) return number;
  return 255;
}

int run_with_error_trap(const std::function<int()>& body, const ErrorTrap& trap) {
  try {
    return body();
  } catch (const RunEnds& end) {
    return end.status;
  } catch (const NumberedError& e) {
    return trap(Failure{e.number(), e.path(), e.file_name()});
  } catch (const std::bad_alloc&) {
    return trap(Failure{kOutOfMemory, {}, {}});
  } catch (...) {
    return trap(Failure{kInternalError, {}, {}});
  }
}

}  // namespace hl
