// SPDX-License-Identifier: GPL-3.0-or-later
#include "callbook/service.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/callbook/uls_generator.h"
#include "callbook/database.h"
#include "common/callsign_service.h"
#include "common/text.h"
#include "tests/callbook/callbook_fixture.h"
#include "tests/callbook/licence_records.h"
#include "tests/support/environment.h"
#include "tests/support/scripted_service.h"
#include "tests/support/station.h"

namespace hl::test {
namespace {

// Records the calls a lookup makes on the way to the real service.
class Recorder : public MultiplexService {
 public:
  // Keeps a reference, so the inner service must outlive the recorder.
  explicit Recorder(MultiplexService& inner) : inner_(inner) {}
  void call(Registers& regs, std::span<const std::uint8_t> request, std::span<std::uint8_t> reply) override {
    // The inner service changes the registers in place, so the value of AX on entry has to be
    // copied before the call.
    Registers before = regs;
    inner_.call(regs, request, reply);
    // The spans only view the caller's buffers, which may be gone or reused once the lookup goes
    // on. The bytes are copied, and after the inner call, so that the reply is the answered one.
    calls.push_back({before.ax, regs.ax, std::vector<std::uint8_t>(request.begin(), request.end()),
                     std::vector<std::uint8_t>(reply.begin(), reply.end())});
  }
  struct Call {
    std::uint16_t ax_in, ax_out;
    std::vector<std::uint8_t> request, reply;
  };
  // Grows with each lookup through the same recorder; a test that makes a second lookup clears it
  // first so that its indexes start at 0 again.
  std::vector<Call> calls;

 private:
  MultiplexService& inner_;
};

class CallbookServiceTest : public CallbookTest {
 protected:
  // The licences cover the edges of the reply layout: a seven-character call, empty place and
  // postal code, a six-character code under a call that does not start with V, and a place of
  // exactly twenty characters.
  void SetUp() override {
    CallbookWriter w(db());
    put(w, "K1ABC", "BOSTON", "MA", "02101");
    put(w, "VE3XYZ", "TORONTO", "ON", "M5V3L9");
    put(w, "KA1ABCD", "SEVEN", "MA", "02101");
    put(w, "W1NOP", "", "CT", "");
    put(w, "CY0AAA", "SABLE ISLAND", "NS", "B0J1B0");
    put(w, "K2LONG", "ABCDEFGHIJKLMNOPQRST", "NY", "1");
    // Readers see nothing of the licences until this commit.
    w.commit();
  }
  // Opens the database anew on each call, so a test can get a fresh service after SetUp has
  // committed.
  std::unique_ptr<MultiplexService> service(std::uint8_t id = 0x99) {
    return std::make_unique<CallbookService>(CallbookReader::open(db()), id);
  }
};

// An empty place is dropped together with its blank, while an empty postal code leaves the blank
// after the region: W1NOP gives "CT ". CY0AAA ends the same way because its six-character code
// does not fit and is left out whole, not cut.
TEST_F(CallbookServiceTest, LookupLocationReadsWhatTheServiceAnswers) {
  const struct {
    const char* name;
    std::string call, location;
  } cases[] = {
      {"US call sign", "K1ABC", "BOSTON MA 02101"},
      {"call sign followed by blanks", "K1ABC   ", "BOSTON MA 02101"},
      {"V call sign with its six-character code in the 7-byte field", "VE3XYZ", "TORONTO ON M5V3L9"},
      {"seven characters never match the 6-byte echo", "KA1ABCD", ""},
      {"unknown call sign", "K9ZZZ", ""},
      {"empty pieces", "W1NOP", "CT "},
      {"six-character code too long for a non-V call's field", "CY0AAA", "SABLE ISLAND NS "},
      {"place of the full twenty characters", "K2LONG", "ABCDEFGHIJKLMNOPQRST NY 1"},
      {"blank call sign", "   ", ""},
  };
  for (const auto& c : cases) {
    auto s = service();
    EXPECT_EQ(lookup_location(c.call, *s, std::nullopt), c.location) << c.name;
  }
}

TEST_F(CallbookServiceTest, ReplyBytesFollowTheLayout) {
  auto s = service();
  Recorder r(*s);
  ASSERT_EQ(lookup_location("VE3XYZ", r, std::nullopt), "TORONTO ON M5V3L9");
  ASSERT_EQ(r.calls.size(), 2u);  // installation check, call-sign query; no postal-code query for V
  // AH carries the service's id and AL the function: 9900h is the installation check on id 99h,
  // and 01h in AL on return means installed.
  EXPECT_EQ(r.calls[0].ax_in, 0x9900);
  EXPECT_EQ(r.calls[0].ax_out, 0x9901);
  // The expected reply starts as blanks, so that bytes the service should leave alone are compared
  // as well.
  std::vector<std::uint8_t> expected(kReplyOneSize, ' ');
  // Takes positions counted from 1, as the layout does; hence the minus one.
  auto put = [&](std::size_t pos1, const std::string& bytes) {
    std::copy(bytes.begin(), bytes.end(), expected.begin() + static_cast<long>(pos1 - 1));
  };
  put(41, "VE3XYZ");
  // The length is given because a string built from the literal alone would stop at the 00h: seven
  // letters and the 00h make 8. The place field runs from 121 to 141, twenty characters and the
  // 00h.
  put(121, std::string("TORONTO\0", 8));
  put(142, std::string("ON\0", 3));
  // For a V call the code and its 00h take seven bytes, 145 to 151. For K1ABC below, five digits
  // and the 00h end at 150.
  put(145, std::string("M5V3L9\0", 7));
  EXPECT_EQ(r.calls[1].reply, expected);

  r.calls.clear();
  ASSERT_EQ(lookup_location("K1ABC", r, std::nullopt), "BOSTON MA 02101");
  // A call that does not start with V brings a third call, the postal-code query.
  ASSERT_EQ(r.calls.size(), 3u);
  // Blanks the whole buffer again, or bytes of VE3XYZ would stay behind the shorter K1ABC pieces.
  expected.assign(kReplyOneSize, ' ');
  put(41, "K1ABC");
  put(121, std::string("BOSTON\0", 7));
  put(142, std::string("MA\0", 3));
  put(145, std::string("02101\0", 6));
  EXPECT_EQ(r.calls[1].reply, expected);
  // The postal-code query is left unanswered: its reply stays blank.
  EXPECT_EQ(r.calls[2].request[0], 0x15);
  EXPECT_EQ(r.calls[2].reply, std::vector<std::uint8_t>(kReplyTwoSize, ' '));
}

TEST_F(CallbookServiceTest, UnknownCallGetsADifferentEchoAndNoPieces) {
  auto s = service();
  Recorder r(*s);
  EXPECT_EQ(lookup_location("K9ZZZ", r, std::nullopt), "");
  // The check and one query: once the echo differs, the lookup does not go on to the postal-code
  // query.
  ASSERT_EQ(r.calls.size(), 2u);
  EXPECT_EQ(r.calls[1].reply, std::vector<std::uint8_t>(kReplyOneSize, ' '));
}

TEST_F(CallbookServiceTest, AnswersOnlyOnItsOwnId) {
  auto s = service(0x42);
  EXPECT_EQ(lookup_location("K1ABC", *s, std::nullopt), "");         // asks on 99h
  EXPECT_EQ(lookup_location("K1ABC", *s, "66"), "BOSTON MA 02101");  // 66 = 42h
  EXPECT_EQ(lookup_location("K1ABC", *s, "&H42"), "BOSTON MA 02101");
  Registers other;
  // AH is 43h, the id next to the service's own. AX must come back as it went in, so that another
  // program on that id can answer.
  other.ax = 0x4302;
  s->call(other, {}, {});
  EXPECT_EQ(other.ax, 0x4302);
}

TEST_F(CallbookServiceTest, DatabaseBrokenAfterOpeningIsReportedAsAFailureNotAsAnUnknownCall) {
  auto s = service();
  LocationAnswer first = ask_location("K1ABC", *s, std::nullopt);
  ASSERT_EQ(first.location, "BOSTON MA 02101");
  // The first answers show a working service and an unknown call without the failure flag, so the
  // flag further down can come only from the damaged file.
  EXPECT_FALSE(first.service_failed);
  EXPECT_FALSE(ask_location("K9ZZZ", *s, std::nullopt).service_failed) << "a call not held is no failure";
  station_.write("CALLBOOK.DB", std::string(8192, 'x'));
  // K1ABC was answered before the damage and must fail now too: an earlier answer does not hide
  // the broken database.
  for (const char* call : {"VE3XYZ", "K1ABC"}) {
    LocationAnswer a = ask_location(call, *s, std::nullopt);
    EXPECT_EQ(a.location, "") << call;
    EXPECT_TRUE(a.service_failed) << call << ": every later query says so, without asking the database again";
  }
}

// The factory's choice of database.
class StationCallbookTest : public CallbookTest {
 protected:
  // True only if the installation check is answered and the lookup finds K1ABC, both on the id
  // taken from SAMAPI.
  bool present(const std::map<std::string, std::string>& vars) {
    // The station's own callbook and a relative CALLBOOK are looked for from the current folder,
    // so it has to be the station while the service opens.
    ScopedChdir here(station_.dir());
    const Environment env = environment_of(vars);
    auto s = open_station_callbook(env);
    std::uint8_t id = multiplex_id(env("SAMAPI"));
    Registers check;
    // The id goes to AH and AL stays 0: id 42h gives 4200h. The cast is needed because the shift
    // yields an int.
    check.ax = static_cast<std::uint16_t>(id << 8);
    s->call(check, {}, {});
    return check.al() == 0x01 && lookup_location("K1ABC", *s, env("SAMAPI")) == "BOSTON MA 02101";
  }
  // Whether a lookup says the callbook failed, rather than that it has no answer.
  bool failed(const std::map<std::string, std::string>& vars) {
    ScopedChdir here(station_.dir());
    const Environment env = environment_of(vars);
    auto s = open_station_callbook(env);
    return ask_location("K1ABC", *s, env("SAMAPI")).service_failed;
  }
  void make_callbook(const std::string& name) {
    CallbookWriter w(station_.path(name));
    put(w, "K1ABC", "BOSTON", "MA", "02101");
    w.commit();
  }
};

TEST_F(StationCallbookTest, ChoosesTheDatabaseFromTheEnvironmentOrTheStation) {
  // The steps build on each other: files made early stay in the station for the later checks, so
  // their order matters.
  EXPECT_FALSE(present({})) << "no database anywhere";
  make_callbook("elsewhere.db");
  EXPECT_TRUE(present({{"CALLBOOK", station_.path("elsewhere.db")}})) << "CALLBOOK names it";
  EXPECT_TRUE(present({{"CALLBOOK", "elsewhere.db"}})) << "relative to the station";
  EXPECT_TRUE(present({{"CALLBOOK", station_.path("elsewhere.db")}, {"SAMAPI", "&H42"}})) << "on SAMAPI's id";
  EXPECT_FALSE(present({})) << "CALLBOOK.DB not in the station";
  make_callbook("callbook.db");
  EXPECT_TRUE(present({})) << "callbook.db in the station, any case";
  EXPECT_TRUE(present({{"CALLBOOK", ""}})) << "empty CALLBOOK counts as unset";
  // callbook.db is in the station by now and would answer. A CALLBOOK that names a missing file
  // must not fall back to it.
  EXPECT_FALSE(present({{"CALLBOOK", station_.path("missing.db")}})) << "CALLBOOK names a missing file";
  station_.write("notes.txt", "not a database\r\n");
  EXPECT_FALSE(present({{"CALLBOOK", station_.path("notes.txt")}})) << "not SQLite";
  // A sound SQLite file with a table of its own, to tell "not a database" from "a database, but no
  // callbook".
  sqlite3* other = nullptr;
  sqlite3_open(station_.path("other.db").c_str(), &other);
  sqlite3_exec(other, "CREATE TABLE logbook(qso TEXT)", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_FALSE(present({{"CALLBOOK", station_.path("other.db")}})) << "SQLite without a callbook";
  EXPECT_FALSE(present({{"CALLBOOK", station_.dir()}})) << "a directory";

  // A station without a callbook has no service; one whose callbook cannot
  // be read has one that fails, so that the sysop can be told.
  station_.remove("callbook.db");
  EXPECT_FALSE(failed({})) << "no callbook at all";
  EXPECT_TRUE(failed({{"CALLBOOK", station_.path("missing.db")}})) << "CALLBOOK names a missing file";
  EXPECT_TRUE(failed({{"CALLBOOK", station_.path("notes.txt")}})) << "not SQLite";
  EXPECT_TRUE(failed({{"CALLBOOK", station_.path("other.db")}})) << "SQLite without a callbook";
  EXPECT_FALSE(failed({{"CALLBOOK", station_.path("elsewhere.db")}})) << "a good one";
}

}  // namespace
}  // namespace hl::test

namespace hl::test {
namespace {

// Another program's hold on the database file, as an import's commit takes it.
class WriteLock {
 public:
  explicit WriteLock(const std::string& path) {
    sqlite3_open(path.c_str(), &db_);
    // BEGIN EXCLUSIVE keeps other connections from reading as well as writing while the database
    // uses a rollback journal. held_ records whether the lock was really taken; tests check it
    // before they rely on it.
    held_ = sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~WriteLock() {
    release();
    sqlite3_close(db_);
  }
  bool held() const { return held_; }
  // May be called twice: the flag is cleared, so the destructor does not roll back again after an
  // early release.
  void release() {
    if (held_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    held_ = false;
  }

 private:
  sqlite3* db_ = nullptr;
  bool held_ = false;
};

using BusyCallbookTest = CallbookServiceTest;

// CALLBOOK_BUSY_WAIT is read as every wait is (whole seconds, blanks
// around), only capped where its milliseconds still fit; what is no wait
// leaves the 10 seconds.
TEST(CallbookBusyWait, WholeSecondsAsEveryWaitIsReadOtherwiseTenSeconds) {
  // 5000000 seconds would be 5,000,000,000 milliseconds, more than a 32-bit int holds, so the wait
  // is capped at 999999 seconds, or 999999000. The twenty-digit number is not capped but counts as
  // no wait and gives 10000.
  const struct {
    std::optional<std::string> value;
    int ms;
  } rows[] = {{std::nullopt, 10000},
              {"", 10000},
              {"0", 0},
              {" 7 ", 7000},
              {"12\t", 12000},
              {"abc", 10000},
              {"2.5", 10000},
              {"+5", 10000},
              {"-1", 10000},
              {"999999", 999999000},
              {"5000000", 999999000},
              {"99999999999999999999", 10000}};
  for (const auto& row : rows) {
    std::map<std::string, std::string> vars;
    // An unset variable is left out of the map, which keeps it apart from one set to an empty
    // string.
    if (row.value) vars[kBusyWaitVariable] = *row.value;
    EXPECT_EQ(callbook_busy_wait_ms(environment_of(vars)), row.ms) << (row.value ? *row.value : "unset");
  }
}

TEST_F(BusyCallbookTest, ReaderWaitsForAWriterThatFinishesWithinTheWait) {
  // The reader opens before the lock is taken, so the waiting happens in the query. The wait of
  // 5000 ms leaves ample room for a lock held 300 ms.
  auto reader = CallbookReader::open(db(), nullptr, 5000);
  ASSERT_TRUE(reader);
  CallbookService service(std::move(reader), 0x99);
  WriteLock lock(db());
  ASSERT_TRUE(lock.held());
  // Released from a second thread because ask_location blocks this one while it waits.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    lock.release();
  });
  LocationAnswer a = ask_location("K1ABC", service, std::nullopt);
  release.join();
  EXPECT_EQ(a.location, "BOSTON MA 02101");
  EXPECT_FALSE(a.service_failed);
}

TEST_F(BusyCallbookTest, WriterHeldPastTheWaitIsAFailureNotAnUnknownCall) {
  ScopedChdir here(station_.dir());
  const std::map<std::string, std::string> vars = {{"CALLBOOK", db()}, {"CALLBOOK_BUSY_WAIT", "0"}};
  const Environment env = environment_of(vars);
  EXPECT_EQ(callbook_busy_wait_ms(env), 0);
  // Busy when the service opens, and busy after it opened.
  for (bool lock_first : {true, false}) {
    // A pointer lets the lock be taken before or after the open. It is dropped at the end of each
    // round, so the next one starts with a free database.
    std::unique_ptr<WriteLock> lock;
    if (lock_first) lock = std::make_unique<WriteLock>(db());
    // Even on a locked database this must return a service, one that reports the failure, since
    // the loop below uses it without a check.
    auto service = open_station_callbook(env);
    if (!lock_first) lock = std::make_unique<WriteLock>(db());
    ASSERT_TRUE(lock->held());
    for (const char* call : {"K1ABC", "VE3XYZ"}) {
      LocationAnswer a = ask_location(call, *service, std::nullopt);
      EXPECT_EQ(a.location, "") << call << (lock_first ? " locked first" : " locked later");
      EXPECT_TRUE(a.service_failed) << call << (lock_first ? " locked first" : " locked later");
    }
  }
}

TEST_F(BusyCallbookTest, OpeningWaitsOnceForTheWholeOpenAndABusyDatabaseIsSaidToBeBusy) {
  constexpr int kWaitMs = 300;
  // Opening asks the database several things; a writer holding it between
  // one and three times the wait once made each of them wait the whole wait
  // and the open end as "not a readable callbook database (not an error)".
  const struct {
    const char* name;
    int hold_ms;  // -1: held past the end of the open
    bool opens;
  } rows[] = {{"not held", 0, true},
              {"released well within the wait", 100, true},
              {"held for twice the wait", 2 * kWaitMs, false},
              {"held for almost three times the wait", 3 * kWaitMs - 50, false},
              {"held throughout", -1, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<WriteLock> lock;
    std::thread release;
    // 0 takes no lock, -1 takes it without a releasing thread, and a positive time starts one. The
    // times are 100 ms, inside the wait of 300, and 600 and 850 ms, past it.
    if (row.hold_ms != 0) {
      lock = std::make_unique<WriteLock>(db());
      ASSERT_TRUE(lock->held());
      if (row.hold_ms > 0)
        release = std::thread([&lock, ms = row.hold_ms] {
          std::this_thread::sleep_for(std::chrono::milliseconds(ms));
          lock->release();
        });
    }
    std::string why;
    const auto start = std::chrono::steady_clock::now();
    auto reader = CallbookReader::open(db(), &why, kWaitMs);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The thread uses the lock through a reference, so it must end before the lock is destroyed.
    if (release.joinable()) release.join();
    lock.reset();
    EXPECT_EQ(reader != nullptr, row.opens) << why;
    if (!row.opens) {
      EXPECT_EQ(why, db() + ": busy (an import is writing it)");
      // One deadline: the open gives up at the wait, not at a multiple of it.
      EXPECT_LT(waited, std::chrono::milliseconds(2 * kWaitMs)) << "one wait for the whole open";
    }
  }
}

TEST_F(BusyCallbookTest, ImportUnderWayDoesNotKeepReadersOutUntilItCommits) {
  // With a wait of 0 a lock met by a query would show at once as a failure instead of being waited
  // out.
  auto reader = CallbookReader::open(db(), nullptr, 0);
  ASSERT_TRUE(reader);
  CallbookService service(std::move(reader), 0x99);
  {
    CallbookWriter w(db(), 0);
    put(w, "K1ABC", "SALEM", "MA", "01970");
    put(w, "N0NEW", "DENVER", "CO", "80201");
    // Readers keep the data as it was while the import is under way.
    LocationAnswer a = ask_location("K1ABC", service, std::nullopt);
    EXPECT_EQ(a.location, "BOSTON MA 02101");
    EXPECT_FALSE(a.service_failed);
    EXPECT_EQ(ask_location("N0NEW", service, std::nullopt).location, "");
    w.commit();
  }
  // The service opened before the import finds the new licence, so a reader does not stay on the
  // state it first saw.
  EXPECT_EQ(ask_location("N0NEW", service, std::nullopt).location, "DENVER CO 80201");
}

TEST(CallbookReaderTest, WhatAnotherProgramWroteIsFoldedOrRefusedOnReading) {
  Station st;
  const std::string path = st.path("CALLBOOK.DB");
  {
    // A commit without licences still creates a callbook database, which gives the raw inserts
    // below their table.
    CallbookWriter w(path);
    w.commit();
  }
  // Written behind the importer's back: commas, line ends, control and 8-bit bytes.
  auto write_raw = [&](const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
  };
  // The comma becomes a blank, line ends and control bytes go, and letters are raised: "Evil,Town"
  // CR LF "R:1" 01h reads EVIL TOWNR:1. In the postal code nothing after the 00h comes through, so
  // the final 1 is missing and "0 2" is left.
  write_raw(
      "INSERT INTO licence (call, source, id, granted, place, region, postal) VALUES ('K1EVL', 'X', 1, 0, 'Evil,Town' "
      "|| char(13, 10) || 'R:1' || char(1), "
      "'m' || char(10) || 'a', '0,2' || char(0, 13) || '1')");
  // The first twenty characters of the place end in a blank, which does not show twice in the
  // answer. MASS is cut to MA, but the nine-character code is left out whole.
  write_raw(
      "INSERT INTO licence (call, source, id, granted, place, region, postal) VALUES ('K1LNG', 'X', 2, 0, 'A much "
      "longer place than the field', 'MASS', '021011234')");
  {
    auto reader = CallbookReader::open(path);
    ASSERT_TRUE(reader);
    CallbookService service(std::move(reader), 0x99);
    EXPECT_EQ(lookup_location("K1EVL", service, std::nullopt), "EVIL TOWNR:1 MA 0 2");
    EXPECT_EQ(lookup_location("K1LNG", service, std::nullopt), "A MUCH LONGER PLACE MA ");
  }
  // The licence table is still intact; the changed application id alone must make the open fail.
  write_raw("PRAGMA application_id = 7");
  std::string why;
  EXPECT_FALSE(CallbookReader::open(path, &why));
  EXPECT_EQ(why, path + ": an SQLite database of another program, not a callbook");
}

TEST_F(CallbookServiceTest, ImportKilledWithinItsTransactionLeavesReadersTheCallbookAsBefore) {
  auto before = CallbookReader::open(db());
  ASSERT_TRUE(before);
  // An import killed half way: its changes partly in the file, its journal
  // left behind, no process holding the lock.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child opens a connection of its own, because an SQLite connection must not be used across
  // a fork.
  if (child == 0) {
    sqlite3* w = nullptr;
    sqlite3_open_v2(db().c_str(), &w, SQLITE_OPEN_READWRITE, nullptr);
    // A cache of two pages cannot hold 2000 rows of 200 characters, so SQLite has to write changed
    // pages to the file before any commit. There is no COMMIT: the file is left half changed, with
    // the journal needed to undo it.
    sqlite3_exec(w,
                 "PRAGMA cache_size = 2; BEGIN; UPDATE licence SET place = 'HALFWAY';"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                 "INSERT INTO licence (id, call, source, granted, place, region, postal) "
                 "SELECT -1000 - i, 'N' || i, 'TEST', 0, hex(randomblob(100)), 'XX', '' FROM n",
                 nullptr, nullptr, nullptr);
    // Ends the process without closing the database, which would roll the transaction back and
    // tidy up the journal. It also keeps the child from running the rest of the test.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  struct stat journal;
  // Without a journal that has content the child left nothing to undo, and the checks below would
  // pass without proving anything.
  ASSERT_EQ(::stat((db() + "-journal").c_str(), &journal), 0);
  ASSERT_GT(journal.st_size, 0);

  // Both a reader opened before the kill and one opened after it must get the old data. SQLite
  // uses the journal to undo the half-written changes when the file is next read.
  CallbookService opened_before(std::move(before), 0x99);
  EXPECT_EQ(lookup_location("K1ABC", opened_before, std::nullopt), "BOSTON MA 02101");
  std::string why;
  auto after = CallbookReader::open(db(), &why);
  ASSERT_TRUE(after) << why;
  CallbookService opened_after(std::move(after), 0x99);
  EXPECT_EQ(lookup_location("K1ABC", opened_after, std::nullopt), "BOSTON MA 02101");
  // N1 is the first licence the killed import inserted.
  EXPECT_EQ(lookup_location("N1", opened_after, std::nullopt), "");
}

}  // namespace
}  // namespace hl::test

// Through the real binaries on station folders.
namespace hl::test {
namespace {

using hl::test::today_stamp;

// The service's request and reply bytes.

using hl::test::request_one;
using hl::test::request_two;

// The bytes at 1-based positions from..to.
std::string field(const std::vector<std::uint8_t>& reply, std::size_t from, std::size_t to) {
  // Both ends are included: 41 to 46 gives six bytes. The reply must be at least as long as the
  // last position.
  return std::string(reply.begin() + static_cast<long>(from - 1), reply.begin() + static_cast<long>(to));
}

class ServiceBytesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // N1AAAA has the full six characters of the echo and a place of exactly twenty; N1B is short
    // in both, so its fields need padding.
    write_uls(st_,
              {en_record("1", "N1AAAA", "Exactly Twenty Chars", "ST", "12345"),
               en_record("2", "N1B", "Boston", "MA", "02101")},
              {hd_record("1", "N1AAAA", "A", "01/01/2020"), hd_record("2", "N1B", "A", "01/01/2020")});
    ASSERT_EQ(run_callbook(st_, {"import-fcc", "uls"}).status, 0);
    st_.write("amateur_delim.txt", kIsedHeader + ised_record("VE3ABC", "Ottawa", "ON", "K1A 0B1"));
    ASSERT_EQ(run_callbook(st_, {"import-ised", "amateur_delim.txt"}).status, 0);
    auto reader = CallbookReader::open(st_.path("CALLBOOK.DB"));
    ASSERT_TRUE(reader);
    service_ = std::make_unique<CallbookService>(std::move(reader), 0x99);
  }

  std::vector<std::uint8_t> ask(const std::string& call, Registers* out = nullptr) {
    Registers regs;
    // AH is the id 99h and AL 01h asks a query; the request bytes say which one.
    regs.ax = 0x9901;
    auto request = request_one(call);
    // Filled with blanks beforehand, so a byte the service does not write reads as 20h.
    std::vector<std::uint8_t> reply(kReplyOneSize, 0x20);
    service_->call(regs, request, reply);
    if (out) *out = regs;
    return reply;
  }

  Station st_;
  // Declared after st_, so it is destroyed first and lets go of the database before the station
  // ends.
  std::unique_ptr<CallbookService> service_;
};

TEST_F(ServiceBytesTest, InstallationCheckAnswersOnItsIdOnly) {
  Registers check;
  check.ax = 0x9900;
  service_->call(check, {}, {});
  EXPECT_EQ(check.al(), 0x01);
  EXPECT_NE(check.ah(), 0x00);

  Registers other;
  other.ax = 0x4200;
  service_->call(other, {}, {});
  EXPECT_NE(other.al(), 0x01);
}

TEST_F(ServiceBytesTest, ReplyOneCarriesEchoAndFieldsEndedBy00h) {
  // Built by count, because a literal "\0" would turn into an empty string.
  const std::string nul(1, '\0');
  auto full = ask("N1AAAA");
  EXPECT_EQ(field(full, 41, 46), "N1AAAA");
  // Twenty characters and the 00h fill the field with no padding. BOSTON below takes seven of the
  // 21 bytes and leaves fourteen blanks.
  EXPECT_EQ(field(full, 121, 141), "EXACTLY TWENTY CHARS" + nul);
  EXPECT_EQ(field(full, 142, 144), "ST" + nul);
  EXPECT_EQ(field(full, 145, 150), "12345" + nul);

  auto shorter = ask("N1B");
  EXPECT_EQ(hl::trim_blanks(field(shorter, 41, 46)), "N1B");
  EXPECT_EQ(field(shorter, 121, 141), "BOSTON" + nul + std::string(14, ' '));
  EXPECT_EQ(field(shorter, 142, 144), "MA" + nul);
  EXPECT_EQ(field(shorter, 145, 150), "02101" + nul);

  auto canadian = ask("VE3ABC");
  EXPECT_EQ(field(canadian, 41, 46), "VE3ABC");
  EXPECT_EQ(field(canadian, 121, 141), "OTTAWA" + nul + std::string(14, ' '));
  EXPECT_EQ(field(canadian, 142, 144), "ON" + nul);
  // A V call's postal field is one byte longer: six characters and the 00h end at 151, not 150.
  EXPECT_EQ(field(canadian, 145, 151), "K1A0B1" + nul);

  // Asked with the blanks the update pass may leave after the call sign.
  EXPECT_EQ(field(ask("N1B    "), 142, 144), "MA" + nul);
}

TEST_F(ServiceBytesTest, UnknownAndSevenCharacterCallSignsGetAnEchoThatDiffers) {
  // N1AAAAB begins with the held N1AAAA, and N1AAA is the start of it. Neither may be answered as
  // a match, although six bytes of echo cannot show the seventh character.
  for (const char* call : {"N0NONE", "N1AAAAB", "N1AAA", "ZZ9ZZZ"}) {
    auto reply = ask(call);
    EXPECT_NE(hl::trim_blanks(field(reply, 41, 46)), call) << call;
    EXPECT_EQ(lookup_location(call, *service_, std::nullopt), "") << call;
  }
}

TEST_F(ServiceBytesTest, PostalCodeQueryIsLeftUnanswered) {
  Registers regs;
  regs.ax = 0x9901;
  auto request = request_two("02101");
  std::vector<std::uint8_t> reply(kReplyTwoSize, 0x20);
  service_->call(regs, request, reply);
  // A 00h in the first byte would look like an answer; the blank put there beforehand has to stay
  // or at least not become 00h.
  EXPECT_NE(reply[0], 0x00);
}

TEST_F(ServiceBytesTest, LookupLocationGivesPlaceRegionAndPostalCode) {
  EXPECT_EQ(lookup_location("N1AAAA", *service_, std::nullopt), "EXACTLY TWENTY CHARS ST 12345");
  EXPECT_EQ(lookup_location("N1B", *service_, std::nullopt), "BOSTON MA 02101");
  EXPECT_EQ(lookup_location("N1B    ", *service_, std::nullopt), "BOSTON MA 02101");
  EXPECT_EQ(lookup_location("VE3ABC", *service_, std::nullopt), "OTTAWA ON K1A0B1");
  // The call is held, so the empty answer comes from the id alone.
  EXPECT_EQ(lookup_location("N1B", *service_, std::string("&H42")), "") << "service on 99h, asked on 42h";
}

}  // namespace
}  // namespace hl::test
