// SPDX-License-Identifier: GPL-3.0-or-later
// The callbook database: one SQLite file holding the licences of the lists
// imported, each kept by its source and identifier; the answer for a call
// sign is derived from the licences held for it when it is asked.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/folding.h"

struct sqlite3;
struct sqlite3_stmt;

namespace hl {

// A failure of the callbook tool, with a message for the sysop.
class CallbookError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How long a reader or an import waits for a database another program is
// writing, unless CALLBOOK_BUSY_WAIT says otherwise.
inline constexpr int kDefaultBusyWaitMs = 10000;

inline constexpr std::size_t kMaxCallSign = 10;

template <std::size_t N>
struct FixedText {
  char text[N + 1] = {};
  void set(std::string_view s) {
    std::size_t n = std::min(s.size(), N);
    std::memcpy(text, s.data(), n);
    text[n] = '\0';
  }
  std::string_view view() const { return text; }
};

// One active licence, compact: a weekly list brings a million and a half.
struct Licence {
  long long id = 0;   // the unique system identifier (FCC); ISED has none, so 0
  int granted = 0;    // yyyymmdd, 0 when unknown
  FixedText<kMaxCallSign> call;
  FixedText<kPlaceLength> place;
  FixedText<kRegionLength> region;
  FixedText<kCanadianPostalLength> postal;
};

struct StationLocation {
  std::string place, region, postal;
};

// What info shows.
struct CallbookContents {
  long long calls = 0, licences = 0;
  std::vector<std::pair<std::string, std::string>> notes;  // key, value, in key order
};

// Read-only access for lookups.
class CallbookReader {
 public:
  // nullptr when path is missing, unreadable, not SQLite or holds no callbook
  // of this version; why (when given) then says which, for the sysop.
  static std::unique_ptr<CallbookReader> open(const std::string& path, std::string* why = nullptr,
                                              int busy_wait_ms = kDefaultBusyWaitMs);
  ~CallbookReader();
  CallbookReader(const CallbookReader&) = delete;
  CallbookReader& operator=(const CallbookReader&) = delete;

  enum class Result { found, not_held, failed };
  // The location of the licence granted last among those held for the call
  // sign, folded again as an import folds it, so that a database written by
  // anything else cannot put a comma or a line end into an entry.
  // failed: the database broke while reading, or stayed busy past the wait.
  Result find(std::string_view call_sign, StationLocation& out);
  // false when the database broke while reading.
  bool contents(CallbookContents& out);

 private:
  CallbookReader(sqlite3* db, sqlite3_stmt* select) : db_(db), select_(select) {}
  sqlite3* db_;
  sqlite3_stmt* select_;
};

// One import: everything written goes into one transaction, which commit()
// ends; destroying the writer before that rolls it back, leaving the file as
// it was. Raises CallbookError when the file is not a callbook database of
// this version, is read-only or stays in use past the wait.
class CallbookWriter {
 public:
  explicit CallbookWriter(const std::string& path, int busy_wait_ms = kDefaultBusyWaitMs);
  ~CallbookWriter();
  CallbookWriter(const CallbookWriter&) = delete;
  CallbookWriter& operator=(const CallbookWriter&) = delete;

  // Each licence held from source, in the order of call sign, then identifier.
  void for_each(std::string_view source, const std::function<void(const Licence&)>& f);
  // Adds the licence, or replaces the one of the same call sign and identifier.
  void put(std::string_view source, const Licence& licence);
  void remove(std::string_view source, std::string_view call_sign, long long id);
  void set_note(std::string_view key, std::string_view value);
  void commit();

 private:
  void open(int busy_wait_ms);
  void close();
  [[noreturn]] void fail(const std::string& what);
  void exec(const char* sql);
  sqlite3_stmt* prepare(const char* sql);
  void step(sqlite3_stmt* s);

  std::string path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* note_ = nullptr;
  bool in_transaction_ = false;
  bool created_ = false;
  bool committed_ = false;
};

}  // namespace hl
