// SPDX-License-Identifier: GPL-3.0-or-later
// The moment each program asks for the station lock, watched in process
// through a fake lock: after the settings or the input file are known and
// before any station file is touched.
#include <gtest/gtest.h>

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
  lock.on_take = [&] { at_lock = station.files(); };
  for (bool refuse : {true, false}) {
    lock.refuse = refuse;
    test::ScopedChdir here(station.dir());
    PosixFileSystem fs;
    test::VirtualScreen screen{{5, 1}};
    test::FixedClock clock;
    AbsentService service;
    TovrinContext ctx{fs, screen, clock, service, no_variables(), "", &lock};
    int status = run_tovrin(ctx);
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
  screen.push_keys("DY");
  screen.push_line("OTHER/LOOKUP.TXT");
  screen.push_keys("UN");
  test::FixedClock clock;
  std::ostringstream out;
  maint::PelmorContext ctx{fs, screen, clock, no_variables(), "", out, &lock};
  EXPECT_EQ(maint::run_pelmor(ctx), 92);
  EXPECT_EQ(lock.taken, std::vector<std::string>{"OTHER/LOOKUP.TXT"});
  EXPECT_EQ(at_lock, std::vector<std::string>{"LOOKUP.TXT"});
  EXPECT_TRUE(station.files().empty());
  EXPECT_EQ(station.files("OTHER"), std::vector<std::string>{"LOOKUP.TXT"});
  EXPECT_EQ(screen.cursor(), (Position{5, 1}));
  EXPECT_EQ(screen.keys_left(), 0u);
}

}  // namespace
}  // namespace hl
