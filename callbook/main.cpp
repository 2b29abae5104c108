// SPDX-License-Identifier: GPL-3.0-or-later
// callbook: fills the station's callbook from the public licence data and
// shows what Tovrin would write for a call sign.
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>

#include "callbook/database.h"
#include "callbook/importers.h"
#include "callbook/service.h"
#include "common/callsign_service.h"
#include "common/file_system.h"
#include "common/program_shell.h"
#include "common/text.h"

namespace {

constexpr const char* kUsage =
    "usage: callbook import-fcc PATH        the FCC's complete weekly list: l_amat.zip, or the folder\n"
    "                                     it was unpacked into (EN.dat, HD.dat); replaces the FCC licences\n"
    "       callbook import-fcc-daily PATH  an FCC daily file, l_am_<day>.zip or its folder: changes only\n"
    "                                     the licences it brings\n"
    "       callbook import-ised PATH       Canada's complete list: amateur_delim.zip or amateur_delim.txt;\n"
    "                                     replaces the ISED licences\n"
    "       callbook lookup CALL            the location Tovrin would write for CALL (an SSID is ignored)\n"
    "       callbook info                   where the database is, what it holds and how old its data is\n"
    "       callbook --help | --version\n"
    "The database is the file CALLBOOK names, else CALLBOOK.DB in the current directory.\n"
    "Exit status: 0 done; 1 lookup found no location; 2 wrong use, bad input or no usable database\n"
    "(nothing changed).\n";

constexpr int kExitNoLocation = 1;
constexpr int kExitFailure = 2;
constexpr long long kSecondsPerDay = 86400;

// The database an import writes: the one a lookup would read, created here
// when there is none yet.
std::string database_path(const hl::Environment& env) {
  std::string path = hl::callbook_path(env);
  return path.empty() ? hl::PosixFileSystem::resolve("CALLBOOK.DB") : path;
}

// One status line, redrawn in place; only on a terminal.
void show_progress(const std::string& file, long long done, long long total, long long records) {
  std::string name = file.substr(file.find_last_of('/') + 1);
  int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
  std::printf("\r%s: %3d%%  %lld records", name.c_str(), percent, records);
  std::fflush(stdout);
}

// l_am_mon.zip and its kind are the FCC's daily files.
bool named_as_daily(const std::string& path) {
  std::string name = path;
  while (!name.empty() && name.back() == '/') name.pop_back();
  name = name.substr(name.find_last_of('/') + 1);
  if (name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".zip") == 0) name.resize(name.size() - 4);
  return name.size() == 8 && strncasecmp(name.c_str(), "l_am_", 5) == 0 && strcasecmp(name.c_str(), "l_amat") != 0;
}

int run_import(const std::string& command, const std::string& source) {
  hl::Environment env = hl::process_environment();
  if (command == "import-fcc" && named_as_daily(source))
    throw hl::CallbookError(source + ": a daily file; import it with callbook import-fcc-daily (import-fcc takes "
                            "the complete weekly list and removes the licences it does not hold); nothing changed");
  std::string db = database_path(env);
  int wait = hl::callbook_busy_wait_ms(env);
  bool terminal = isatty(STDOUT_FILENO);
  hl::ImportProgress progress;
  if (terminal) progress = show_progress;
  hl::ImportSummary s = command == "import-fcc"         ? hl::import_fcc(source, db, progress, wait)
                        : command == "import-fcc-daily" ? hl::import_fcc_daily(source, db, progress, wait)
                                                        : hl::import_ised(source, db, progress, wait);
  if (terminal) std::printf("\r%-60s\r", "");
  std::cout << hl::summary_text(s) << "database: " << db << "\n";
  return 0;
}

// The call sign of a lookup: upper case, without blanks or an SSID (W1AW-1).
std::string lookup_call(const std::string& text) {
  std::string c = hl::to_upper(hl::trim_blanks(text));
  return c.substr(0, c.find('-'));
}

std::unique_ptr<hl::CallbookReader> open_reader(const hl::Environment& env, std::string& path) {
  path = database_path(env);
  std::string why;
  auto reader = hl::CallbookReader::open(path, &why, hl::callbook_busy_wait_ms(env));
  if (!reader) throw hl::CallbookError(why);
  return reader;
}

int run_lookup(const std::string& call) {
  hl::Environment env = hl::process_environment();
  std::string path;
  std::optional<std::string> samapi = env("SAMAPI");
  hl::CallbookService service(open_reader(env, path), hl::multiplex_id(samapi));
  std::string c = lookup_call(call);
  hl::LocationAnswer answer = hl::ask_location(c, service, samapi);
  if (answer.service_failed) throw hl::CallbookError(path + ": cannot be read (busy past the wait, or damaged)");
  if (answer.location.empty()) {
    std::cout << c << ": no location";
    if (c.size() > hl::kEchoWidth) std::cout << " (a call sign of more than " << hl::kEchoWidth << " characters never gets one)";
    std::cout << "\n";
    return kExitNoLocation;
  }
  std::cout << answer.location << "\n";
  return 0;
}

std::string utc_text(long long seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M UTC", &tm);
  return buf;
}

// The day of a counts line such as "File Creation Date: Sun Dec 21 12:02:37 EST 2025";
// -1 when it names none.
long long day_of_counts(const std::string& line) {
  static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  int month = -1, day = 0, year = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    std::size_t j = line.find(' ', i);
    if (j == std::string::npos) j = line.size();
    std::string word = line.substr(i, j - i);
    i = j + 1;
    bool digits = !word.empty() && word.find_first_not_of("0123456789") == std::string::npos;
    if (month < 0) {
      for (int m = 0; m < 12; ++m)
        if (word == kMonths[m]) month = m;
    } else if (digits && day == 0 && word.size() <= 2) {
      day = std::stoi(word);
    } else if (digits && word.size() == 4) {
      year = std::stoi(word);
    }
  }
  if (month < 0 || day < 1 || day > 31 || year < 1990) return -1;
  std::tm tm{};
  tm.tm_year = year - 1900, tm.tm_mon = month, tm.tm_mday = day, tm.tm_hour = 12;
  return static_cast<long long>(timegm(&tm)) / kSecondsPerDay;
}

std::string note(const hl::CallbookContents& c, const std::string& key) {
  for (const auto& [k, v] : c.notes)
    if (k == key) return v;
  return "";
}

// One line per list imported: when, and how old its data is.
void show_list(const hl::CallbookContents& c, const std::string& key, const std::string& title) {
  std::string imported = note(c, key + ".imported");
  if (imported.empty()) return;
  long long at = std::stoll(imported);
  long long today = static_cast<long long>(std::time(nullptr)) / kSecondsPerDay;
  std::string counts = note(c, key);
  long long day = counts.empty() ? -1 : day_of_counts(counts);
  std::cout << title << ": imported " << utc_text(at);
  if (!counts.empty()) std::cout << ", counts file: " << counts;
  long long age = today - (day >= 0 ? day : at / kSecondsPerDay);
  std::cout << "\n  data " << age << (age == 1 ? " day" : " days") << " old"
            << (day >= 0 ? " (the date of its counts file)" : " (since the import)") << "\n";
}

int run_info() {
  hl::Environment env = hl::process_environment();
  std::string path;
  auto reader = open_reader(env, path);
  hl::CallbookContents c;
  if (!reader->contents(c)) throw hl::CallbookError(path + ": cannot be read (busy past the wait, or damaged)");
  std::cout << "database: " << path << "\n"
            << "call signs: " << c.calls << "\n"
            << "licences: " << c.licences << "\n";
  show_list(c, "fcc.list", "FCC weekly list");
  show_list(c, "fcc.daily", "FCC daily file");
  show_list(c, "ised.list", "ISED list");
  return 0;
}

}  // namespace

// An option word as the first argument: the words the program shell answers
// (help, version), or an unknown option. A path or call sign after a
// command may begin with "-" and is left to the command.
bool option_word(const std::string& word) { return (!word.empty() && word[0] == '-') || word == "/?"; }

int run_callbook(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (option_word(command)) {
    std::string tail;
    for (int i = 1; i < argc; ++i) tail += std::string(i > 1 ? " " : "") + argv[i];
    const hl::ProgramText program{"callbook", "", kUsage};
    if (std::optional<int> status = hl::answer_arguments(program, tail, std::cout, std::cerr)) return *status;
  }
  bool takes_path = command == "import-fcc" || command == "import-fcc-daily" || command == "import-ised" ||
                    command == "lookup";
  if (!(takes_path && argc == 3) && !(command == "info" && argc == 2)) {
    std::cerr << kUsage;
    return kExitFailure;
  }
  try {
    if (command == "lookup") return run_lookup(argv[2]);
    if (command == "info") return run_info();
    return run_import(command, argv[2]);
  } catch (const hl::CallbookError& e) {
    if (isatty(STDOUT_FILENO)) std::printf("\r%-60s\r", "");
    std::fflush(stdout);
    std::cerr << "callbook: " << e.what() << "\n";
    return kExitFailure;
  } catch (const std::exception& e) {
    std::cerr << "callbook: " << e.what() << "\n";
    return kExitFailure;
  }
}

int main(int argc, char** argv) { return hl::finish_standard_output("callbook", run_callbook(argc, argv)); }
