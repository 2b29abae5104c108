// SPDX-License-Identifier: GPL-3.0-or-later
// The moment each program asks for the station lock, watched in process
// through a fake lock: after the settings or the input file are known and
// before any station file is touched.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "maint/pelmor.h"
#include "scanner/run.h"
#include "tests/support/fake_station_lock.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/station.h"
#include "tests/support/virtual_screen.h"

namespace hl {
namespace {

using test::crlf;

// Each variable reads as unset, so the environment of whoever runs the tests cannot steer the
// programs run in process.
Environment no_variables() {
  return [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
}

TEST(LockInProcess, TovrinAsksForTheLockOfTheConfiguredLookupFileBeforeTouchingAnything) {
  test::Station station;
  station.write("PARMS.QX", crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=DATA\\HLOOKUP.QX", "MSG_DIR=MAIL\\"}));
  station.write("MAIL/QX5.MSG", crlf({"R:941231/2300Z @:K1NEW.#X.Y"}));
  station.make_dir("DATA");
  const auto before = station.files();
  test::FakeStationLock lock;
  std::vector<std::string> at_lock;
  // The hook lists the station's files at the moment the program asks, which is what lets the test
  // tell work done before the request from work done after it.
  lock.on_take = [&] { at_lock = station.files(); };
  // The refused pass has to come first: it leaves the station as it was, so the second pass still
  // starts from the files listed in before. The accepted pass writes LAST.HDR and would spoil that
  // list.
  for (bool refuse : {true, false}) {
    lock.refuse = refuse;
    test::ScopedChdir here(station.dir());
    PosixFileSystem fs;
    test::VirtualScreen screen{{5, 1}};
    test::FixedClock clock;
    AbsentService service;
    TovrinContext ctx{{fs, screen, clock, no_variables(), "", std::cout, &lock}, service};
    int status = run_tovrin(ctx);
    // The lock receives the name just as PARMS.QX spells it, backslash included; turning it into a
    // path on the disk is left to the lock.
    EXPECT_EQ(lock.taken.back(), "DATA\\HLOOKUP.QX") << refuse;
    EXPECT_EQ(at_lock, before) << refuse;
    if (refuse) {
      EXPECT_EQ(status, 92);
      EXPECT_EQ(station.files(), before);
      EXPECT_EQ(screen.cursor(), (Position{5, 1}));
    } else {
      EXPECT_EQ(status, 0);
      EXPECT_TRUE(station.exists("LAST.HDR"));
    }
  }
}

TEST(LockInProcess, PelmorAsksForTheLockOfTheTypedInputFileAfterItsQuestions) {
  test::Station station;
  station.write("OTHER/LOOKUP.TXT", crlf({"N0XYZ       .#ABC.XX 940101", "bad line"}));
  test::FakeStationLock lock;
  std::vector<std::string> at_lock;
  lock.on_take = [&] { at_lock = station.files("OTHER"); };
  lock.refuse = true;
  test::ScopedChdir here(station.dir());
  PosixFileSystem fs;
  test::VirtualScreen screen{{5, 1}};
  // The Y as second answer leads to the question for a file name, which the pushed line answers.
  // The runs below that type DNUN push no line and work on HLOOKUP.QX.
  screen.push_keys("DY");
  screen.push_line("OTHER/LOOKUP.TXT");
  screen.push_keys("UN");
  test::FixedClock clock;
  std::ostringstream out;
  ProgramContext ctx{fs, screen, clock, no_variables(), "", out, &lock};
  EXPECT_EQ(maint::run_pelmor(ctx), 92);
  EXPECT_EQ(lock.taken, std::vector<std::string>{"OTHER/LOOKUP.TXT"});
  EXPECT_EQ(at_lock, std::vector<std::string>{"LOOKUP.TXT"});
  // files() lists a folder's own files and leaves subfolders out, so OTHER does not show here and
  // the empty list means that no output file was begun.
  EXPECT_TRUE(station.files().empty());
  EXPECT_EQ(station.files("OTHER"), std::vector<std::string>{"LOOKUP.TXT"});
  EXPECT_EQ(screen.cursor(), (Position{5, 1}));
  // With no key left over, the refusal is known to have come after the last of the questions and
  // not between two of them.
  EXPECT_EQ(screen.keys_left(), 0u);
}

// The reject-file question of an interactive run waits for the sysop
// without the station lock; once answered, the lock is taken again and the
// run reads what is on the disk then.
TEST(LockInProcess, PelmorLetsTheLockGoWhileItsRejectQuestionWaits) {
  const std::string lookup = crlf({"N0XYZ       .#ABC.XX 940101", "bad line"});
  // Both lines are valid and already in order, so a run that reads this text installs it unchanged
  // and has nothing to reject. That is why PELMOR.REJ keeps only its earlier line in that row,
  // although the answer is A.
  const std::string replaced = crlf({"K1NEW       .#X.Y 940101", "W1AW        .#NE.USA.NA 940101"});
  struct Row {
    const char* name;
    std::string answers;
    // What another job does while the lock is let go.
    std::function<void(test::Station&)> meanwhile;
    bool refused_after_the_answer;
    int status;
    // The lock is asked for once at the start and once more after each answer except Q. Two
    // questions therefore make three requests, and a run that is quit makes one.
    int questions;  // how often the question was put
    int takes;      // how often the lock was asked for
    std::string new_file;
    std::string rejects;
  } rows[] = {
      {"kill, nothing changed", "K", nullptr, false, 0, 1, 2, crlf({"N0XYZ       .#ABC.XX 940101"}),
       crlf({"bad line"})},
      {"append, nothing changed", "A", nullptr, false, 0, 1, 2, crlf({"N0XYZ       .#ABC.XX 940101"}),
       crlf({"earlier", "bad line"})},
      {"a tovrin replaced the lookup file", "A", [&](test::Station& st) { st.write("HLOOKUP.QX", replaced); }, false, 0,
       1, 2, replaced, crlf({"earlier"})},
      {"another pelmor added to the reject file: asked again", "KK",
       [](test::Station& st) { st.write("PELMOR.REJ", st.read("PELMOR.REJ") + crlf({"theirs"})); }, false, 0, 2, 3,
       crlf({"N0XYZ       .#ABC.XX 940101"}), crlf({"bad line"})},
      {"another pelmor removed the reject file: nothing to ask", "A",
       [](test::Station& st) { st.remove("PELMOR.REJ"); }, false, 0, 1, 2, crlf({"N0XYZ       .#ABC.XX 940101"}),
       crlf({"bad line"})},
      {"quit: the lock is not asked for again", "Q", nullptr, false, 0, 1, 1, "", crlf({"earlier"})},
      {"the lock is held by another job after the answer", "K", nullptr, true, 92, 1, 2, "", crlf({"earlier"})},
  };
  for (const Row& row : rows) {
    test::Station station;
    station.write("HLOOKUP.QX", lookup);
    station.write("PELMOR.REJ", crlf({"earlier"}));
    test::FakeStationLock lock;
    int releases_seen = 0;
    lock.on_release = [&] {
      // Only the first release lets the other job act. In the KK row the first K finds the reject
      // file grown by "theirs" and the question is put again; the second K finds it unchanged and
      // the run ends. Acting at each release would change the file again and bring a third
      // question with no key to answer it.
      if (row.meanwhile && releases_seen++ == 0) row.meanwhile(station);
    };
    lock.on_take = [&] {
      // The request being made is already counted in taken, and refuse is looked at after this
      // hook, so setting it here turns down the second request itself.
      if (row.refused_after_the_answer && lock.taken.size() == 2) lock.refuse = true;
    };
    test::ScopedChdir here(station.dir());
    PosixFileSystem fs;
    test::VirtualScreen screen{{5, 1}};
    screen.push_keys("DNUN" + row.answers);
    test::FixedClock clock;
    std::ostringstream out;
    ProgramContext ctx{fs, screen, clock, no_variables(), "", out, &lock};
    EXPECT_EQ(maint::run_pelmor(ctx), row.status) << row.name;
    EXPECT_EQ(lock.taken.size(), static_cast<std::size_t>(row.takes)) << row.name;
    // Each question lets the lock go once. The end of a run adds no release of its own to the
    // count, even where the lock was taken again.
    EXPECT_EQ(lock.released, row.questions) << row.name;
    int questions = 0;
    for (const auto& w : screen.writes())
      if (w.text.starts_with("Do you wish to <K>ill it")) ++questions;
    EXPECT_EQ(questions, row.questions) << row.name;
    EXPECT_EQ(station.exists("HLOOKUP.NEW") ? station.read("HLOOKUP.NEW") : "", row.new_file) << row.name;
    EXPECT_EQ(station.read("PELMOR.REJ"), row.rejects) << row.name;
    EXPECT_EQ(screen.keys_left(), 0u) << row.name;
  }
}

}  // namespace
}  // namespace hl
