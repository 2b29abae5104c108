// SPDX-License-Identifier: GPL-3.0-or-later
#include "callbook/database.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hl {

namespace {

// Marks the file as ours, so that an import never writes into another
// program's database named by mistake ("HLCB").
constexpr int kApplicationId = 0x484C4342;
// 1: one record per call sign, without the licence identifiers. 2: licences.
constexpr int kLayoutVersion = 2;

constexpr const char* kSchema =
    "CREATE TABLE licence ("
    " call TEXT NOT NULL,"
    " source TEXT NOT NULL,"
    " id INTEGER NOT NULL,"
    " granted INTEGER NOT NULL,"
    " place TEXT NOT NULL,"
    " region TEXT NOT NULL,"
    " postal TEXT NOT NULL,"
    " PRIMARY KEY (call, source, id)"
    ") WITHOUT ROWID;"
    "CREATE TABLE note (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) WITHOUT ROWID;";

// The licence granted last answers; of two granted the same day, the later identifier.
constexpr const char* kFind =
    "SELECT place, region, postal FROM licence WHERE call = ?1 ORDER BY granted DESC, id DESC LIMIT 1";

enum class Layout { empty, ours, earlier, newer, foreign, unreadable };

int int_of(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = nullptr;
  int v = -1;
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
    v = sqlite3_column_int(s, 0);
  sqlite3_finalize(s);
  return v;
}

Layout layout_of(sqlite3* db) {
  int tables = int_of(db, "SELECT count(*) FROM sqlite_master");
  int id = int_of(db, "PRAGMA application_id");
  int version = int_of(db, "PRAGMA user_version");
  if (tables < 0 || id == -1 || version < 0) return Layout::unreadable;
  if (id == 0 && tables == 0) return Layout::empty;
  if (id != kApplicationId) return Layout::foreign;
  if (version < kLayoutVersion) return Layout::earlier;
  if (version > kLayoutVersion) return Layout::newer;
  return Layout::ours;
}

std::string layout_problem(Layout layout, const std::string& path) {
  switch (layout) {
    case Layout::foreign:
      return path + ": an SQLite database of another program, not a callbook";
    case Layout::earlier:
      return path + ": a callbook of an earlier version, which kept no licence identifiers; move it away and "
                    "import the lists again (callbook import-fcc, then import-ised)";
    case Layout::newer:
      return path + ": a callbook of a newer version of callbook";
    case Layout::empty:
      return path + ": an empty SQLite database, no callbook";
    default:
      return path + ": not a readable callbook database";
  }
}

std::string column_text(sqlite3_stmt* s, int i) {
  const unsigned char* t = sqlite3_column_text(s, i);
  return t ? reinterpret_cast<const char*>(t) : "";
}

void bind(sqlite3_stmt* s, int i, std::string_view text) {
  sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

}  // namespace

std::unique_ptr<CallbookReader> CallbookReader::open(const std::string& path, std::string* why, int busy_wait_ms) {
  auto refuse = [&](const std::string& reason, sqlite3* db) -> std::unique_ptr<CallbookReader> {
    if (why) *why = reason;
    sqlite3_close(db);
    return nullptr;
  };
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return refuse("no callbook database at " + path, nullptr);
  if (S_ISDIR(st.st_mode)) return refuse(path + ": a directory, not a callbook database", nullptr);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    return refuse(path + ": cannot open (" + sqlite3_errmsg(db) + ")", db);
  sqlite3_busy_timeout(db, busy_wait_ms);
  // Reading the schema fails here for a file that is not SQLite; a file
  // another program is writing waits up to the busy wait.
  Layout layout = layout_of(db);
  if (layout == Layout::unreadable) {
    int code = sqlite3_extended_errcode(db);
    if ((code & 0xFF) == SQLITE_BUSY) return refuse(path + ": busy (an import is writing it)", db);
    return refuse(path + ": not a readable callbook database (" + sqlite3_errmsg(db) + ")", db);
  }
  if (layout != Layout::ours) return refuse(layout_problem(layout, path), db);
  sqlite3_stmt* select = nullptr;
  if (sqlite3_prepare_v2(db, kFind, -1, &select, nullptr) != SQLITE_OK)
    return refuse(path + ": not a readable callbook database (" + sqlite3_errmsg(db) + ")", db);
  return std::unique_ptr<CallbookReader>(new CallbookReader(db, select));
}

CallbookReader::~CallbookReader() {
  sqlite3_finalize(select_);
  sqlite3_close(db_);
}

CallbookReader::Result CallbookReader::find(std::string_view call_sign, StationLocation& out) {
  sqlite3_reset(select_);
  bind(select_, 1, call_sign);
  int rc = sqlite3_step(select_);
  Result result = Result::failed;
  if (rc == SQLITE_ROW) {
    out = {fold_place(column_text(select_, 0)), fold_region(column_text(select_, 1)),
           fold_stored_postal(column_text(select_, 2))};
    result = Result::found;
  } else if (rc == SQLITE_DONE) {
    result = Result::not_held;
  }
  sqlite3_reset(select_);
  return result;
}

bool CallbookReader::contents(CallbookContents& out) {
  out = {};
  sqlite3_stmt* s = nullptr;
  bool ok = sqlite3_prepare_v2(db_, "SELECT count(DISTINCT call), count(*) FROM licence", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW;
  if (ok) out.calls = sqlite3_column_int64(s, 0), out.licences = sqlite3_column_int64(s, 1);
  sqlite3_finalize(s);
  if (!ok || sqlite3_prepare_v2(db_, "SELECT key, value FROM note ORDER BY key", -1, &s, nullptr) != SQLITE_OK)
    return false;
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) out.notes.emplace_back(column_text(s, 0), column_text(s, 1));
  sqlite3_finalize(s);
  return rc == SQLITE_DONE;
}

CallbookWriter::CallbookWriter(const std::string& path, int busy_wait_ms) : path_(path) {
  created_ = access(path.c_str(), F_OK) != 0;
  try {
    open(busy_wait_ms);
  } catch (...) {
    close();
    throw;
  }
}

void CallbookWriter::open(int busy_wait_ms) {
  if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    fail("cannot open the callbook database");
  // SQLite quietly falls back to reading only when the file is write-protected.
  if (sqlite3_db_readonly(db_, "main") == 1)
    throw CallbookError(path_ + ": the callbook database is read-only; nothing changed");
  sqlite3_busy_timeout(db_, busy_wait_ms);
  // Room for every page an import changes: the write lock that keeps
  // readers out is then taken only at the commit, not when the cache spills.
  exec("PRAGMA cache_size = -262144");
  // Taking the write lock first reads the header: a file that is not SQLite
  // fails here, before anything is written.
  exec("BEGIN IMMEDIATE");
  in_transaction_ = true;

  Layout layout = layout_of(db_);
  if (layout == Layout::unreadable) fail("cannot use the callbook database");
  if (layout == Layout::empty) {
    exec(kSchema);
    exec(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
    exec(("PRAGMA user_version = " + std::to_string(kLayoutVersion)).c_str());
  } else if (layout != Layout::ours) {
    throw CallbookError(layout_problem(layout, path_) + "; nothing changed");
  }
  insert_ = prepare(
      "INSERT OR REPLACE INTO licence (call, source, id, granted, place, region, postal) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  delete_ = prepare("DELETE FROM licence WHERE call = ?1 AND source = ?2 AND id = ?3");
  note_ = prepare("INSERT OR REPLACE INTO note (key, value) VALUES (?1, ?2)");
}

CallbookWriter::~CallbookWriter() { close(); }

void CallbookWriter::close() {
  for (sqlite3_stmt* s : {insert_, delete_, note_}) sqlite3_finalize(s);
  insert_ = delete_ = note_ = nullptr;
  if (in_transaction_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  in_transaction_ = false;
  sqlite3_close(db_);
  db_ = nullptr;
  // A file this import created and did not fill is not left behind.
  if (!committed_ && created_) unlink(path_.c_str());
}

void CallbookWriter::for_each(std::string_view source, const std::function<void(const Licence&)>& f) {
  // In the key's order, filtered here: with the source in the WHERE clause
  // SQLite sorts each call's rows again.
  sqlite3_stmt* s =
      prepare("SELECT call, id, granted, place, region, postal, source FROM licence ORDER BY call, source, id");
  Licence l;
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    const unsigned char* from = sqlite3_column_text(s, 6);
    if (!from || std::string_view(reinterpret_cast<const char*>(from)) != source) continue;
    l.call.set(column_text(s, 0));
    l.id = sqlite3_column_int64(s, 1);
    l.granted = sqlite3_column_int(s, 2);
    l.place.set(column_text(s, 3));
    l.region.set(column_text(s, 4));
    l.postal.set(column_text(s, 5));
    f(l);
  }
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) fail("cannot read the callbook database");
}

void CallbookWriter::put(std::string_view source, const Licence& l) {
  sqlite3_reset(insert_);
  bind(insert_, 1, l.call.view());
  bind(insert_, 2, source);
  sqlite3_bind_int64(insert_, 3, l.id);
  sqlite3_bind_int(insert_, 4, l.granted);
  bind(insert_, 5, l.place.view());
  bind(insert_, 6, l.region.view());
  bind(insert_, 7, l.postal.view());
  step(insert_);
}

void CallbookWriter::remove(std::string_view source, std::string_view call_sign, long long id) {
  sqlite3_reset(delete_);
  bind(delete_, 1, call_sign);
  bind(delete_, 2, source);
  sqlite3_bind_int64(delete_, 3, id);
  step(delete_);
}

void CallbookWriter::set_note(std::string_view key, std::string_view value) {
  sqlite3_reset(note_);
  bind(note_, 1, key);
  bind(note_, 2, value);
  step(note_);
}

void CallbookWriter::commit() {
  exec("COMMIT");
  in_transaction_ = false;
  committed_ = true;
}

void CallbookWriter::step(sqlite3_stmt* s) {
  if (sqlite3_step(s) != SQLITE_DONE) fail("cannot write the callbook database");
}

void CallbookWriter::fail(const std::string& what) {
  std::string reason = db_ ? sqlite3_errmsg(db_) : "out of memory";
  int code = db_ ? sqlite3_errcode(db_) : SQLITE_NOMEM;
  if (code == SQLITE_NOTADB) reason = "not an SQLite database";
  else if (code == SQLITE_READONLY) reason = "read-only";
  else if (code == SQLITE_BUSY) reason = "in use by another program";
  throw CallbookError(path_ + ": " + what + " (" + reason + "); nothing changed");
}

void CallbookWriter::exec(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail("cannot use the callbook database");
}

sqlite3_stmt* CallbookWriter::prepare(const char* sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) fail("cannot use the callbook database");
  return s;
}

}  // namespace hl
