// SPDX-License-Identifier: GPL-3.0-or-later
// An in-process Tovrin run on a station folder, with a virtual screen, a
// file system that fails on demand, a fixed clock and a scripted service.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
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
  void write_state(const std::string& text) { station.write("LAST.HDR", text); }
  void add_message(long long number, const std::vector<std::string>& lines) {
    station.write("MAIL/QX" + std::to_string(number) + ".MSG", crlf(lines));
  }
  void write_lookup(const std::vector<std::string>& lines) { station.write("HLOOKUP.QX", crlf(lines)); }
  void write_lookup_bytes(const std::string& bytes) { station.write("HLOOKUP.QX", bytes); }
  std::string lookup() const { return station.read("HLOOKUP.QX"); }
  std::string last_hdr() const { return station.read("LAST.HDR"); }
  std::string report() const { return station.read("TOVRIN.OUT"); }

  int run_tovrin(const std::string& tail = "") {
    ScopedChdir here(station.dir());
    TovrinContext ctx{{fs, screen, clock, environment_of(env), tail, std::cout, nullptr, errors}, service};
    return hl::run_tovrin(ctx);
  }
  // A run on another file system (a second run after a failing one).
  int run_on(FileSystem& other, const std::string& tail = "") {
    ScopedChdir here(station.dir());
    TovrinContext ctx{{other, screen, clock, environment_of(env), tail, std::cout, nullptr, errors}, service};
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
  AbsentService absent;  // for a run of a test's own making
  std::map<std::string, std::string> env;
  std::ostringstream errors;  // what the runs wrote on standard error
};

inline const std::string kStamp = "941231";  // the fixed clock's date stamp
inline const std::string kHyphens(66, '-');

inline std::string pad(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

// An H-lookup line as Tovrin writes it on the fixed date, with its CR LF.
inline std::string entry(const std::string& call, const std::string& address, const std::string& location = "",
                         const std::string& stamp = kStamp) {
  std::string tail = location.empty() ? " " + stamp : " { " + location + " } " + stamp;
  return pad(call, 12) + address + tail + "\r\n";
}

// A routing line of 30 December 1994 in the colon form.
inline std::string routing(const std::string& call_and_address) { return "R:941230/1200 @:" + call_and_address; }

// The settings write_parms() writes, as bytes.
inline std::string default_parms() {
  return crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG", "MSG_DIR=MAIL\\"});
}

// Lines of exactly 50 bytes with a lower-case location, so that the full
// chunks show where the upper-casing stopped.
inline std::string fifty(int i, const std::string& where = "boston ma") {
  char call[16];
  std::snprintf(call, sizeof call, "K%dA%03d", i / 1000, i % 1000);
  return pad(call, 12) + ".#NCA.CA.USA.NA { " + where + " } 940101\r\n";
}

inline std::string upper(std::string s) {
  for (auto& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return s;
}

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

// The last line of the report of a run that the error trap ended before
// its lookup file was installed.
inline std::string run_failed_line(const std::string& error, const std::string& file) {
  return "Tovrin run failed: " + error + " (" + file + "); none of this run's changes was installed\r\n";
}

// The "Compared" block of TOVRIN.OUT at the fixed moment.
inline std::string compared_block(long long headers, long long messages) {
  return crlf({"Compared  " + std::to_string(headers) + "  headers in  " + std::to_string(messages) + "  messages",
               "By Tovrin on 12-31-1994 at 23:59:59", ""});
}

// The ERROR.LOG record of a failure at the fixed moment (when) with the
// message of its number.
inline std::string log_record(int number, const std::string& message, const std::string& last_file,
                              const std::string& when = "12-31-1994 23:59:59") {
  std::string r =
      "*** Tovrin *** Execution error # " + std::to_string(number) + "\r\n" + when + "\r\n" + message + "\r\n";
  if (!last_file.empty()) r += "Last file opened " + last_file + "\r\n";
  return r + kHyphens + "\r\n";
}

}  // namespace hl::test
