// An in-process Tovrin run on a station folder, with a virtual screen, a
// file system that fails on demand, a fixed clock and a scripted service.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "scanner/run.h"
#include "tests/support/environment.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/scripted_service.h"
#include "tests/support/station.h"
#include "tests/support/virtual_screen.h"

namespace hl::test {

class TovrinRunTest : public ::testing::Test {
 protected:
  TovrinRunTest() { service.absent_when_done(); }

  void write_parms(const std::string& hlookup = "HLOOKUP.QX", const std::string& msg_dir = "MAIL\\") {
    station.write("PARMS.QX", crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=" + hlookup, "MSG_FILE=QX*.MSG",
                                    "MSG_DIR=" + msg_dir}));
    station.make_dir("MAIL");
  }
  void write_state(long long last, long long limit = 1000) {
    station.write("LAST.HDR", " " + std::to_string(last) + "\r\n " + std::to_string(limit) + "\r\n");
  }
  void add_message(long long number, const std::vector<std::string>& lines) {
    station.write("MAIL/QX" + std::to_string(number) + ".MSG", crlf(lines));
  }
  void write_lookup(const std::vector<std::string>& lines) { station.write("HLOOKUP.QX", crlf(lines)); }
  std::string lookup() const { return station.read("HLOOKUP.QX"); }

  int run_tovrin(const std::string& tail = "") {
    ScopedChdir here(station.dir());
    TovrinContext ctx{fs, screen, clock, service, environment_of(env), tail};
    return hl::run_tovrin(ctx);
  }

  Station station;
  PosixFileSystem real;
  FaultyFileSystem fs{real};
  VirtualScreen screen{{5, 1}};
  FixedClock clock;  // 12-31-1994 23:59:59
  ScriptedService service;
  std::map<std::string, std::string> env;
};

}  // namespace hl::test
