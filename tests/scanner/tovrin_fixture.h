// An in-process Tovrin run on a station folder, with a virtual screen, a
// file system that fails on demand, a fixed clock and a scripted service.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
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

  void write_parms(const std::string& hlookup = "HLOOKUP.QX", const std::string& msg_dir = "MAIL\\",
                   const std::string& sign = "N0SYS") {
    write_parms_with({"QX_SIGN=" + sign, "H_LOOKUP_FILE=" + hlookup, "MSG_FILE=QX*.MSG", "MSG_DIR=" + msg_dir});
  }
  void write_parms_with(const std::vector<std::string>& lines) {
    station.write("PARMS.QX", crlf(lines));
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
    TovrinContext ctx{fs, screen, clock, service, environment_of(env), tail, nullptr, std::cout, errors};
    return hl::run_tovrin(ctx);
  }
  // A run on another file system (a second run after a failing one).
  int run_on(FileSystem& other, const std::string& tail = "") {
    ScopedChdir here(station.dir());
    TovrinContext ctx{other, screen, clock, service, environment_of(env), tail, nullptr, std::cout, errors};
    return hl::run_tovrin(ctx);
  }
  // Each row of a table starts from an empty station and a fresh screen.
  void clear_station() {
    for (const auto& e : std::filesystem::directory_iterator(station.dir())) std::filesystem::remove_all(e.path());
    screen = VirtualScreen{{5, 1}};
  }

  Station station;
  PosixFileSystem real;
  FaultyFileSystem fs{real};
  VirtualScreen screen{{5, 1}};
  FixedClock clock;  // 12-31-1994 23:59:59
  ScriptedService service;
  std::map<std::string, std::string> env;
  std::ostringstream errors;  // what the runs wrote on standard error
};

// A routing line of 15 February 1994 with at as its address part ("@:" form
// when at begins with a colon).
inline std::string route(const std::string& at) { return "R:940215/1200 @" + at; }

// The status line at the end of a run, as the sysop reads it on row 24.
inline std::string summary(long long headers, long long messages, long long changed) {
  std::string s = "SRV>:Tovrin ran at (23:59:59) \xFB " + std::to_string(headers) + " headers in " +
                  std::to_string(messages) + " messages " + std::to_string(changed) + " files changed";
  s.resize(79, ' ');
  return s;
}

// The first lines of TOVRIN.OUT for a station sign.
inline std::string report_header(const std::string& sign = "N0SYS") {
  return crlf({"SP " + sign + " < " + sign, "Tovrin update report >", ""});
}

inline const std::string kHyphens(66, '-');

}  // namespace hl::test
