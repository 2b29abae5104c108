// Every file operation of a whole run fails in turn: each failure must end
// the run through the error trap with the injected number and the file that
// failed named, ERROR.LOG written, and the lookup and state files either
// as they were or complete and new, never partial.
#include <gtest/gtest.h>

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
  s.write("PARMS.QX", crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", std::string("MSG_FILE=") + kMsgFile,
                            "MSG_DIR=MAIL\\"}));
  s.write("LAST.HDR", " 10\r\n 1000\r\n");
  s.write("UPDATE.NOT", "W1XX\r\n");
  s.make_dir("MAIL");
}

// Full chunks and a final piece, a change in each, new stations appended,
// an update message long enough to get its trailer.
void station_with_changes(Station& s) {
  write_common(s);
  std::string file;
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
  std::string lookup, state, update, error_log, row12, row13;
  bool leftovers = false;
};

Outcome run_once(const std::function<void(Station&)>& build, const std::string& tail,
                 const std::function<void(test::FaultyFileSystem&)>& inject) {
  Station s;
  build(s);
  PosixFileSystem real;
  test::FaultyFileSystem fs(real);
  inject(fs);
  test::VirtualScreen screen({5, 1});
  test::FixedClock clock;
  test::ScriptedService service;
  service.absent_when_done();
  Outcome o;
  {
    test::ScopedChdir here(s.dir());
    TovrinContext ctx{{fs, screen, clock, [](const std::string&) { return std::nullopt; }, tail}, service};
    o.status = run_tovrin(ctx);
  }
  o.log = fs.log();
  o.lookup = s.read("HLOOKUP.QX");
  o.state = s.read("LAST.HDR");
  o.update = s.read("NETCOL.OUT");
  o.error_log = s.read("ERROR.LOG");
  o.row12 = screen.row_trimmed(12);
  o.row13 = screen.row_trimmed(13);
  o.leftovers = s.exists("HLOOKUP.TEM") || s.exists("LAST.TEM");
  return o;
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
  return "*** Tovrin *** Execution error # " + std::to_string(injected.number) + "\r\n12-31-1994 23:59:59\r\n" +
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
      Outcome o = run_once(sc.build, sc.tail,
                           [&](test::FaultyFileSystem& f) { f.fail(op, "", number, before); });
      SCOPED_TRACE("failing " + clean.log[i]);

      EXPECT_FALSE(o.leftovers);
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

      bool lookup_replaced = lookup_done < clean.log.size() && i > lookup_done;
      EXPECT_EQ(o.lookup, lookup_replaced ? clean.lookup : old_lookup);
      EXPECT_EQ(o.state, i > state_done ? clean.state : old_state);
      // A run trapped before the trailer is written leaves the update message unended.
      if (trailer == clean.log.size() || i < trailer) {
        EXPECT_EQ(o.update.find("/EX"), std::string::npos);
      }
    }
  }
}

}  // namespace
}  // namespace hl
