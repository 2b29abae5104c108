// The callbook database: one SQLite file holding, for each call sign, the
// folded place, region and postal code of its licence.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace hl {

// A failure of the callbook tool, with a message for the sysop.
class CallbookError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct StationLocation {
  std::string place, region, postal;
};

// Read-only access for lookups.
class CallbookReader {
 public:
  // nullptr when path is missing, unreadable, not SQLite or holds no callbook.
  static std::unique_ptr<CallbookReader> open(const std::string& path);
  ~CallbookReader();
  CallbookReader(const CallbookReader&) = delete;
  CallbookReader& operator=(const CallbookReader&) = delete;

  enum class Result { found, not_held, failed };
  // failed: the database broke while reading (corrupt, locked too long).
  Result find(std::string_view call_sign, StationLocation& out);

 private:
  CallbookReader(sqlite3* db, sqlite3_stmt* select) : db_(db), select_(select) {}
  sqlite3* db_;
  sqlite3_stmt* select_;
};

// One import: everything written goes into one transaction, which commit()
// ends; destroying the writer before that rolls it back, leaving the file as
// it was. Raises CallbookError when the file is not a callbook database, is
// read-only or is in use.
class CallbookWriter {
 public:
  CallbookWriter(const std::string& path, std::string source);
  ~CallbookWriter();
  CallbookWriter(const CallbookWriter&) = delete;
  CallbookWriter& operator=(const CallbookWriter&) = delete;

  // Replaces the record of call_sign.
  void put(std::string_view call_sign, std::string_view place, std::string_view region, std::string_view postal);
  // Removes the record of call_sign; false when there was none.
  bool remove(std::string_view call_sign);
  void commit();

 private:
  void open();
  void close();
  [[noreturn]] void fail(const std::string& what);
  void exec(const char* sql);
  sqlite3_stmt* prepare(const char* sql);

  std::string path_, source_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  bool in_transaction_ = false;
  bool created_ = false;
  bool committed_ = false;
};

}  // namespace hl
