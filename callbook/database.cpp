// SPDX-License-Identifier: GPL-3.0-or-later
#include "callbook/database.h"

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

namespace hl {

namespace {

// Marks the file as ours, so that an import never writes into another
// program's database named by mistake ("HLCB").
constexpr int kApplicationId = 0x484C4342;
// 1: one record per call sign, without the licence identifiers. 2: licences
// kept by call sign, source and identifier. 3: licences kept by identifier,
// found by call sign through an index. 4: as 3, with what the daily files
// changed since the last complete list kept apart in a small table of its
// own, so that a daily writes a few pages, not one wherever its licences lie.
constexpr int kLayoutVersion = 4;
constexpr int kWithoutDailies = 3;
constexpr int kPreviousLayout = 2;

// id is the licence's identifier where its source gives one (the FCC's,
// above 0), so that a daily file finds its licences at once; a licence
// without one (ISED's) is kept under a negative number of its own.
// daily_licence holds, by identifier, the licence as the dailies left it:
// it takes the place of the one in licence, and gone = 1 removes that one.
// current_licence is the licences the callbook holds, either way.
constexpr const char* kSchema =
    "CREATE TABLE licence ("
    " id INTEGER PRIMARY KEY,"
    " call TEXT NOT NULL,"
    " source TEXT NOT NULL,"
    " granted INTEGER NOT NULL,"
    " place TEXT NOT NULL,"
    " region TEXT NOT NULL,"
    " postal TEXT NOT NULL"
    ");"
    "CREATE TABLE note (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) WITHOUT ROWID;";
// What layout 4 adds to layout 3.
constexpr const char* kDailySchema =
    "CREATE TABLE daily_licence ("
    " id INTEGER PRIMARY KEY,"
    " call TEXT NOT NULL,"
    " source TEXT NOT NULL,"
    " granted INTEGER NOT NULL,"
    " place TEXT NOT NULL,"
    " region TEXT NOT NULL,"
    " postal TEXT NOT NULL,"
    " gone INTEGER NOT NULL"
    ");"
    "CREATE INDEX daily_licence_by_call ON daily_licence (call);"
    "CREATE VIEW current_licence AS"
    " SELECT id, call, source, granted, place, region, postal FROM licence l"
    "  WHERE NOT EXISTS (SELECT 1 FROM daily_licence d WHERE d.id = l.id)"
    " UNION ALL"
    " SELECT id, call, source, granted, place, region, postal FROM daily_licence WHERE gone = 0;";

enum class Layout { empty, ours, without_dailies, previous, earlier, newer, foreign, unreadable };

// Where the licences held are read: the earlier layouts have no dailies apart.
const char* licences_of(Layout layout) { return layout == Layout::ours ? "current_licence" : "licence"; }

// The licence granted last answers; of two granted the same day, the later identifier.
std::string find_query(Layout layout) {
  return std::string("SELECT place, region, postal FROM ") + licences_of(layout) +
         " WHERE call = ?1 ORDER BY granted DESC, id DESC LIMIT 1";
}

// The licences of source ?1 held under identifier ?2.
std::string licences_by_id(Layout layout) {
  return std::string("SELECT call, id, granted, place, region, postal FROM ") + licences_of(layout) +
         " WHERE id = ?2 AND source = ?1";
}

// For lookups; made after a complete list is loaded, as one sort.
constexpr const char* kCallIndex = "CREATE INDEX IF NOT EXISTS licence_by_call ON licence (call)";

long long steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// SQLite's busy handler: waits in short steps until the step's deadline.
int wait_for_deadline(void* wait, int) {
  auto* w = static_cast<BusyWait*>(wait);
  w->met = true;
  long long left = w->deadline_ms - steady_ms();
  if (left <= 0) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left, 5)));
  return 1;
}

// The first query that fails leaves its message in error.
int int_of(sqlite3* db, const char* sql, std::string& error) {
  sqlite3_stmt* s = nullptr;
  int v = -1;
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
    v = sqlite3_column_int(s, 0);
  else if (error.empty()) error = sqlite3_errmsg(db);
  sqlite3_finalize(s);
  return v;
}

Layout layout_of(sqlite3* db, std::string& error) {
  int tables = int_of(db, "SELECT count(*) FROM sqlite_master", error);
  int id = int_of(db, "PRAGMA application_id", error);
  int version = int_of(db, "PRAGMA user_version", error);
  if (tables < 0 || id == -1 || version < 0) return Layout::unreadable;
  if (id == 0 && tables == 0) return Layout::empty;
  if (id != kApplicationId) return Layout::foreign;
  if (version == kPreviousLayout) return Layout::previous;
  if (version == kWithoutDailies) return Layout::without_dailies;
  if (version < kLayoutVersion) return Layout::earlier;
  if (version > kLayoutVersion) return Layout::newer;
  return Layout::ours;
}

std::string layout_problem(Layout layout, const std::string& path) {
  switch (layout) {
    case Layout::foreign:
      return path + ": an SQLite database of another program, not a callbook";
    case Layout::earlier:
      return path +
             ": a callbook of an earlier version, which kept no licence identifiers; move it away and "
             "import the lists again (callbook import-fcc, then import-ised)";
    case Layout::newer:
      return path + ": a callbook of a newer version of callbook";
    case Layout::empty:
      return path + ": an empty SQLite database, no callbook";
    default:
      return path + ": not a readable callbook database";
  }
}

// SQL NULL arrives as a null pointer, from which no std::string may be built.
std::string column_text(sqlite3_stmt* s, int i) {
  const unsigned char* t = sqlite3_column_text(s, i);
  return t ? reinterpret_cast<const char*>(t) : "";
}

// Counts the distinct call signs sql gives, in order, and the rows it gives;
// false when reading failed.
bool count_calls(sqlite3* db, const std::string& sql, long long& calls, long long& rows) {
  calls = rows = 0;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return false;
  std::string last;
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(s, 0);
    std::string_view call = t ? reinterpret_cast<const char*>(t) : "";
    if (rows++ == 0 || call != last) ++calls, last = call;
  }
  sqlite3_finalize(s);
  return rc == SQLITE_DONE;
}

void bind_text(sqlite3_stmt* s, int i, std::string_view text) {
  sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// For text that stays where it is until the statement has been stepped: not
// copied, which a complete list's million and a half rows notice.
void bind_kept_text(sqlite3_stmt* s, int i, std::string_view text) {
  sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// A licence as the importers see it: 0 for one without an identifier.
void read_licence(sqlite3_stmt* s, Licence& l) {
  l.call.set(column_text(s, 0));
  l.id = std::max<long long>(0, sqlite3_column_int64(s, 1));
  l.granted = sqlite3_column_int(s, 2);
  l.place.set(column_text(s, 3));
  l.region.set(column_text(s, 4));
  l.postal.set(column_text(s, 5));
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The name every new file beside path begins with.
std::string new_file_prefix(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  return folder + "." + path.substr(slash == std::string::npos ? 0 : slash + 1) + ".new-";
}

// Removes the new files that imports killed on the way (or cut off by a
// power failure) left beside path, each the size of a callbook: a running
// import holds the lock of its own until it has renamed or removed it.
void remove_left_new_files(const std::string& path) {
  const std::string prefix = new_file_prefix(path);
  const std::size_t slash = prefix.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : prefix.substr(0, slash + 1);
  const std::string start = prefix.substr(slash == std::string::npos ? 0 : slash + 1);
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (!name.starts_with(start)) continue;
    const std::string file = (slash == std::string::npos ? "" : folder) + std::string(name);
    // Only a plain file, never what a link leads to.
    int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held, now;
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(file.c_str(), &now) == 0 && same_file(held, now))
      ::unlink(file.c_str());
    ::close(fd);
  }
  ::closedir(d);
}

// A new, empty file in the folder of path, for a callbook to be renamed
// over it: the same file system, and the mode (and where allowed the owner)
// of the callbook it replaces. lock holds it (flock) until the caller lets
// it go, after the file has been renamed or removed.
std::string new_file_beside(const std::string& path, const struct stat* old, int& lock) {
  static std::atomic<unsigned> counter{0};
  remove_left_new_files(path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = new_file_prefix(path) + std::to_string(getpid()) + "-" + std::to_string(counter++);
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, old ? (old->st_mode & 07777) : 0644);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0)
      throw CallbookError(path + ": cannot make a new callbook beside it (" + std::strerror(errno) +
                          "); nothing changed");
    // Another import's clean-up may have taken the name away between the
    // open and the lock: then it is made again.
    struct stat made, now;
    if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &made) != 0 || ::lstat(name.c_str(), &now) != 0 ||
        !same_file(made, now)) {
      ::close(fd);
      continue;
    }
    if (old) {
      // Only root may give a file away: otherwise the new callbook stays
      // this user's, with the old one's mode.
      if (::fchown(fd, old->st_uid, old->st_gid) != 0) {
      }
      if (::fchmod(fd, old->st_mode & 07777) != 0) {
      }
    }
    // Kept open for the lock. It is let go only after SQLite has closed the
    // file, since closing any descriptor of a file drops the process's
    // SQLite locks on it.
    lock = fd;
    return name;
  }
  throw CallbookError(path + ": cannot make a new callbook beside it; nothing changed");
}

// Lets go of a new file's lock.
void let_go(int& lock) {
  if (lock >= 0) ::close(lock);
  lock = -1;
}

void sync_path(const std::string& path, bool folder) {
  int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
  bool ok = fd >= 0 && fsync(fd) == 0;
  int e = errno;
  if (fd >= 0) ::close(fd);
  if (!ok && !folder) throw CallbookError(path + ": cannot be synced (" + std::strerror(e) + "); nothing changed");
}

std::string folder_of(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Puts the new file at path where there is none, without replacing one that
// another import put there meanwhile.
void install_first(const std::string& new_file, const std::string& path) {
  int rc = renameat2(AT_FDCWD, new_file.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
  if (rc != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
    // A file system without the exclusive rename: a hard link fails as well
    // when the name is taken.
    rc = link(new_file.c_str(), path.c_str());
    if (rc == 0) unlink(new_file.c_str());
  }
  if (rc != 0 && errno == EEXIST) throw CallbookRaced(path + ": another import made a callbook here meanwhile");
  if (rc != 0)
    throw CallbookError(path + ": cannot put the new callbook in place (" + std::strerror(errno) +
                        "); nothing changed");
  sync_path(folder_of(path), true);
}

// Opens the callbook at path for writing and takes its write lock (waiting
// within the busy wait), then makes sure the name still leads to the file
// locked: a complete import may have renamed a new one over it meanwhile.
// false when there is no file at path.
bool open_locked(const std::string& path, sqlite3*& db, BusyWait& busy, struct stat& st,
                 const std::function<void(const std::string&)>& fail) {
  for (;;) {
    if (::stat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return false;
      fail("cannot use the callbook database");
    }
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
      fail("cannot open the callbook database");
    // SQLite quietly falls back to reading only when the file is write-protected.
    if (sqlite3_db_readonly(db, "main") == 1)
      throw CallbookError(path + ": the callbook database is read-only; nothing changed");
    sqlite3_busy_handler(db, wait_for_deadline, &busy);
    // Taking the write lock first reads the header: a file that is not
    // SQLite fails here, before anything is written.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
      fail("cannot use the callbook database");
    struct stat now;
    if (::stat(path.c_str(), &now) == 0 && same_file(now, st)) return true;
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    db = nullptr;
  }
}

// An import killed within its transaction leaves its journal behind, which
// only a connection that may write rolls back: until then SQLite refuses a
// reader the file. A reader that may write it rolls the journal back as the
// next import would, so that lookups answer as before the import.
bool roll_back_interrupted_import(const std::string& path, BusyWait& busy) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK;
  if (ok) {
    sqlite3_busy_handler(db, wait_for_deadline, &busy);
    ok = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  sqlite3_close(db);
  return ok;
}

}  // namespace

void BusyWait::start(int wait_ms) {
  deadline_ms = steady_ms() + wait_ms;
  met = false;
}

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
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
    return refuse(path + ": cannot open (" + sqlite3_errmsg(db) + ")", db);
  auto busy = std::make_unique<BusyWait>();
  busy->start(busy_wait_ms);
  sqlite3_busy_handler(db, wait_for_deadline, busy.get());
  // Reading the schema fails here for a file that is not SQLite; a file
  // another program is writing waits, all the queries of the open together,
  // up to the busy wait.
  std::string error;
  Layout layout = layout_of(db, error);
  if (layout == Layout::unreadable && sqlite3_extended_errcode(db) == SQLITE_READONLY_ROLLBACK &&
      roll_back_interrupted_import(path, *busy)) {
    error.clear();
    layout = layout_of(db, error);
  }
  if (busy->met && layout == Layout::unreadable) return refuse(path + ": busy (an import is writing it)", db);
  if (layout == Layout::unreadable) return refuse(path + ": not a readable callbook database (" + error + ")", db);
  // The layouts before this one answer lookups the same way.
  if (layout != Layout::ours && layout != Layout::without_dailies && layout != Layout::previous)
    return refuse(layout_problem(layout, path), db);
  sqlite3_stmt* select = nullptr;
  if (sqlite3_prepare_v2(db, find_query(layout).c_str(), -1, &select, nullptr) != SQLITE_OK)
    return refuse(path + (busy->met ? ": busy (an import is writing it)"
                                    : ": not a readable callbook database (" + std::string(sqlite3_errmsg(db)) + ")"),
                  db);
  return std::unique_ptr<CallbookReader>(
      new CallbookReader(db, select, path, std::move(busy), busy_wait_ms, licences_of(layout)));
}

CallbookReader::~CallbookReader() {
  // The statement goes first: sqlite3_close refuses a connection that still has one.
  sqlite3_finalize(select_);
  sqlite3_close(db_);
}

void CallbookReader::note_failure(int code) {
  if (busy_->met && (code & 0xFF) == SQLITE_BUSY) failure_ = path_ + ": busy past the wait (an import is writing it)";
  else failure_ = path_ + ": damaged (" + sqlite3_errmsg(db_) + ")";
}

CallbookReader::Result CallbookReader::find(std::string_view call_sign, StationLocation& out) {
  busy_->start(wait_ms_);
  sqlite3_reset(select_);
  bind_text(select_, 1, call_sign);
  int rc = sqlite3_step(select_);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE && sqlite3_extended_errcode(db_) == SQLITE_READONLY_ROLLBACK &&
      roll_back_interrupted_import(path_, *busy_)) {
    sqlite3_reset(select_);
    rc = sqlite3_step(select_);
  }
  Result result = Result::failed;
  if (rc == SQLITE_ROW) {
    out = {fold_place(column_text(select_, 0)), fold_region(column_text(select_, 1)),
           fold_stored_postal(column_text(select_, 2))};
    result = Result::found;
  } else if (rc == SQLITE_DONE) {
    result = Result::not_held;
  } else {
    note_failure(sqlite3_extended_errcode(db_));
  }
  sqlite3_reset(select_);
  return result;
}

bool CallbookReader::contents(CallbookContents& out) {
  busy_->start(wait_ms_);
  out = {};
  sqlite3_stmt* s = nullptr;
  // Counted in the order of the call signs, which the indexes keep: asked
  // of the view, count(DISTINCT call) would sort them all again.
  if (!count_calls(db_, std::string("SELECT call FROM ") + licences_ + " ORDER BY call", out.calls, out.licences) ||
      sqlite3_prepare_v2(db_, "SELECT key, value FROM note ORDER BY key", -1, &s, nullptr) != SQLITE_OK) {
    note_failure(sqlite3_extended_errcode(db_));
    return false;
  }
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) out.notes.emplace_back(column_text(s, 0), column_text(s, 1));
  if (rc != SQLITE_DONE) note_failure(sqlite3_extended_errcode(db_));
  sqlite3_finalize(s);
  return rc == SQLITE_DONE;
}

CallbookWriter::CallbookWriter(const std::string& path, int busy_wait_ms) : path_(path) {
  try {
    open(busy_wait_ms);
  } catch (...) {
    close();
    throw;
  }
}

void CallbookWriter::open(int busy_wait_ms) {
  wait_ms_ = busy_wait_ms;
  busy_.start(busy_wait_ms);
  for (bool converted = false;; converted = true) {
    struct stat st;
    if (!open_locked(path_, db_, busy_, st, [this](const std::string& what) { fail(what); })) {
      // No callbook yet: this one is made beside and put in place whole.
      new_file_ = new_file_beside(path_, nullptr, new_file_lock_);
      if (sqlite3_open_v2(new_file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        fail("cannot open the callbook database");
      exec("PRAGMA journal_mode = OFF");
      exec("BEGIN IMMEDIATE");
    }
    in_transaction_ = true;
    std::string error;
    Layout layout = layout_of(db_, error);
    if (layout == Layout::unreadable) fail("cannot use the callbook database");
    if (layout == Layout::empty) {
      exec(kSchema);
      exec(kDailySchema);
      exec(kCallIndex);
      exec(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
      exec(("PRAGMA user_version = " + std::to_string(kLayoutVersion)).c_str());
    } else if (layout == Layout::previous && !converted) {
      // Once: the callbook is rebuilt in this layout beside itself, as a
      // complete import would build it, keeping every licence.
      exec("ROLLBACK");
      in_transaction_ = false;
      sqlite3_close(db_);
      db_ = nullptr;
      CallbookBuild rebuilt(path_, "", static_cast<int>(std::max<long long>(0, busy_.deadline_ms - steady_ms())));
      rebuilt.finish();
      rebuilt.install();
      continue;
    } else if (layout == Layout::without_dailies) {
      // Only a table and a view to add, in the same transaction as the rest,
      // at the first write: an import refused before it writes (a list that
      // would remove too much) is refused as it was, wherever the file lies.
      without_dailies_ = true;
    } else if (layout != Layout::ours) {
      throw CallbookError(layout_problem(layout, path_) + "; nothing changed");
    }
    break;
  }
  // Enough for the pages a daily file changes; when it spills, the commit's
  // lock comes a little earlier, for a transaction that is short anyway.
  exec("PRAGMA cache_size = -16384");
  // A licence with an identifier is written apart, in the order of the
  // identifiers the daily brings, and replaces the one held under it; one
  // without goes into the licences of the complete lists.
  insert_ = prepare(
      "INSERT INTO licence (id, call, source, granted, place, region, postal) VALUES (?3, ?1, ?2, ?4, ?5, ?6, ?7)");
  delete_ = prepare("DELETE FROM licence WHERE call = ?1 AND source = ?2 AND id < 0");
  note_ = prepare("INSERT OR REPLACE INTO note (key, value) VALUES (?1, ?2)");
  if (without_dailies_) by_id_ = prepare(licences_by_id(Layout::without_dailies).c_str());
  else bring_up_to_layout();
}

void CallbookWriter::bring_up_to_layout() {
  if (without_dailies_) {
    // The first write of the import: refused as any write is.
    const std::string version = "PRAGMA user_version = " + std::to_string(kLayoutVersion);
    busy_.start(wait_ms_);
    if (sqlite3_exec(db_, kDailySchema, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db_, version.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      fail("cannot write the callbook database");
    without_dailies_ = false;
    sqlite3_finalize(by_id_);
    by_id_ = nullptr;
  }
  if (by_id_) return;
  daily_put_ = prepare(
      "INSERT OR REPLACE INTO daily_licence (id, call, source, granted, place, region, postal, gone) "
      "VALUES (?3, ?1, ?2, ?4, ?5, ?6, ?7, 0)");
  daily_remove_ = prepare(
      "INSERT OR REPLACE INTO daily_licence (id, call, source, granted, place, region, postal, gone) "
      "SELECT id, call, source, granted, place, region, postal, 1 FROM current_licence "
      "WHERE id = ?3 AND call = ?1 AND source = ?2");
  by_id_ = prepare(licences_by_id(Layout::ours).c_str());
}

CallbookWriter::~CallbookWriter() { close(); }

void CallbookWriter::close() {
  for (sqlite3_stmt* s : {daily_put_, daily_remove_, insert_, delete_, note_, by_id_}) sqlite3_finalize(s);
  daily_put_ = daily_remove_ = insert_ = delete_ = note_ = by_id_ = nullptr;
  if (in_transaction_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  in_transaction_ = false;
  sqlite3_close(db_);
  db_ = nullptr;
  // Only the file this writer made itself, which nobody else has seen.
  if (!new_file_.empty()) unlink(new_file_.c_str());
  new_file_.clear();
  let_go(new_file_lock_);
}

void CallbookWriter::for_each(std::string_view source, const std::function<void(const Licence&)>& f) {
  const std::string sql = std::string("SELECT call, id, granted, place, region, postal FROM ") +
                          licences_of(without_dailies_ ? Layout::without_dailies : Layout::ours) +
                          " WHERE source = ?1 ORDER BY call, id";
  sqlite3_stmt* s = prepare(sql.c_str());
  bind_text(s, 1, source);
  Licence l;
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    read_licence(s, l);
    f(l);
  }
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) fail("cannot read the callbook database");
}

std::vector<Licence> CallbookWriter::with_id(std::string_view source, long long id) {
  std::vector<Licence> held;
  sqlite3_reset(by_id_);
  bind_text(by_id_, 1, source);
  sqlite3_bind_int64(by_id_, 2, id);
  int rc;
  while ((rc = sqlite3_step(by_id_)) == SQLITE_ROW) read_licence(by_id_, held.emplace_back());
  sqlite3_reset(by_id_);
  if (rc != SQLITE_DONE) fail("cannot read the callbook database");
  return held;
}

void CallbookWriter::put(std::string_view source, const Licence& l) {
  bring_up_to_layout();
  sqlite3_stmt* s = daily_put_;
  long long id = l.id;
  if (id <= 0) {
    // Without an identifier the call sign is the key: a number of its own.
    remove(source, l.call.view(), 0);
    if (next_keyless_ == 0) {
      sqlite3_stmt* lowest = prepare("SELECT min(id) FROM licence");
      next_keyless_ =
          sqlite3_step(lowest) == SQLITE_ROW ? std::min<long long>(0, sqlite3_column_int64(lowest, 0)) - 1 : -1;
      sqlite3_finalize(lowest);
    }
    id = next_keyless_--;
    s = insert_;
  }
  sqlite3_reset(s);
  bind_text(s, 1, l.call.view());
  bind_text(s, 2, source);
  sqlite3_bind_int64(s, 3, id);
  sqlite3_bind_int(s, 4, l.granted);
  bind_text(s, 5, l.place.view());
  bind_text(s, 6, l.region.view());
  bind_text(s, 7, l.postal.view());
  step(s);
}

void CallbookWriter::remove(std::string_view source, std::string_view call_sign, long long id) {
  bring_up_to_layout();
  sqlite3_stmt* s = id > 0 ? daily_remove_ : delete_;
  sqlite3_reset(s);
  bind_text(s, 1, call_sign);
  bind_text(s, 2, source);
  if (id > 0) sqlite3_bind_int64(s, 3, id);
  step(s);
}

void CallbookWriter::set_note(std::string_view key, std::string_view value) {
  bring_up_to_layout();
  sqlite3_reset(note_);
  bind_text(note_, 1, key);
  bind_text(note_, 2, value);
  step(note_);
}

void CallbookWriter::commit() {
  exec("COMMIT");
  in_transaction_ = false;
  if (new_file_.empty()) return;
  for (sqlite3_stmt* s : {daily_put_, daily_remove_, insert_, delete_, note_, by_id_}) sqlite3_finalize(s);
  daily_put_ = daily_remove_ = insert_ = delete_ = note_ = by_id_ = nullptr;
  sqlite3_close(db_);
  db_ = nullptr;
  sync_path(new_file_, false);
  install_first(new_file_, path_);
  new_file_.clear();
  let_go(new_file_lock_);
}

void CallbookWriter::step(sqlite3_stmt* s) {
  // A write that spills, and the commit, wait for readers anew.
  busy_.start(wait_ms_);
  if (sqlite3_step(s) != SQLITE_DONE) fail("cannot write the callbook database");
}

// Copies SQLite's message into the exception, as the connection may be closed while it travels up.
// db_ is null only when SQLite could not allocate a connection, hence the out of memory text.
void CallbookWriter::fail(const std::string& what) {
  std::string reason = db_ ? sqlite3_errmsg(db_) : "out of memory";
  int code = db_ ? sqlite3_errcode(db_) : SQLITE_NOMEM;
  if (code == SQLITE_NOTADB) reason = "not an SQLite database";
  else if (code == SQLITE_READONLY) reason = "read-only";
  else if (code == SQLITE_BUSY) reason = "in use by another program";
  throw CallbookError(path_ + ": " + what + " (" + reason + "); nothing changed");
}

void CallbookWriter::exec(const char* sql) {
  busy_.start(wait_ms_);
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail("cannot use the callbook database");
}

// The caller owns the statement: close() finalizes the three members, for_each its own.
sqlite3_stmt* CallbookWriter::prepare(const char* sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) fail("cannot use the callbook database");
  return s;
}

namespace {

// One query's rows, stepped by hand.
class Rows {
 public:
  Rows(sqlite3* db, const std::string& sql, std::string_view source) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s_, nullptr) == SQLITE_OK) bind_text(s_, 1, source);
    else ok_ = false;
  }
  ~Rows() { sqlite3_finalize(s_); }
  // false at the end, or when it failed (ok() then says so).
  bool next() {
    if (!ok_) return false;
    int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    ok_ = rc == SQLITE_DONE;
    return false;
  }
  bool ok() const { return ok_; }
  sqlite3_stmt* statement() const { return s_; }
  long long number(int i = 0) const { return sqlite3_column_int64(s_, i); }

 private:
  sqlite3_stmt* s_ = nullptr;
  bool ok_ = true;
};

bool same_licence(const Licence& a, const Licence& b) {
  return a.id == b.id && a.granted == b.granted && a.call.view() == b.call.view() && a.place.view() == b.place.view() &&
         a.region.view() == b.region.view() && a.postal.view() == b.postal.view();
}

// Ordered as the by-source index keeps them.
bool by_id_then_call(const Licence& a, const Licence& b) {
  if (a.id != b.id) return a.id < b.id;
  return a.call.view() < b.call.view();
}

// An insert of rows licences in one statement.
std::string append_sql(std::size_t rows) {
  std::string sql = "INSERT INTO licence (id, call, source, granted, place, region, postal) VALUES ";
  for (std::size_t i = 0; i < rows; ++i) {
    sql += i ? ", (" : "(";
    for (int k = 1; k <= 7; ++k) sql += "?" + std::to_string(7 * i + k) + (k < 7 ? ", " : ")");
  }
  return sql;
}

}  // namespace

// The licences with identifiers a callbook holds, in their order: those of
// the complete lists and what the dailies changed, met side by side rather
// than through the view, which looks for a change at each one.
class HeldLicences {
 public:
  ~HeldLicences() {
    sqlite3_finalize(lists_.rows);
    sqlite3_finalize(dailies_.rows);
  }
  // false when the callbook cannot be read.
  bool open(sqlite3* db, bool with_dailies) {
    constexpr const char* kColumns = "SELECT call, id, granted, place, region, postal";
    const std::string lists = std::string(kColumns) + " FROM licence WHERE id > 0 ORDER BY id";
    const std::string dailies = std::string(kColumns) + ", gone FROM daily_licence WHERE id > 0 ORDER BY id";
    if (sqlite3_prepare_v2(db, lists.c_str(), -1, &lists_.rows, nullptr) != SQLITE_OK) return false;
    if (with_dailies && sqlite3_prepare_v2(db, dailies.c_str(), -1, &dailies_.rows, nullptr) != SQLITE_OK) return false;
    advance(lists_);
    advance(dailies_);
    return ok_;
  }
  // false at the end, or when reading failed (ok() then says so).
  bool next(Licence& out) {
    while (ok_ && dailies_.have && (!lists_.have || dailies_.licence.id <= lists_.licence.id)) {
      // A daily's change takes the place of the licence of its identifier.
      if (lists_.have && lists_.licence.id == dailies_.licence.id) advance(lists_);
      const bool gone = dailies_.gone;
      out = dailies_.licence;
      advance(dailies_);
      if (!gone) return ok_;
    }
    if (!ok_ || !lists_.have) return false;
    out = lists_.licence;
    advance(lists_);
    return ok_;
  }
  bool ok() const { return ok_; }

 private:
  struct Stream {
    sqlite3_stmt* rows = nullptr;
    bool have = false;
    Licence licence;
    bool gone = false;
  };
  void advance(Stream& r) {
    if (!r.rows) return;
    int rc = sqlite3_step(r.rows);
    r.have = rc == SQLITE_ROW;
    if (r.have) {
      read_licence(r.rows, r.licence);
      if (&r == &dailies_) r.gone = sqlite3_column_int(r.rows, 6) != 0;
    } else if (rc != SQLITE_DONE) {
      ok_ = false;
    }
  }

  Stream lists_, dailies_;
  bool ok_ = true;
};

CallbookBuild::CallbookBuild(const std::string& path, std::string source, int busy_wait_ms)
    : path_(path), source_(std::move(source)) {
  try {
    lock_old(busy_wait_ms);
    if (sqlite3_open_v2(new_file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
      fail("cannot open the new callbook database");
    // Nobody reads the new file before it is synced and renamed into place:
    // no journal, no sync on the way.
    exec("PRAGMA journal_mode = OFF");
    exec("PRAGMA synchronous = OFF");
    exec("PRAGMA locking_mode = EXCLUSIVE");
    exec("PRAGMA cache_size = -16384");
    exec("BEGIN");
    exec(kSchema);
    exec(kDailySchema);
    exec(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
    exec(("PRAGMA user_version = " + std::to_string(kLayoutVersion)).c_str());
    if (have_old_) {
      sqlite3_stmt* attach = nullptr;
      if (sqlite3_prepare_v2(db_, "ATTACH ?1 AS old", -1, &attach, nullptr) != SQLITE_OK)
        fail("cannot read the callbook database");
      bind_text(attach, 1, path_);
      int rc = sqlite3_step(attach);
      sqlite3_finalize(attach);
      if (rc != SQLITE_DONE) fail("cannot read the callbook database");
      exec("INSERT INTO main.note SELECT key, value FROM old.note");
      // The licences held, met side by side with those put, when they come
      // in the order of their identifiers, as the lists give them.
      if (!old_previous_ && !source_.empty()) {
        held_ = std::make_unique<HeldLicences>();
        if (held_->open(old_, old_licences_ != std::string_view("licence"))) next_held();
        else held_.reset();
      }
    }
    building_ = held_ == nullptr;
    if (sqlite3_prepare_v2(db_,
                           "INSERT OR REPLACE INTO licence (id, call, source, granted, place, region, postal) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                           -1, &insert_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, append_sql(1).c_str(), -1, &append_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, append_sql(kAppendBatch).c_str(), -1, &append_batch_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO note (key, value) VALUES (?1, ?2)", -1, &note_, nullptr) !=
            SQLITE_OK)
      fail("cannot write the new callbook database");
  } catch (...) {
    release();
    throw;
  }
}

void CallbookBuild::lock_old(int busy_wait_ms) {
  wait_ms_ = busy_wait_ms;
  busy_.start(busy_wait_ms);
  struct stat st;
  have_old_ = open_locked(path_, old_, busy_, st, [this](const std::string& what) {
    db_ = old_;  // for the message
    fail(what);
  });
  if (have_old_) {
    std::string error;
    Layout layout = layout_of(old_, error);
    if (layout == Layout::unreadable) {
      db_ = old_;
      fail("cannot use the callbook database");
    }
    if (layout != Layout::ours && layout != Layout::without_dailies && layout != Layout::previous &&
        layout != Layout::empty)
      throw CallbookError(layout_problem(layout, path_) + "; nothing changed");
    old_previous_ = layout == Layout::previous;
    old_licences_ = licences_of(layout);
    // With no daily's change held apart, the licences are read straight:
    // the view looks for a change at every one of them.
    if (layout == Layout::ours &&
        int_of(old_, "SELECT count(*) FROM (SELECT 1 FROM daily_licence LIMIT 1)", error) == 0)
      old_licences_ = "licence";
    // An empty SQLite file holds nothing to keep.
    if (layout == Layout::empty) have_old_ = false;
  }
  new_file_ = new_file_beside(path_, have_old_ || old_ ? &st : nullptr, new_file_lock_);
}

CallbookBuild::~CallbookBuild() { release(); }

void CallbookBuild::release() {
  held_.reset();
  for (sqlite3_stmt* s : {insert_, append_, append_batch_, note_}) sqlite3_finalize(s);
  insert_ = append_ = append_batch_ = note_ = nullptr;
  if (db_ && db_ != old_) sqlite3_close(db_);
  db_ = nullptr;
  // Only the file this import made itself, which nobody else has seen.
  if (!new_file_.empty() && !installed_) unlink(new_file_.c_str());
  new_file_.clear();
  let_go(new_file_lock_);
  if (old_) {
    sqlite3_exec(old_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(old_);
  }
  old_ = nullptr;
}

void CallbookBuild::next_held() {
  have_held_ = held_->next(held_licence_);
  if (!have_held_ && !held_->ok()) in_order_ = false;
}

bool CallbookBuild::compare_with_held(const Licence& l) {
  if (l.id <= last_put_) {
    in_order_ = false;  // counted after the build instead
    return true;
  }
  last_put_ = l.id;
  bool differs = false;
  while (have_held_ && held_licence_.id < l.id) {
    ++streamed_.held, ++streamed_.removed;
    differs = true;
    next_held();
  }
  if (have_held_ && held_licence_.id == l.id) {
    ++streamed_.held;
    if (held_licence_.call.view() != l.call.view()) ++streamed_.removed, ++streamed_.added, differs = true;
    else if (!same_licence(held_licence_, l)) ++streamed_.changed, differs = true;
    next_held();
  } else {
    ++streamed_.added;
    differs = true;
  }
  return differs;
}

void CallbookBuild::start_building(long long up_to) {
  building_ = true;
  if (up_to <= 0) return;
  // The licences met so far were all as held: copied in one statement.
  sqlite3_stmt* copy = nullptr;
  const std::string sql = std::string(
                              "INSERT INTO main.licence SELECT id, call, source, granted, place, region, postal FROM "
                              "old.") +
                          old_licences_ + " WHERE id > 0 AND id <= ?1";
  int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &copy, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_bind_int64(copy, 1, up_to);
    rc = sqlite3_step(copy);
  }
  sqlite3_finalize(copy);
  if (rc != SQLITE_DONE) fail("cannot copy the licences held into the new callbook database");
}

void CallbookBuild::put(const Licence& l) {
  ascending_ = ascending_ && l.id > last_id_;
  last_id_ = l.id;
  ++puts_;
  const long long met = last_put_;
  const bool differs = !(held_ && in_order_) || compare_with_held(l);
  if (!building_) {
    // Nothing is written while the list brings what the callbook holds.
    if (!differs) return;
    start_building(met);
  }
  if (ascending_) {
    // Above every identifier in the new file so far, as a list gives them:
    // appended, many to a statement, without looking for one to replace.
    batch_[batched_++] = l;
    if (batched_ == kAppendBatch) append_batched();
    return;
  }
  append_batched();
  sqlite3_reset(insert_);
  bind_licence(insert_, 0, l);
  if (sqlite3_step(insert_) != SQLITE_DONE) fail("cannot write the new callbook database");
}

void CallbookBuild::bind_licence(sqlite3_stmt* s, int first, const Licence& l) {
  sqlite3_bind_int64(s, first + 1, l.id);
  bind_kept_text(s, first + 2, l.call.view());
  bind_kept_text(s, first + 3, source_);
  sqlite3_bind_int(s, first + 4, l.granted);
  bind_kept_text(s, first + 5, l.place.view());
  bind_kept_text(s, first + 6, l.region.view());
  bind_kept_text(s, first + 7, l.postal.view());
}

void CallbookBuild::append_batched() {
  if (batched_ == kAppendBatch) {
    sqlite3_reset(append_batch_);
    for (std::size_t i = 0; i < batched_; ++i) bind_licence(append_batch_, static_cast<int>(7 * i), batch_[i]);
    if (sqlite3_step(append_batch_) != SQLITE_DONE) fail("cannot write the new callbook database");
  } else {
    // What is left at the end of the list, or before a licence out of order.
    for (std::size_t i = 0; i < batched_; ++i) {
      sqlite3_reset(append_);
      bind_licence(append_, 0, batch_[i]);
      if (sqlite3_step(append_) != SQLITE_DONE) fail("cannot write the new callbook database");
    }
  }
  batched_ = 0;
}

void CallbookBuild::set_note(std::string_view key, std::string_view value) {
  notes_.emplace_back(key, value);
  sqlite3_reset(note_);
  bind_text(note_, 1, key);
  bind_text(note_, 2, value);
  if (sqlite3_step(note_) != SQLITE_DONE) fail("cannot write the new callbook database");
}

CallbookBuild::Changes CallbookBuild::finish() {
  append_batched();
  Changes c;
  bool streamed = held_ && in_order_;
  if (streamed) {
    while (have_held_ && in_order_) {
      ++streamed_.held, ++streamed_.removed;
      next_held();
    }
    streamed = in_order_;
    held_.reset();
  }
  if (streamed && streamed_.added == 0 && streamed_.changed == 0 && streamed_.removed == 0) {
    // The same list again: the callbook stays as it is but for its notes.
    unchanged_ = true;
    c = streamed_;
    c.licences = c.held;
    long long rows = 0;
    if (!count_calls(old_, std::string("SELECT call FROM ") + old_licences_ + " WHERE id > 0 ORDER BY call", c.calls,
                     rows))
      fail("cannot read the callbook database");
    return c;
  }
  if (!building_) start_building(last_put_);  // only licences at the end are gone
  if (have_old_) {
    // The licences of the other sources. In the layout before, licences
    // without an identifier get their numbers here.
    Rows copy(db_,
              old_previous_
                  ? "INSERT OR REPLACE INTO main.licence (id, call, source, granted, place, region, postal) "
                    "SELECT CASE WHEN id > 0 THEN id ELSE -row_number() OVER () END, call, source, granted, place, "
                    "region, postal FROM old.licence WHERE source <> ?1"
                  : std::string("INSERT INTO main.licence SELECT id, call, source, granted, place, region, postal "
                                "FROM old.") +
                        old_licences_ + " WHERE id < 0",
              source_);
    copy.next();
    if (!copy.ok()) fail("cannot copy the other lists into the new callbook database");
  }
  exec(kCallIndex);
  if (source_.empty()) return c;
  {
    if (ascending_) {
      // Each identifier put once: as many licences as were put.
      c.licences = puts_;
    } else {
      Rows licences(db_, "SELECT count(*) FROM main.licence WHERE id > 0", source_);
      if (!licences.next()) fail("cannot read the new callbook database");
      c.licences = licences.number();
    }
    // In call sign order through the index, which holds the identifier too.
    long long rows = 0;
    if (!count_calls(db_, "SELECT call FROM main.licence INDEXED BY licence_by_call WHERE id > 0", c.calls, rows))
      fail("cannot read the new callbook database");
  }
  if (!have_old_) {
    c.added = c.licences;
    return c;
  }
  if (streamed) {
    c.held = streamed_.held, c.added = streamed_.added, c.changed = streamed_.changed, c.removed = streamed_.removed;
    return c;
  }
  // Both in the order of their identifiers, side by side.
  Rows now(db_, "SELECT call, id, granted, place, region, postal FROM main.licence WHERE id > 0 ORDER BY id", source_);
  Rows before(db_,
              old_previous_ ? "SELECT call, id, granted, place, region, postal FROM old.licence WHERE source = ?1 "
                              "ORDER BY id, call"
                            : std::string("SELECT call, id, granted, place, region, postal FROM old.") + old_licences_ +
                                  " WHERE id > 0 ORDER BY id",
              source_);
  Licence a, b;
  bool have_a = now.next(), have_b = before.next();
  if (have_a) read_licence(now.statement(), a);
  if (have_b) read_licence(before.statement(), b);
  while (have_a || have_b) {
    bool take_a = have_a && (!have_b || !by_id_then_call(b, a));
    bool take_b = have_b && (!have_a || !by_id_then_call(a, b));
    if (take_a && take_b) {
      if (!same_licence(a, b)) ++c.changed;
      ++c.held;
    } else if (take_a) {
      ++c.added;
    } else {
      ++c.removed;
      ++c.held;
    }
    if (take_a && (have_a = now.next())) read_licence(now.statement(), a);
    if (take_b && (have_b = before.next())) read_licence(before.statement(), b);
  }
  if (!now.ok() || !before.ok()) fail("cannot read the callbook database");
  return c;
}

void CallbookBuild::install() {
  for (sqlite3_stmt* s : {insert_, append_, append_batch_, note_}) sqlite3_finalize(s);
  insert_ = append_ = append_batch_ = note_ = nullptr;
  if (unchanged_) {
    // Only the notes change, in the old callbook, in a moment.
    sqlite3_close(db_);
    db_ = nullptr;
    unlink(new_file_.c_str());
    new_file_.clear();
    let_go(new_file_lock_);
    db_ = old_;
    sqlite3_stmt* note = nullptr;
    if (sqlite3_prepare_v2(old_, "INSERT OR REPLACE INTO note (key, value) VALUES (?1, ?2)", -1, &note, nullptr) !=
        SQLITE_OK)
      fail("cannot write the callbook database");
    for (const auto& [key, value] : notes_) {
      sqlite3_reset(note);
      bind_text(note, 1, key);
      bind_text(note, 2, value);
      if (sqlite3_step(note) != SQLITE_DONE) {
        sqlite3_finalize(note);
        fail("cannot write the callbook database");
      }
    }
    sqlite3_finalize(note);
    busy_.start(wait_ms_);  // the commit waits for readers anew
    if (sqlite3_exec(old_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
      fail("cannot write the callbook database");
    db_ = nullptr;
    sqlite3_close(old_);
    old_ = nullptr;
    installed_ = true;
    return;
  }
  exec("COMMIT");
  if (have_old_) exec("DETACH old");
  sqlite3_close(db_);
  db_ = nullptr;
  sync_path(new_file_, false);
  if (have_old_ || old_) {
    // The old file is ours to replace: its write lock has been held since
    // the build began, so no other import can be writing into it.
    if (std::rename(new_file_.c_str(), path_.c_str()) != 0)
      throw CallbookError(path_ + ": cannot put the new callbook in place (" + std::strerror(errno) +
                          "); nothing changed");
    sync_path(folder_of(path_), true);
  } else {
    install_first(new_file_, path_);
  }
  installed_ = true;
  new_file_.clear();
  let_go(new_file_lock_);
}

void CallbookBuild::fail(const std::string& what) {
  std::string reason = db_ ? sqlite3_errmsg(db_) : "out of memory";
  int code = db_ ? sqlite3_errcode(db_) : SQLITE_NOMEM;
  if (code == SQLITE_NOTADB) reason = "not an SQLite database";
  else if (code == SQLITE_READONLY) reason = "read-only";
  else if (code == SQLITE_BUSY) reason = "in use by another program";
  else if (code == SQLITE_FULL) reason = "the disk is full";
  throw CallbookError(path_ + ": " + what + " (" + reason + "); nothing changed");
}

void CallbookBuild::exec(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail("cannot write the new callbook database");
}

}  // namespace hl
