// SPDX-License-Identifier: GPL-3.0-or-later
// The callbook database: one SQLite file holding the licences of the lists
// imported, each kept by its source and identifier; the answer for a call
// sign is derived from the licences held for it when it is asked.
#pragma once

#include <algorithm>
#include <array>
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
  long long id = 0;  // the unique system identifier (FCC); ISED has none, so 0
  int granted = 0;   // yyyymmdd, 0 when unknown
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

// The wait for a database another program is writing: one deadline for a
// whole step (opening, one lookup, taking the write lock), however many
// queries it makes; whether the step met a busy database at all.
struct BusyWait {
  long long deadline_ms = 0;  // steady clock
  bool met = false;
  void start(int wait_ms);
};

// Read-only access for lookups.
class CallbookReader {
 public:
  // nullptr when path is missing, unreadable, not SQLite or holds no callbook
  // of this version; why (when given) then says which, naming path, for the
  // sysop. busy_wait_ms bounds the whole open.
  static std::unique_ptr<CallbookReader> open(const std::string& path, std::string* why = nullptr,
                                              int busy_wait_ms = kDefaultBusyWaitMs);
  ~CallbookReader();
  CallbookReader(const CallbookReader&) = delete;
  CallbookReader& operator=(const CallbookReader&) = delete;

  enum class Result { found, not_held, failed };
  // The location of the licence granted last among those held for the call
  // sign, folded again as an import folds it, so that a database written by
  // anything else cannot put a comma or a line end into an entry.
  // failed: the database broke while reading, or stayed busy past the wait;
  // failure() then says which, naming the file.
  Result find(std::string_view call_sign, StationLocation& out);
  // false when the database broke while reading.
  bool contents(CallbookContents& out);
  const std::string& failure() const { return failure_; }

 private:
  CallbookReader(sqlite3* db, sqlite3_stmt* select, std::string path, std::unique_ptr<BusyWait> busy, int wait_ms,
                 const char* licences)
      : db_(db),
        select_(select),
        path_(std::move(path)),
        busy_(std::move(busy)),
        wait_ms_(wait_ms),
        licences_(licences) {}
  void note_failure(int code);

  sqlite3* db_;
  sqlite3_stmt* select_;
  std::string path_;
  std::unique_ptr<BusyWait> busy_;
  int wait_ms_;
  const char* licences_;  // the table or view that holds the licences in this file's layout
  std::string failure_;
};

// An import that another import installed a callbook under its feet, where
// there was none when it began: it starts again over the one now there.
class CallbookRaced : public CallbookError {
 public:
  using CallbookError::CallbookError;
};

// One change in place: everything written goes into one short transaction,
// which commit() ends; destroying the writer before that rolls it back,
// leaving the file as it was. Readers go on reading while it works and wait
// (within their busy wait) only while the commit writes. Where there is no
// callbook yet, the writer fills a new file beside it, which commit() puts
// into place only if still none is there (else CallbookRaced); it never
// removes the file at path. Raises CallbookError when the file is not a
// callbook database of this version, is read-only or stays in use past the
// wait.
class CallbookWriter {
 public:
  explicit CallbookWriter(const std::string& path, int busy_wait_ms = kDefaultBusyWaitMs);
  ~CallbookWriter();
  CallbookWriter(const CallbookWriter&) = delete;
  CallbookWriter& operator=(const CallbookWriter&) = delete;

  // Each licence held from source, in the order of call sign, then identifier.
  void for_each(std::string_view source, const std::function<void(const Licence&)>& f);
  // The licences of source held under identifier id, whatever their call sign.
  std::vector<Licence> with_id(std::string_view source, long long id);
  // Adds the licence, or replaces the one of the same identifier (without
  // one, id 0, the one of source of the same call sign without one).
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
  void bring_up_to_layout();

  std::string path_;
  std::string new_file_;    // where there was no callbook: the file filled beside it
  int new_file_lock_ = -1;  // held while new_file_ is filled
  sqlite3* db_ = nullptr;
  BusyWait busy_;
  int wait_ms_ = 0;
  sqlite3_stmt* daily_put_ = nullptr;
  sqlite3_stmt* daily_remove_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* note_ = nullptr;
  sqlite3_stmt* by_id_ = nullptr;
  long long next_keyless_ = 0;  // the number for a licence without an identifier; 0 until asked
  bool in_transaction_ = false;
  // A callbook without the dailies' table, given it at the first write.
  bool without_dailies_ = false;
};

class HeldLicences;

// A complete list of the source with identifiers (source "": none, which
// only brings the old callbook into this layout): a new callbook is built beside the one at
// path (which stays as it is for readers the whole time), holding the
// licences put here, every licence of the other sources and the notes of
// the old one; install() syncs it and renames it into place. Another import
// waits (within the busy wait) until this one has ended. Raises
// CallbookError as CallbookWriter does; destroying the build before
// install() removes only its own new file.
class CallbookBuild {
 public:
  CallbookBuild(const std::string& path, std::string source, int busy_wait_ms = kDefaultBusyWaitMs);
  ~CallbookBuild();
  CallbookBuild(const CallbookBuild&) = delete;
  CallbookBuild& operator=(const CallbookBuild&) = delete;

  // Puts a licence of the source (its id above 0); putting an identifier
  // again replaces what it held, so a record given twice keeps the later one.
  void put(const Licence& licence);
  void set_note(std::string_view key, std::string_view value);

  struct Changes {
    long long held = 0;                 // licences of the source before
    long long licences = 0, calls = 0;  // of the source now
    long long added = 0, changed = 0, removed = 0;
  };
  // Indexes the new file and counts it against the old one.
  Changes finish();
  // Puts the new file in place of the old (CallbookRaced when there was
  // none and another import has put one there meanwhile); when the list
  // changes no licence, only the notes are written into the old one.
  void install();

 private:
  [[noreturn]] void fail(const std::string& what);
  void exec(const char* sql);
  void lock_old(int busy_wait_ms);
  void release();
  void next_held();
  // Counts l against the licences held; true when it differs from them (or
  // the licences stopped coming in order).
  bool compare_with_held(const Licence& l);
  void start_building(long long up_to);
  // Binds l to the seven parameters after first.
  void bind_licence(sqlite3_stmt* s, int first, const Licence& l);
  // Writes the licences waiting in batch_.
  void append_batched();

  std::string path_, source_;
  std::string new_file_;
  int new_file_lock_ = -1;  // held while new_file_ is filled
  sqlite3* db_ = nullptr;   // the new file, with the old one attached
  sqlite3* old_ = nullptr;  // the old file, its write lock held against other imports
  bool have_old_ = false;
  bool old_previous_ = false;             // the old one is in the layout before the one by identifier
  const char* old_licences_ = "licence";  // the table or view of the old one that holds its licences
  BusyWait busy_;
  int wait_ms_ = 0;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* append_ = nullptr;
  sqlite3_stmt* append_batch_ = nullptr;  // kAppendBatch licences in one statement
  // Licences put in the order of their identifiers, waiting to be appended
  // together: a statement for each of a million and a half costs a quarter
  // of the import.
  static constexpr std::size_t kAppendBatch = 64;
  std::array<Licence, kAppendBatch> batch_;
  std::size_t batched_ = 0;
  sqlite3_stmt* note_ = nullptr;
  // The old licences of the source, compared as the new ones are put while
  // those come in the order of their identifiers.
  std::unique_ptr<HeldLicences> held_;
  bool have_held_ = false, in_order_ = true;
  Licence held_licence_;
  long long last_put_ = 0;
  Changes streamed_;
  bool unchanged_ = false;  // the same list again: only the notes are written
  bool building_ = false;   // licences are written into the new file (else all met so far are as held)
  std::vector<std::pair<std::string, std::string>> notes_;
  long long puts_ = 0, last_id_ = 0;
  bool ascending_ = true;  // every licence put had an identifier above the one before
  bool installed_ = false;
};

}  // namespace hl
