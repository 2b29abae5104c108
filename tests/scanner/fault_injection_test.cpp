// SPDX-License-Identifier: GPL-3.0-or-later
// Every file operation of a whole run fails in turn: each failure must end
// the run through the error trap with the injected number and the file that
// failed named, ERROR.LOG written, and the lookup and state files either
// as they were or complete and new, never partial.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "scanner/run.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/scripted_service.h"
#include "tests/support/station.h"
#include "tests/support/virtual_screen.h"

namespace hl {
namespace {

using test::crlf;
using test::Station;

constexpr const char* kMsgFile = "QX*.MSG";

void write_common(Station& s) {
  // With white-pages messages, which go the update message's road.
  s.write("PARMS.QX", crlf({";TOVRIN_WP=WP @ N0NBR", "QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX",
                            std::string("MSG_FILE=") + kMsgFile, "MSG_DIR=MAIL\\"}));
  s.write("LAST.HDR", " 10\r\n 1000\r\n");
  s.write("UPDATE.NOT", "W1XX\r\n");
  s.make_dir("MAIL");
}

// Full chunks and a final piece, a change in each, new stations appended,
// an update message long enough to get its trailer, the station's own entry
// for its white-pages messages.
void station_with_changes(Station& s) {
  write_common(s);
  std::string file = "N0SYS       .#NCA.CA.USA.NOAM 940101\r\n";
  for (int i = 0; i < 300; ++i) file += "K" + std::to_string(10000 + i) + "      .#OLD.CA.USA.NOAM 940101\r\n";
  s.write("HLOOKUP.QX", file);
  s.write("MAIL/QX11.MSG", crlf({"R:941231/2300Z @:K10003.#NEW.CA.USA.NOAM", "R:941231/2300Z @:W1XX.#A.B",
                                 "R:941231/2300Z @:N0NEW.#REGION.ST.USA.NOAM"}));
  s.write("MAIL/QX12.MSG", crlf({"From: K6ABC", "R:941231/2300Z @:K10298.#NEW.CA.USA.NOAM",
                                 "R:941231/2300Z 12@K6ABC.#NCA.CA.USA.NOAM"}));
}

// A new file 150 bytes shorter than the old one (the blanks its end loses),
// and a report with nothing but its header and "Compared" block (deleted).
void station_without_changes(Station& s) {
  write_common(s);
  s.write("HLOOKUP.QX", crlf({"K6ABC       .#NCA.CA.USA.NOAM 940101"}) + std::string(150, ' '));
  s.write("MAIL/QX11.MSG", crlf({"R:941231/2300Z @:K6ABC.#NCA.CA.USA.NOAM"}));
}

struct Outcome {
  int status = -1;
  std::vector<std::string> log;
  std::string lookup, state, update, white_pages, error_log, report, row12, row13;
  bool leftovers = false;
  bool pending = false;  // the update message waits in NETCOL.PND, or the white pages' in WPUPDATE.PND
  // After a clean run on what this one left.
  std::string next_lookup, next_update, next_white_pages;
  bool next_pending = true;
};

int run_in(Station& s, FileSystem& fs, const std::string& tail, test::VirtualScreen& screen) {
  // A date of this century: white-pages readers take every year as 20YY.
  test::FixedClock clock({2026, 12, 31, 23, 59, 59});
  test::ScriptedService service;
  service.absent_when_done();
  test::ScopedChdir here(s.dir());
  TovrinContext ctx{{fs, screen, clock, [](const std::string&) { return std::nullopt; }, tail}, service};
  return run_tovrin(ctx);
}

// A clean run on what an earlier one left.
void run_clean_after(Station& s, const std::string& tail, Outcome& o) {
  PosixFileSystem real;
  test::VirtualScreen screen({5, 1});
  run_in(s, real, tail, screen);
  o.next_lookup = s.read("HLOOKUP.QX");
  o.next_update = s.read("NETCOL.OUT");
  o.next_white_pages = s.read("WPUPDATE.OUT");
  o.next_pending = s.exists("NETCOL.PND") || s.exists("WPUPDATE.PND");
}

Outcome run_once(const std::function<void(Station&)>& build, const std::string& tail,
                 const std::function<void(test::FaultyFileSystem&)>& inject, bool then_clean = false) {
  Station s;
  build(s);
  PosixFileSystem real;
  test::FaultyFileSystem fs(real);
  inject(fs);
  test::VirtualScreen screen({5, 1});
  Outcome o;
  o.status = run_in(s, fs, tail, screen);
  o.log = fs.log();
  o.lookup = s.read("HLOOKUP.QX");
  o.state = s.read("LAST.HDR");
  o.update = s.read("NETCOL.OUT");
  o.white_pages = s.read("WPUPDATE.OUT");
  o.error_log = s.read("ERROR.LOG");
  o.report = s.exists("TOVRIN.OUT") ? s.read("TOVRIN.OUT") : "";
  o.row12 = screen.row_trimmed(12);
  o.row13 = screen.row_trimmed(13);
  o.leftovers = s.exists("HLOOKUP.TEM") || s.exists("LAST.TEM");
  o.pending = s.exists("NETCOL.PND") || s.exists("WPUPDATE.PND");
  if (then_clean) run_clean_after(s, tail, o);
  return o;
}

std::string last_line(const std::string& text) {
  std::size_t end = text.size() >= 2 ? text.size() - 2 : 0;
  std::size_t from = text.rfind('\n', end == 0 ? 0 : end - 1);
  return text.substr(from == std::string::npos ? 0 : from + 1);
}

std::string op_of(const std::string& entry) { return entry.substr(0, entry.find(' ')); }

// The number injected for an operation and the report row 12 must then show.
struct Injected {
  int number;
  const char* row12;
  std::string message;  // the log record's message line
};

Injected injected_for(const std::string& op) {
  if (op == "write") return {61, "           Execution Error # 61  Disk full", "Disk full"};
  if (op == "open_writer") return {70, "           Execution Error # 70  Permission denied", "Permission denied"};
  return {57, "           Execution Error # 57  Device I/O error", "Device I/O error"};
}

std::string error_log_entry(const Injected& injected, const std::string& last_file) {
  return "*** Tovrin *** Execution error # " + std::to_string(injected.number) + "\r\n12-31-2026 23:59:59\r\n" +
         injected.message + "\r\nLast file opened " + last_file + "\r\n" + std::string(66, '-') + "\r\n";
}

// The name a failure at log entry i must report: the file of the failing
// operation as the run named it, the target of a rename, the folder of a
// listing.
std::string last_file_at(const std::vector<std::string>& log, std::size_t i) {
  std::string path = log[i].substr(log[i].find(' ') + 1);
  if (op_of(log[i]) == "rename") return path.substr(path.rfind(' ') + 1);
  if (op_of(log[i]) == "list") return split_directory(path).first;
  return path;
}

std::size_t last_index_of(const std::vector<std::string>& log, const std::string& op, const std::string& part) {
  std::size_t found = log.size();
  for (std::size_t j = 0; j < log.size(); ++j)
    if (op_of(log[j]) == op && log[j].find(part) != std::string::npos) found = j;
  return found;
}

TEST(FaultInjection, EveryFileOperationFailingInTurnEndsThroughTheErrorTrap) {
  struct Scenario {
    const char* name;
    std::function<void(Station&)> build;
    const char* tail;
  };
  const Scenario scenarios[] = {
      {"changes", station_with_changes, "UD S"},
      {"no changes", station_without_changes, "UD"},
      {"no new message", write_common, "R20"},
  };
  for (const Scenario& sc : scenarios) {
    SCOPED_TRACE(sc.name);
    Outcome clean = run_once(sc.build, sc.tail, [](test::FaultyFileSystem&) {});
    ASSERT_EQ(clean.status, 0);
    Station fresh;
    sc.build(fresh);
    const std::string old_lookup = fresh.read("HLOOKUP.QX"), old_state = fresh.read("LAST.HDR");
    // The lookup file is replaced by its rename; the state by the last
    // operation on it.
    const std::size_t trailer = last_index_of(clean.log, "open_writer", "NETCOL");
    const std::size_t lookup_done = last_index_of(clean.log, "rename", "HLOOKUP");
    const std::size_t state_done = last_index_of(clean.log, "rename", "LAST");
    ASSERT_LT(state_done, clean.log.size()) << "LAST.HDR is replaced in one step";

    for (std::size_t i = 0; i < clean.log.size(); ++i) {
      const std::string op = op_of(clean.log[i]);
      int before = 0;
      for (std::size_t j = 0; j < i; ++j) before += op_of(clean.log[j]) == op;
      const Injected injected = injected_for(op);
      const int number = injected.number;
      Outcome o = run_once(
          sc.build, sc.tail, [&](test::FaultyFileSystem& f) { f.fail(op, "", number, before); }, true);
      SCOPED_TRACE("failing " + clean.log[i]);

      EXPECT_FALSE(o.leftovers);
      bool lookup_replaced = lookup_done < clean.log.size() && i > lookup_done;
      // Nothing lost and nothing twice: the next run ends where a clean run does.
      EXPECT_EQ(o.next_lookup, clean.lookup);
      EXPECT_EQ(o.next_update, clean.update);
      EXPECT_EQ(o.next_white_pages, clean.white_pages);
      EXPECT_FALSE(o.next_pending);
      if (!lookup_replaced) {
        EXPECT_FALSE(o.pending);
      }
      if (o.status == 0) {
        // Only the final read of the lookup file is tried again.
        EXPECT_EQ(op, "read_at");
        EXPECT_EQ(o.lookup, clean.lookup);
        EXPECT_EQ(o.state, clean.state);
        continue;
      }
      ASSERT_EQ(o.status, number);
      std::string last = last_file_at(clean.log, i);
      EXPECT_EQ(o.row12, injected.row12);
      EXPECT_EQ(o.row13, "                  Last file opened was " + last);
      EXPECT_EQ(o.error_log, error_log_entry(injected, last));

      EXPECT_EQ(o.lookup, lookup_replaced ? clean.lookup : old_lookup);
      // A report this run began ends saying that it failed, and what stands.
      if (o.report.rfind("SP N0SYS", 0) == 0) {
        const bool state_saved = i > state_done;
        std::string stands = state_saved ? "this run's work was done and LAST.HDR advanced"
                             : lookup_replaced
                                 ? "this run's changes were installed in HLOOKUP.QX, LAST.HDR was not advanced"
                                 : "none of this run's changes was installed";
        EXPECT_EQ(last_line(o.report), "Tovrin run failed: error " + std::to_string(number) + " " + injected.message +
                                           " (" + last + "); " + stands + "\r\n");
      }
      EXPECT_EQ(o.state, i > state_done ? clean.state : old_state);
      // A run trapped before the trailer is written leaves the update message unended.
      if (trailer == clean.log.size() || i < trailer) {
        EXPECT_EQ(o.update.find("/EX"), std::string::npos);
      }
    }
  }
}

// The same station with a lookup file of one piece: small enough to run out
// of disk at every byte of the run's end.
void station_with_few_changes(Station& s) {
  station_with_changes(s);
  std::string file;
  for (int i = 0; i < 5; ++i) file += "K" + std::to_string(10000 + i) + "      .#OLD.CA.USA.NOAM 940101\r\n";
  s.write("HLOOKUP.QX", file);
}

TEST(FaultInjection, DiskFullAtAnyByteLeavesTheUpdateMessageWholeOrForTheNextRun) {
  Outcome clean = run_once(station_with_few_changes, "UD", [](test::FaultyFileSystem&) {});
  ASSERT_EQ(clean.status, 0);
  ASSERT_NE(clean.update.find("/EX"), std::string::npos);
  // The first budget a run gets through, in steps; then every byte of the
  // last stretch before it: the side file, the message, LAST.HDR.
  long long enough = 0;
  while (run_once(station_with_few_changes, "UD", [&](test::FaultyFileSystem& f) {
           f.disk_full_after(enough);
         }).status != 0)
    enough += 64;
  ASSERT_GT(enough, 1000);
  int ran = 0, left_for_next_run = 0;
  for (long long budget = enough - 700;; ++budget) {
    SCOPED_TRACE("disk full after " + std::to_string(budget) + " bytes");
    Outcome o = run_once(
        station_with_few_changes, "UD", [&](test::FaultyFileSystem& f) { f.disk_full_after(budget); }, true);
    ++ran;
    left_for_next_run += o.pending;
    // Never a message cut inside.
    EXPECT_TRUE(o.update.empty() || o.update == clean.update) << o.update;
    EXPECT_TRUE(o.white_pages.empty() || o.white_pages == clean.white_pages) << o.white_pages;
    EXPECT_EQ(o.next_lookup, clean.lookup);
    EXPECT_EQ(o.next_update, clean.update);
    EXPECT_EQ(o.next_white_pages, clean.white_pages);
    EXPECT_FALSE(o.next_pending);
    if (o.status == 0) break;
    EXPECT_EQ(o.status, 61);
  }
  EXPECT_GT(ran, 600);
  EXPECT_GT(left_for_next_run, 100) << "the disk filled while the message was appended";
}

// A run ended at once before an operation, as by SIGKILL (no clean-up, no
// error trap), or asked to end by SIGTERM there, in a process of its own.
// Returns how the process ended, as waitpid gives it.
int run_ended_before(const std::function<void(Station&)>& build, Station& s, const std::string& tail,
                     std::size_t operation, int sig) {
  build(s);
  pid_t child = fork();
  if (child == 0) {
    PosixFileSystem real;
    test::FaultyFileSystem fs(real);
    std::size_t seen = 0;
    fs.before_each([&](const std::string&) {
      if (seen++ == operation) {
        if (sig == SIGKILL) _exit(99);
        std::signal(sig, SIG_DFL);
        raise(sig);
      }
    });
    test::VirtualScreen screen({5, 1});
    _exit(run_in(s, fs, tail, screen));
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

TEST(FaultInjection, KilledOrTerminatedBeforeAnyOperationTheNextRunLosesAndRepeatsNoUpdateMessage) {
  const std::string tail = "UD";
  Outcome clean = run_once(station_with_changes, tail, [](test::FaultyFileSystem&) {});
  ASSERT_EQ(clean.status, 0);
  ASSERT_NE(clean.white_pages.find("/EX"), std::string::npos);
  Station fresh;
  station_with_changes(fresh);
  const std::string old_lookup = fresh.read("HLOOKUP.QX");
  for (int sig : {SIGKILL, SIGTERM}) {
    for (std::size_t i = 0; i < clean.log.size(); ++i) {
      SCOPED_TRACE(std::string(sig == SIGKILL ? "killed" : "terminated") + " before " + clean.log[i]);
      Station s;
      int how = run_ended_before(station_with_changes, s, tail, i, sig);
      if (sig == SIGKILL) {
        EXPECT_TRUE(WIFEXITED(how) && WEXITSTATUS(how) == 99);
      } else {
        EXPECT_TRUE(WIFSIGNALED(how) && WTERMSIG(how) == SIGTERM);
      }
      const std::string lookup = s.read("HLOOKUP.QX"), update = s.read("NETCOL.OUT"),
                        white_pages = s.read("WPUPDATE.OUT");
      EXPECT_TRUE(lookup == old_lookup || lookup == clean.lookup);
      if (sig == SIGTERM) {
        // The install and its message are one step: both or neither.
        EXPECT_FALSE(s.exists("NETCOL.PND"));
        EXPECT_FALSE(s.exists("WPUPDATE.PND"));
        EXPECT_EQ(update, lookup == clean.lookup ? clean.update : "");
        EXPECT_EQ(white_pages, lookup == clean.lookup ? clean.white_pages : "");
      }
      Outcome next;
      run_clean_after(s, tail, next);
      EXPECT_EQ(next.next_lookup, clean.lookup);
      EXPECT_EQ(next.next_update, clean.update);
      EXPECT_EQ(next.next_white_pages, clean.white_pages);
      EXPECT_FALSE(next.next_pending);
    }
  }
}

}  // namespace
}  // namespace hl
