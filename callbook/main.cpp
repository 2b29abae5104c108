// callbook: fills the station's callbook from the public licence data and
// shows what Tovrin would write for a call sign.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "callbook/database.h"
#include "callbook/importers.h"
#include "callbook/service.h"
#include "common/callsign_service.h"
#include "common/file_system.h"
#include "common/text.h"

namespace {

constexpr const char* kUsage =
    "usage: callbook import-fcc DIR     FCC ULS amateur data (EN.dat and HD.dat in DIR)\n"
    "       callbook import-ised FILE   Canada's amateur_delim.txt\n"
    "       callbook lookup CALL        the location Tovrin would write for CALL\n"
    "The database is the file CALLBOOK names, else CALLBOOK.DB in the current directory.\n";

constexpr int kExitNoLocation = 1;
constexpr int kExitFailure = 2;

// The database an import writes: the one a lookup would read, created here
// when there is none yet.
std::string import_target(const hl::Environment& env) {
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

int run_import(const std::string& command, const std::string& source) {
  hl::Environment env = hl::process_environment();
  std::string db = import_target(env);
  bool terminal = isatty(STDOUT_FILENO);
  hl::ImportProgress progress;
  if (terminal) progress = show_progress;
  hl::ImportSummary s = command == "import-fcc" ? hl::import_fcc(source, db, progress)
                                                : hl::import_ised(source, db, progress);
  if (terminal) std::printf("\r%-60s\r", "");
  std::cout << hl::summary_text(s) << "database: " << db << "\n";
  return 0;
}

int run_lookup(const std::string& call) {
  hl::Environment env = hl::process_environment();
  std::string path = hl::callbook_path(env);
  if (path.empty()) {
    std::cerr << "callbook: no database: CALLBOOK is not set and there is no CALLBOOK.DB here\n";
    return kExitFailure;
  }
  auto reader = hl::CallbookReader::open(path);
  if (!reader) {
    std::cerr << "callbook: " << path << ": not a readable callbook database\n";
    return kExitFailure;
  }
  std::optional<std::string> samapi = env("SAMAPI");
  hl::CallbookService service(std::move(reader), hl::multiplex_id(samapi));
  std::string c = hl::to_upper(hl::trim_blanks(call));
  std::string location = hl::lookup_location(c, service, samapi);
  if (location.empty()) {
    std::cout << c << ": no location";
    if (c.size() > hl::kEchoWidth) std::cout << " (a call sign of more than " << hl::kEchoWidth << " characters never gets one)";
    std::cout << "\n";
    return kExitNoLocation;
  }
  std::cout << location << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << kUsage;
    return kExitFailure;
  }
  std::string command = argv[1];
  try {
    if (command == "import-fcc" || command == "import-ised") return run_import(command, argv[2]);
    if (command == "lookup") return run_lookup(argv[2]);
  } catch (const hl::CallbookError& e) {
    if (isatty(STDOUT_FILENO)) std::printf("\r%-60s\r", "");
    std::fflush(stdout);
    std::cerr << "callbook: " << e.what() << "\n";
    return kExitFailure;
  } catch (const std::exception& e) {
    std::cerr << "callbook: " << e.what() << "\n";
    return kExitFailure;
  }
  std::cerr << kUsage;
  return kExitFailure;
}
