// SPDX-License-Identifier: GPL-3.0-or-later
#include "callbook/tool.h"

#include <strings.h>

#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "callbook/database.h"
#include "callbook/importers.h"
#include "callbook/service.h"
#include "common/callsign_service.h"
#include "common/file_system.h"
#include "common/program_shell.h"
#include "common/text.h"

namespace hl {

// Turns the words of a command line into one import, lookup or report on the callbook database,
// and the outcome into an exit status. run_callbook_tool hands a leading option word to the
// program shell, has parse_callbook_command fill a CallbookCommand from other words, and passes
// control to the run function for that command. These functions keep no state between them: each
// finds the database through database_path and takes its busy wait from the environment. They
// report failure by throwing, and run_callbook_tool turns the exception into one line on err and
// status 2. Results go to the stream given as out, while import progress goes straight to stdout.
const char* const kCallbookUsage =
    "usage: callbook import-fcc [--force] PATH\n"
    "       callbook import-fcc-daily PATH\n"
    "       callbook import-ised [--force] PATH\n"
    "       callbook lookup CALL\n"
    "       callbook info\n"
    "       callbook --help | --version\n"
    "  import-fcc        the FCC's complete weekly list: l_amat.zip, or the folder it\n"
    "                    was unpacked into (EN.dat, HD.dat); replaces the FCC\n"
    "                    licences\n"
    "  import-fcc-daily  an FCC daily file, l_am_<day>.zip or its folder: changes\n"
    "                    only the licences it brings\n"
    "  import-ised       Canada's complete list: amateur_delim.zip or\n"
    "                    amateur_delim.txt; replaces the ISED licences\n"
    "  --force           import a complete list that would remove more than a tenth\n"
    "                    of the licences its source holds (refused otherwise)\n"
    "  lookup            the location Tovrin would write for CALL (an SSID is\n"
    "                    ignored)\n"
    "  info              where the database is, what it holds and how old its data is\n"
    "The database is the file CALLBOOK names, else CALLBOOK.DB in the current\n"
    "directory.\n"
    "Exit status: 0 done; 1 lookup found no location; 2 wrong use, bad input or no\n"
    "usable database (nothing changed).\n";

namespace {

constexpr long long kSecondsPerDay = 86400;

// The database an import writes: the one a lookup would read, created here
// when there is none yet.
std::string database_path(const Environment& env) {
  // The path is empty only when CALLBOOK is unset or empty and the current directory has no
  // CALLBOOK.DB. A file that CALLBOOK names is returned even if it does not exist yet, so an
  // import never falls back to the current directory then.
  std::string path = callbook_path(env);
  return path.empty() ? PosixFileSystem::resolve("CALLBOOK.DB") : path;
}

// One status line, redrawn in place; only on a terminal.
void show_progress(const std::string& file, long long done, long long total, long long records) {
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept.
  std::string name = file.substr(file.find_last_of('/') + 1);
  // A total of zero or less shows 0% instead of dividing by it. The division rounds down: 2 of 3
  // shows 66%, and 100% appears only once done reaches total.
  int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
  std::printf("\r%s: %3d%%  %lld records", name.c_str(), percent, records);
  // The line has no newline, so without the flush it could stay in stdout's buffer.
  std::fflush(stdout);
}

int run_import(const CallbookCommand& c, const Environment& env, std::ostream& out, bool terminal) {
  // Checked before the database path is even worked out, so a refusal here leaves everything
  // untouched.
  if (c.name == "import-fcc" && named_as_daily(c.argument))
    throw CallbookError(c.argument +
                        ": a daily file; import it with callbook import-fcc-daily (import-fcc takes "
                        "the complete weekly list and removes the licences it does not hold); nothing changed");
  std::string db = database_path(env);
  int wait = callbook_busy_wait_ms(env);
  ImportProgress progress;
  if (terminal) progress = show_progress;
  ImportSummary s = c.name == "import-fcc"         ? import_fcc(c.argument, db, progress, wait, c.force)
                    : c.name == "import-fcc-daily" ? import_fcc_daily(c.argument, db, progress, wait)
                                                   : import_ised(c.argument, db, progress, wait, c.force);
  // Sixty blanks between two returns wipe the progress line and leave the cursor at its start, so
  // the summary does not begin on top of old text.
  if (terminal) std::printf("\r%-60s\r", "");
  // stdout and out may reach the same terminal through separate buffers; the wipe has to get there
  // before the summary does.
  std::fflush(stdout);
  out << summary_text(s) << "database: " << db << "\n";
  return 0;
}

// Never returns null: a database that cannot be opened becomes a CallbookError, so callers use the
// reader unchecked. The path is set before the attempt and serves the callers' own messages.
std::unique_ptr<CallbookReader> open_reader(const Environment& env, std::string& path) {
  path = database_path(env);
  std::string why;
  auto reader = CallbookReader::open(path, &why, callbook_busy_wait_ms(env));
  if (!reader) throw CallbookError(why);
  return reader;
}

// Asks through a CallbookService instead of the reader. The same SAMAPI value goes to the
// service's id and to ask_location, because the service leaves calls on another id unanswered.
int run_lookup(const std::string& call, const Environment& env, std::ostream& out) {
  std::string path;
  std::optional<std::string> samapi = env("SAMAPI");
  CallbookService service(open_reader(env, path), multiplex_id(samapi));
  std::string c = lookup_call(call);
  LocationAnswer answer = ask_location(c, service, samapi);
  // Tested before the empty location, so that a database that failed ends in status 2 and is not
  // mistaken for a call sign without a location, status 1.
  if (answer.service_failed)
    throw CallbookError(answer.failure.empty() ? path + ": cannot be read (busy past the wait, or damaged)"
                                               : answer.failure);
  if (answer.location.empty()) {
    out << c << ": no location";
    if (c.size() > kEchoWidth) out << " (a call sign of more than " << kEchoWidth << " characters never gets one)";
    out << "\n";
    return kCallbookNoLocation;
  }
  out << answer.location << "\n";
  return 0;
}

std::string utc_text(long long seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // gmtime_r fills the caller's tm and ignores the local time zone; 0 seconds gives "1970-01-01
  // 00:00 UTC".
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M UTC", &tm);
  return buf;
}

// The value of the first note under this key. A missing note and an empty one both give "", and
// show_list treats them alike.
std::string note(const CallbookContents& c, const std::string& key) {
  for (const auto& [k, v] : c.notes)
    if (k == key) return v;
  return "";
}

// One line per list imported: when, and how old its data is.
void show_list(const CallbookContents& c, const std::string& key, const std::string& title, std::ostream& out) {
  std::string imported = note(c, key + ".imported");
  if (imported.empty()) return;
  // A note that is not a number makes stoll throw, which run_callbook_tool reports as a failure
  // with status 2.
  long long at = std::stoll(imported);
  long long today = static_cast<long long>(std::time(nullptr)) / kSecondsPerDay;
  std::string counts = note(c, key);
  long long day = counts.empty() ? -1 : day_of_counts(counts);
  out << title << ": imported " << utc_text(at);
  if (!counts.empty()) out << ", counts file: " << counts;
  // Both sides are whole UTC days since 1970. With today 20450 and a counts file of day 20443 the
  // data is 7 days old; when no day could be read (-1), the day of the import stands in.
  long long age = today - (day >= 0 ? day : at / kSecondsPerDay);
  out << "\n  data " << age << (age == 1 ? " day" : " days") << " old"
      << (day >= 0 ? " (the date of its counts file)" : " (since the import)") << "\n";
}

int run_info(const Environment& env, std::ostream& out) {
  std::string path;
  auto reader = open_reader(env, path);
  CallbookContents c;
  if (!reader->contents(c))
    throw CallbookError(reader->failure().empty() ? path + ": cannot be read (busy past the wait, or damaged)"
                                                  : reader->failure());
  out << "database: " << path << "\n"
      << "call signs: " << c.calls << "\n"
      << "licences: " << c.licences << "\n";
  // A list that was never imported has no ".imported" note and prints nothing.
  show_list(c, "fcc.list", "FCC weekly list", out);
  show_list(c, "fcc.daily", "FCC daily file", out);
  show_list(c, "ised.list", "ISED list", out);
  return 0;
}

// An option word as the first word: the words the program shell answers
// (help, version), or an unknown option. A path or call sign after a
// command may begin with "-" and is left to the command.
bool option_word(const std::string& word) { return (!word.empty() && word[0] == '-') || word == "/?"; }

}  // namespace

bool parse_callbook_command(const std::vector<std::string>& words, CallbookCommand& command, std::string& wrong) {
  // Clears what an earlier parse left, force above all. After a false return the command may be
  // partly filled and only wrong is meaningful.
  command = {};
  if (words.empty()) {
    wrong = "no command given";
    return false;
  }
  command.name = words[0];
  const bool import =
      command.name == "import-fcc" || command.name == "import-fcc-daily" || command.name == "import-ised";
  if (!import && command.name != "lookup" && command.name != "info") {
    wrong = "unknown command " + command.name;
    return false;
  }
  std::vector<std::string> rest(words.begin() + 1, words.end());
  // --force, before or after the path, only where a complete list is imported.
  if (command.name == "import-fcc" || command.name == "import-ised") {
    for (auto it = rest.begin(); it != rest.end();)
      if (*it == "--force") {
        command.force = true;
        // erase returns the element after the removed one, so the iterator is not advanced here as
        // well. A repeated --force is accepted, and a file of that very name needs a path such as
        // ./--force.
        it = rest.erase(it);
      } else {
        ++it;
      }
  }
  if (command.name == "info") {
    if (rest.empty()) return true;
    wrong = "info takes no further word (" + rest[0] + ")";
    return false;
  }
  const char* what = command.name == "lookup" ? "CALL" : "PATH";
  // For import-fcc-daily --force was not taken out above, so "--force PATH" counts as two words
  // and is refused with "(given 2)".
  if (rest.size() != 1) {
    wrong = command.name + " takes one " + what + (rest.empty() ? "" : " (given " + std::to_string(rest.size()) + ")");
    return false;
  }
  command.argument = rest[0];
  return true;
}

int run_callbook_tool(const std::vector<std::string>& words, const Environment& env, std::ostream& out,
                      std::ostream& err, bool terminal) {
  if (!words.empty() && option_word(words[0])) {
    std::string tail;
    for (std::size_t i = 0; i < words.size(); ++i) tail += (i ? " " : "") + words[i];
    if (argument_use(tail) == ArgumentUse::wrong_use) {
      // The shell's own refusal line, without the whole usage after it.
      std::ostringstream refusal;
      // The refusal is caught in a string first, so that the hint can follow it on err.
      answer_arguments({"callbook", "", ""}, tail, out, refusal);
      err << refusal.str() << "Try 'callbook --help'\n" << std::flush;
      return kWrongUseStatus;
    }
    const ProgramText program{"callbook", "", kCallbookUsage};
    // When the shell has no answer for the words, they go on to the parser like any others.
    if (std::optional<int> status = answer_arguments(program, tail, out, err)) return *status;
  }
  CallbookCommand command;
  std::string wrong;
  if (words.empty()) {
    // Nothing to name: the usage says what there is.
    err << kCallbookUsage << std::flush;
    return kCallbookFailure;
  }
  if (!parse_callbook_command(words, command, wrong)) {
    err << "callbook: " << wrong << "\nTry 'callbook --help'\n" << std::flush;
    return kCallbookFailure;
  }
  try {
    if (command.name == "lookup") return run_lookup(command.argument, env, out);
    if (command.name == "info") return run_info(env, out);
    // The parser lets through only lookup, info and the three imports, so what remains here is an
    // import.
    return run_import(command, env, out, terminal);
  } catch (const CallbookError& e) {
    // An import may have thrown with its progress line half drawn; it is wiped so that the error
    // starts on a clean line.
    if (terminal) std::printf("\r%-60s\r", "");
    std::fflush(stdout);
    err << "callbook: " << e.what() << "\n";
    return kCallbookFailure;
  } catch (const std::exception& e) {
    err << "callbook: " << e.what() << "\n";
    return kCallbookFailure;
  }
}

// Compares the last part of the path, in any case, after dropping closing slashes and ".zip".
// "/data/L_AM_MON.zip" leaves the eight characters "L_AM_MON" and matches; "l_amat.zip" leaves six
// and does not. The three characters after "l_am_" are not checked to be a day.
bool named_as_daily(const std::string& path) {
  std::string name = path;
  while (!name.empty() && name.back() == '/') name.pop_back();
  name = name.substr(name.find_last_of('/') + 1);
  // The length is tested first, since the pointer to the last four characters would otherwise fall
  // before the start of the name.
  if (name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".zip") == 0) name.resize(name.size() - 4);
  return name.size() == 8 && strncasecmp(name.c_str(), "l_am_", 5) == 0 && strcasecmp(name.c_str(), "l_amat") != 0;
}

std::string lookup_call(const std::string& text) {
  std::string c = to_upper(trim_blanks(text));
  // Without a "-" find gives npos and the whole text is kept. " w1aw-1 " gives "W1AW", and "-1"
  // gives an empty call sign.
  return c.substr(0, c.find('-'));
}

long long day_of_counts(const std::string& line) {
  static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  int month = -1, day = 0, year = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    std::size_t j = line.find(' ', i);
    // The last word has no blank after it and runs to the end of the line; i then passes the size
    // and ends the loop.
    if (j == std::string::npos) j = line.size();
    std::string word = line.substr(i, j - i);
    i = j + 1;
    // A time such as 12:02:37 holds colons and so is never taken for a day or a year. Two blanks
    // in a row give an empty word, which is no number either.
    bool digits = !word.empty() && word.find_first_not_of("0123456789") == std::string::npos;
    if (month < 0) {
      for (int m = 0; m < 12; ++m)
        if (word == kMonths[m]) month = m;
    } else if (digits && day == 0 && word.size() <= 2) {
      // Only the first number of one or two digits counts as the day. The length limits here and
      // for the year also keep stoi within range.
      day = std::stoi(word);
    } else if (digits && word.size() == 4) {
      year = std::stoi(word);
    }
  }
  // A part not found keeps its starting value of -1 or 0 and is refused here too.
  if (month < 0 || day < 1 || day > 31 || year < 1990) return -1;
  std::tm tm{};
  tm.tm_year = year - 1900, tm.tm_mon = month, tm.tm_mday = day, tm.tm_hour = 12;
  // timegm reads the fields as UTC, so the machine's time zone cannot shift the day, and the
  // division drops the noon hour. A tm for 21 December 2025 gives 20443.
  return static_cast<long long>(timegm(&tm)) / kSecondsPerDay;
}

}  // namespace hl
