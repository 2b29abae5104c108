#include "callbook/database.h"

#include <sqlite3.h>
#include <unistd.h>

namespace hl {

namespace {

// Marks the file as ours, so that an import never writes into another
// program's database named by mistake ("HLCB").
constexpr int kApplicationId = 0x484C4342;
constexpr int kBusyTimeoutMs = 2000;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS station ("
    " call TEXT PRIMARY KEY NOT NULL,"
    " place TEXT NOT NULL,"
    " region TEXT NOT NULL,"
    " postal TEXT NOT NULL,"
    " source TEXT NOT NULL"
    ") WITHOUT ROWID";

std::string column_text(sqlite3_stmt* s, int i) {
  const unsigned char* t = sqlite3_column_text(s, i);
  return t ? reinterpret_cast<const char*>(t) : "";
}

void bind(sqlite3_stmt* s, int i, std::string_view text) {
  sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

}  // namespace

std::unique_ptr<CallbookReader> CallbookReader::open(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_stmt* select = nullptr;
  // Preparing reads the schema: a file that is not SQLite, or holds no
  // station table, fails here.
  if (sqlite3_prepare_v2(db, "SELECT place, region, postal FROM station WHERE call = ?1", -1, &select, nullptr) !=
      SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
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
    out = {column_text(select_, 0), column_text(select_, 1), column_text(select_, 2)};
    result = Result::found;
  } else if (rc == SQLITE_DONE) {
    result = Result::not_held;
  }
  sqlite3_reset(select_);
  return result;
}

CallbookWriter::CallbookWriter(const std::string& path, std::string source) : path_(path), source_(std::move(source)) {
  created_ = access(path.c_str(), F_OK) != 0;
  try {
    open();
  } catch (...) {
    close();
    throw;
  }
}

void CallbookWriter::open() {
  if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    fail("cannot open the callbook database");
  // SQLite quietly falls back to reading only when the file is write-protected.
  if (sqlite3_db_readonly(db_, "main") == 1)
    throw CallbookError(path_ + ": the callbook database is read-only; nothing changed");
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  exec("PRAGMA cache_size = -65536");
  // Taking the write lock first reads the header: a file that is not SQLite
  // fails here, before anything is written.
  exec("BEGIN IMMEDIATE");
  in_transaction_ = true;

  sqlite3_stmt* s = prepare("PRAGMA application_id");
  int id = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0;
  sqlite3_finalize(s);
  s = prepare("SELECT count(*) FROM sqlite_master WHERE name <> 'station'");
  int others = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0;
  sqlite3_finalize(s);
  if (id != kApplicationId && (id != 0 || others != 0))
    throw CallbookError(path_ + ": an SQLite database of another program, not a callbook; nothing changed");
  if (id == 0) exec(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
  exec(kSchema);
  insert_ = prepare("INSERT OR REPLACE INTO station (call, place, region, postal, source) VALUES (?1, ?2, ?3, ?4, ?5)");
  delete_ = prepare("DELETE FROM station WHERE call = ?1");
}

CallbookWriter::~CallbookWriter() { close(); }

void CallbookWriter::close() {
  sqlite3_finalize(insert_);
  sqlite3_finalize(delete_);
  insert_ = delete_ = nullptr;
  if (in_transaction_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  in_transaction_ = false;
  sqlite3_close(db_);
  db_ = nullptr;
  // A file this import created and did not fill is not left behind.
  if (!committed_ && created_) unlink(path_.c_str());
}

void CallbookWriter::put(std::string_view call_sign, std::string_view place, std::string_view region,
                         std::string_view postal) {
  sqlite3_reset(insert_);
  bind(insert_, 1, call_sign);
  bind(insert_, 2, place);
  bind(insert_, 3, region);
  bind(insert_, 4, postal);
  bind(insert_, 5, source_);
  if (sqlite3_step(insert_) != SQLITE_DONE) fail("cannot write the callbook database");
}

bool CallbookWriter::remove(std::string_view call_sign) {
  sqlite3_reset(delete_);
  bind(delete_, 1, call_sign);
  if (sqlite3_step(delete_) != SQLITE_DONE) fail("cannot write the callbook database");
  return sqlite3_changes(db_) > 0;
}

void CallbookWriter::commit() {
  exec("COMMIT");
  in_transaction_ = false;
  committed_ = true;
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
