// SPDX-License-Identifier: GPL-3.0-or-later
// The callbook importers: whatever the files hold, an import (a complete
// FCC list followed by the same files as a daily, or an ISED list) either ends
// with a clear refusal or leaves a database whose answers are clean text.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "callbook/database.h"
#include "callbook/importers.h"
#include "tests/fuzz/fuzz_check.h"

namespace hl::fuzz {

namespace {

namespace fs = std::filesystem;

// A folder of its own for one input, removed with everything in it however
// the input ends (a process that exits at the time bound leaves nothing).
class WorkFolder {
 public:
  WorkFolder() {
    std::string t = (fs::temp_directory_path() / "callbook-fuzz-XXXXXX").string();
    if (!::mkdtemp(t.data())) std::abort();
    path_ = t;
  }
  ~WorkFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << bytes;
}

// The call signs the files may bring: the field of each record that holds one.
std::vector<std::string> calls_in(const std::string& bytes, char separator, std::size_t field) {
  std::vector<std::string> calls;
  std::size_t start = 0;
  while (start < bytes.size() && calls.size() < 200) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string_view line(bytes.data() + start, end - start);
    for (std::size_t i = 0; i < field && !line.empty(); ++i) {
      std::size_t cut = line.find(separator);
      line = cut == std::string_view::npos ? std::string_view() : line.substr(cut + 1);
    }
    std::string call(line.substr(0, line.find(separator)));
    if (!call.empty() && call.size() <= 12) calls.push_back(call);
    start = end + 1;
  }
  return calls;
}

void check_text(const std::string& text, const std::string& what, std::string_view input) {
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    check(b >= 32 && b < 127 && c != ',', what + " holds only printable ASCII and no comma", input);
  }
}

}  // namespace

// Input: a first byte choosing FCC (even) or ISED (odd); for FCC, EN.dat,
// HD.dat and AM.dat separated by "\n~~~~\n"; for ISED, amateur_delim.txt.
void callbook_import_one(std::string_view input) {
  if (input.empty()) return;
  bool ised = (static_cast<unsigned char>(input[0]) & 1) != 0;
  std::vector<std::string> parts = split_parts(input.substr(1), 3);
  WorkFolder work;
  const fs::path& dir = work.path();
  const fs::path db = dir / "CALLBOOK.DB";
  std::vector<std::string> calls;
  try {
    if (ised) {
      write_file(dir / "amateur_delim.txt", parts[0]);
      calls = calls_in(parts[0], ';', 0);
      import_ised((dir / "amateur_delim.txt").string(), db.string());
    } else {
      const char* names[] = {"EN.dat", "HD.dat", "AM.dat"};
      for (std::size_t i = 0; i < parts.size(); ++i) write_file(dir / names[i], parts[i]);
      calls = calls_in(parts[0], '|', 4);
      import_fcc(dir.string(), db.string());
    }
  } catch (const CallbookError& e) {
    check(std::string(e.what()).size() > 0, "a refusal says why", input);
    if (ised) return;
  }
  if (!ised) {
    // The same files as a daily, over what the complete list left (or
    // over no callbook): its changes are kept apart and read the same way.
    try {
      import_fcc_daily(dir.string(), db.string());
    } catch (const CallbookError& e) {
      check(std::string(e.what()).size() > 0, "a refusal says why", input);
    }
    if (!fs::exists(db)) return;
  }
  auto reader = CallbookReader::open(db.string());
  check(reader != nullptr, "a finished import leaves a readable callbook", input);
  for (const std::string& call : calls) {
    StationLocation where;
    if (reader->find(call, where) != CallbookReader::Result::found) continue;
    check_text(where.place, "a place", input);
    check_text(where.region, "a region", input);
    check_text(where.postal, "a postal code", input);
  }
}

}  // namespace hl::fuzz
