// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for the callbook tests: a station folder with ULS and ISED files
// to import, and a look straight into the database.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "bench/callbook/uls_generator.h"
#include "callbook/database.h"
#include "callbook/importers.h"
#include "tests/support/station.h"

namespace hl::test {

// Where db holds its licences: with the dailies' changes where its layout
// keeps them apart.
inline std::string licence_table(sqlite3* db) {
  sqlite3_stmt* s = nullptr;
  bool view = sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE name = 'current_licence'", -1, &s, nullptr) ==
                  SQLITE_OK &&
              sqlite3_step(s) == SQLITE_ROW;
  sqlite3_finalize(s);
  return view ? "current_licence" : "licence";
}

// "PLACE|REGION|POSTAL|SOURCE" of the licence that answers for call, "" when none.
inline std::string stored(const std::string& db_path, const std::string& call) {
  sqlite3* db = nullptr;
  std::string row;
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    const std::string sql = "SELECT place, region, postal, source FROM " + licence_table(db) +
                            " WHERE call = ?1 ORDER BY granted DESC, id DESC LIMIT 1";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(s, 1, call.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(s) == SQLITE_ROW)
        for (int i = 0; i < 4; ++i)
          row += std::string(i ? "|" : "") + reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return row;
}

// Call signs that get an answer.
inline long long stored_count(const std::string& db_path) {
  sqlite3* db = nullptr;
  long long n = -1;
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    const std::string sql = "SELECT count(DISTINCT call) FROM " + licence_table(db);
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      n = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return n;
}

// Writes one licence of source TEST for call, as an import would.
inline void put(CallbookWriter& w, const std::string& call, const std::string& place, const std::string& region,
                const std::string& postal) {
  // Sets just the call sign and the three location fields; the rest of the licence stays as
  // constructed.
  Licence l;
  l.call.set(call);
  l.place.set(place);
  l.region.set(region);
  l.postal.set(postal);
  w.put("TEST", l);
}

// Adds no line ends, so each element must bring its own. Tests use this to spread one record over
// two elements or to leave out the last line end.
inline std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l;
  return s;
}

// The text must match a note exactly. A note that is absent gives 0, just like one that counted
// nothing.
inline long long note_of(const ImportSummary& s, const std::string& what) {
  for (const auto& [w, n] : s.notes)
    if (w == what) return n;
  return 0;
}

// The same lookup among the reasons for skipping records.
inline long long count_of(const ImportSummary& s, const std::string& why) {
  for (const auto& [w, n] : s.skipped)
    if (w == why) return n;
  return 0;
}

// GoogleTest builds a new object for each test, so each starts with its own station. Input has to
// be written before an import is called.
class CallbookTest : public ::testing::Test {
 protected:
  std::string db() const { return station_.path("CALLBOOK.DB"); }
  std::string uls_dir() const { return station_.path("uls"); }

  void write_uls(const std::vector<std::string>& en, const std::vector<std::string>& hd) {
    station_.write("uls/EN.dat", joined(en));
    station_.write("uls/HD.dat", joined(hd));
  }
  // The hl:: is needed in these wrappers: a plain import_fcc would find this member, which takes
  // no arguments, and not compile.
  ImportSummary import_fcc() { return hl::import_fcc(uls_dir(), db()); }
  ImportSummary import_fcc_daily() { return hl::import_fcc_daily(uls_dir(), db()); }
  ImportSummary import_ised(const std::string& text) {
    station_.write("amateur_delim.txt", text);
    return hl::import_ised(station_.path("amateur_delim.txt"), db());
  }

  Station station_;
};

}  // namespace hl::test
