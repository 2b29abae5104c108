// SPDX-License-Identifier: GPL-3.0-or-later
// End-to-end: the real tovrin binary on station folders, files compared
// byte for byte. The subprocess runs on the real clock, so date and time
// are read from the report it wrote and put into the expected texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "common/text.h"
#include "tests/scanner/tovrin_fixture.h"
#include "tests/support/environment.h"
#include "tests/support/station.h"

namespace hl {
namespace {

using test::crlf;
using test::Station;
namespace fs = std::filesystem;

const std::map<std::string, std::string> kEnv = test::no_callbook({{"LC_ALL", "C.UTF-8"}});

test::RunResult run_tovrin(const Station& s, const std::vector<std::string>& args = {}) {
  return test::run_program(TOVRIN_BINARY, args, s.dir(), kEnv);
}

// Binary mode keeps CR LF as it stands, which a byte comparison needs. A file that cannot be
// opened gives an empty string and not an error, so a missing expected file shows up as a
// difference from the station's text.
std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void replace_all(std::string& s, const std::string& from, const std::string& to) {
  // The search goes on behind the text just put in, so a replacement that contains the searched
  // text is not replaced again. The searched text must not be empty, as it would be found
  // everywhere without end.
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// The moment of the run as the files show it.
struct RunMoment {
  std::string date, time, yymmdd, hhmm;
};

RunMoment moment_of(const Station& s) {
  RunMoment m;
  std::smatch found;
  std::string report = s.read("TOVRIN.OUT");
  if (std::regex_search(report, found,
                        std::regex("By Tovrin on ((\\d\\d)-(\\d\\d)-\\d\\d(\\d\\d)) at (\\d\\d:\\d\\d:\\d\\d)"))) {
    m.date = found[1];
    m.yymmdd = std::string(found[4]) + std::string(found[2]) + std::string(found[3]);
    m.time = found[5];
  }
  std::string update = s.read("NETCOL.OUT");
  if (std::regex_search(update, found, std::regex("R:\\d{6}/(\\d{4}) "))) m.hhmm = found[1];
  return m;
}

std::string expected(std::string text, const RunMoment& m) {
  replace_all(text, "{DATE}", m.date);
  replace_all(text, "{TIME}", m.time);
  replace_all(text, "{YYMMDD}", m.yymmdd);
  replace_all(text, "{HHMM}", m.hhmm);
  return text;
}

std::string station_parms() {
  return crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG", "MSG_DIR=mail\\"});
}

TEST(TovrinBinary, ExampleStationWithUpdateMessageAndEcho) {
  Station s;
  fs::copy(fs::path(SOURCE_DIR) / "examples" / "station", s.dir(), fs::copy_options::recursive);
  test::RunResult r = run_tovrin(s, {"UD", "S"});
  ASSERT_EQ(r.status, 0) << r.err;
  RunMoment m = moment_of(s);
  ASSERT_FALSE(m.date.empty());
  fs::path want = fs::path(SOURCE_DIR) / "tests" / "scanner" / "expected" / "example";
  for (const char* name : {"HLOOKUP.QX", "TOVRIN.OUT", "NETCOL.OUT", "LAST.HDR"})
    EXPECT_EQ(s.read(name), expected(read_file(want / name), m)) << name;
  EXPECT_FALSE(s.exists("ERROR.LOG"));
  EXPECT_FALSE(s.exists("HLOOKUP.TEM"));
  // Plain lines on standard output: no control sequences, no progress field.
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  // The banner is 31 characters and a line feed; on plain output it is not filled up to 79 columns
  // as on the screen.
  EXPECT_EQ(r.out.substr(0, 32), "SRV>:Tovrin V2.13F : processing\n");
  // Standard output has one blank before the date stamp, where the report file has two.
  EXPECT_NE(r.out.find("\nChanged file entry to N0ABC       .#NEW.ST.USA.NA " + m.yymmdd + "\n"), std::string::npos);
  // The three bytes are the mark in UTF-8, which the in-process tests see on the screen as the
  // single byte FB.
  EXPECT_NE(r.out.find(") \xE2\x88\x9A 9 headers in 4 messages 6 files changed\n"), std::string::npos) << r.out;
}

TEST(TovrinBinary, ReportExampleWithAChangedAndAnAppendedEntry) {
  Station s;
  s.write("PARMS.QX", station_parms());
  s.write("LAST.HDR", " 100\r\n 1000\r\n");
  std::vector<std::string> lookup = {"N0ABC       .#OLD.ST.USA.NA 940101"};
  std::vector<std::string> routing;
  for (int i = 0; i < 10; ++i) {
    std::string call = "K" + std::to_string(i) + "AAA";
    lookup.push_back(call + "       .#NCA.CA.USA.NOAM 940101");
    routing.push_back("R:941231/2300Z @:" + call + ".#NCA.CA.USA.NOAM");
  }
  s.write("HLOOKUP.QX", crlf(lookup));
  s.write("mail/QX101.MSG",
          crlf({routing[0], routing[1], routing[2], routing[3], "R:941231/2300Z 12@N0ABC.#NEW.ST.USA.NA"}));
  s.write("mail/QX102.MSG", crlf({routing[4], routing[5], routing[6], "From: N0XYZ", "To: ALL"}));
  s.write("mail/QX103.MSG", crlf({routing[7], routing[8], routing[9], "R:941231/2301Z @:N0XYZ.#REGION.ST.USA.NA #:7"}));
  test::RunResult r = run_tovrin(s, {"ud"});
  ASSERT_EQ(r.status, 0) << r.err;
  RunMoment m = moment_of(s);
  EXPECT_EQ(
      s.read("TOVRIN.OUT"),
      expected(crlf({"SP N0SYS < N0SYS", "Tovrin update report >", "", "Compared  12  headers in  3  messages",
                     "By Tovrin on {DATE} at {TIME}", "", "Tovrin Hlookup update N0ABC       .#OLD.ST.USA.NA 940101",
                     "Changed file entry to N0ABC       .#NEW.ST.USA.NA  {YYMMDD}", "",
                     "Hlookup file appended with N0XYZ       .#REGION.ST.USA.NA {YYMMDD}", ""}),
               m));
  EXPECT_EQ(s.read("NETCOL.OUT"),
            expected(crlf({"SP NETCOL < N0SYS", "Tovrin update ", "NETCOL update message",
                           "R:{YYMMDD}/{HHMM} @:N0ABC.#NEW.ST.USA.NA", "R:{YYMMDD}/{HHMM} @:N0XYZ.#REGION.ST.USA.NA",
                           "Header update generated by Tovrin.exe V2.13F :", "/EX"}),
                     m));
  lookup[0] = "N0ABC       .#NEW.ST.USA.NA {YYMMDD}";
  lookup.push_back("N0XYZ       .#REGION.ST.USA.NA {YYMMDD}");
  EXPECT_EQ(s.read("HLOOKUP.QX"), expected(crlf(lookup), m));
  EXPECT_EQ(s.read("LAST.HDR"), " 103\r\n 1000\r\n");
}

TEST(TovrinBinary, LookupFileOverOneChunk) {
  Station s;
  s.write("PARMS.QX", station_parms());
  s.write("LAST.HDR", " 5\r\n 0\r\n");
  std::string file;
  // Each line is 39 bytes, so the file has 15600 bytes before the blank lines. The first 10000
  // hold 256 whole lines, 9984 bytes, and k10001 lies among them while k10399 does not.
  for (int i = 0; i < 400; ++i) file += "k" + std::to_string(10000 + i) + "      .#old.a.b { town } 940101\r\n";
  file += "   \r\n\r\n";
  s.write("HLOOKUP.QX", file);
  s.write("mail/QX6.MSG", crlf({"R:1 @:K10001.#NEW.A.B", "R:1 @:K10399.#NEW.A.B", "R:1 @:N0XYZ.#A.B"}));
  ASSERT_EQ(run_tovrin(s).status, 0);
  RunMoment m = moment_of(s);
  // The first 10000 bytes, cut after their last line feed, come out in
  // upper case, where the entry of K10001 is found and rewritten; the rest
  // keeps its case, so the lower-case k10399 is not found and the station is
  // appended again; the trailing blank lines are gone.
  std::size_t cut = file.rfind('\n', 9999) + 1;
  // The 7 bytes taken off are the blank lines added above: three blanks and two line ends.
  std::string want = to_upper(file.substr(0, cut)) + file.substr(cut, file.size() - cut - 7);
  replace_all(want, "K10001      .#OLD.A.B { TOWN } 940101\r\n", "K10001      .#NEW.A.B { TOWN } {YYMMDD}\r\n");
  want += "K10399      .#NEW.A.B {YYMMDD}\r\nN0XYZ       .#A.B {YYMMDD}\r\n";
  EXPECT_TRUE(s.read("HLOOKUP.QX") == expected(want, m));
  EXPECT_EQ(s.read("LAST.HDR"), " 6\r\n 1000\r\n");
}

TEST(TovrinBinary, HarvestLimits) {
  // 800 entries end the harvest in the middle of a message.
  Station full;
  full.write("PARMS.QX", station_parms());
  for (int n = 0; n < 3; ++n) {
    std::vector<std::string> lines;
    for (int i = 0; i < 300; ++i) lines.push_back("R:1 @:K" + std::to_string(10000 + n * 300 + i) + ".#A.B");
    full.write("mail/QX" + std::to_string(10 + n) + ".MSG", crlf(lines));
  }
  ASSERT_EQ(run_tovrin(full, {"R9"}).status, 0);
  std::string lookup = full.read("HLOOKUP.QX");
  EXPECT_EQ(std::count(lookup.begin(), lookup.end(), '\n'), 800);
  EXPECT_NE(lookup.find("K10799      .#A.B"), std::string::npos);
  EXPECT_EQ(lookup.find("K10800"), std::string::npos);
  EXPECT_EQ(full.read("LAST.HDR"), " 12\r\n 1000\r\n");

  // The header limit is checked when an entry is stored.
  Station limited;
  limited.write("PARMS.QX", station_parms());
  limited.write("LAST.HDR", " 9\r\n 2\r\n");
  limited.write("mail/QX10.MSG",
                crlf({"R:1 @:N1AAA.#A.B", "R:1 @:N1AAA.#A.B", "R:1 @:N1BBB.#A.B", "R:1 @:N1CCC.#A.B"}));
  limited.write("mail/QX11.MSG", crlf({"R:1 @:N1DDD.#A.B"}));
  ASSERT_EQ(run_tovrin(limited).status, 0);
  RunMoment m = moment_of(limited);
  EXPECT_EQ(limited.read("HLOOKUP.QX"),
            expected(crlf({"N1AAA       .#A.B {YYMMDD}", "N1BBB       .#A.B {YYMMDD}"}), m));
  EXPECT_EQ(limited.read("LAST.HDR"), " 10\r\n 2\r\n");
}

TEST(TovrinBinary, OptionOKeepsAndExtendsTheReport) {
  Station s;
  s.write("PARMS.QX", station_parms());
  std::string old = crlf({"SP N0SYS < N0SYS", "Tovrin update report >", ""}) + std::string(2000, 'x') + "\r\n";
  s.write("TOVRIN.OUT", old);
  s.write("mail/QX3.MSG", crlf({"R:1 @:N0XYZ.#A.B"}));
  ASSERT_EQ(run_tovrin(s, {"O"}).status, 0);
  RunMoment m = moment_of(s);
  EXPECT_EQ(s.read("TOVRIN.OUT"),
            old + expected(crlf({"Compared  1  headers in  1  messages", "By Tovrin on {DATE} at {TIME}", "",
                                 "Hlookup file appended with N0XYZ       .#A.B {YYMMDD}", ""}),
                           m));
  // Without O the report starts anew.
  s.write("LAST.HDR", " 2\r\n 1000\r\n");
  s.write("mail/QX3.MSG", crlf({"R:1 @:W1AW.#C.D"}));
  ASSERT_EQ(run_tovrin(s).status, 0);
  m = moment_of(s);
  EXPECT_EQ(
      s.read("TOVRIN.OUT"),
      expected(crlf({"SP N0SYS < N0SYS", "Tovrin update report >", "", "Compared  1  headers in  1  messages",
                     "By Tovrin on {DATE} at {TIME}", "", "Hlookup file appended with W1AW        .#C.D {YYMMDD}", ""}),
               m));
}

// With UD the line holding NETCOL ends the message, so W1AW is not harvested. The update message
// would be 58 bytes of header and two lines of 28, 114 in all.
TEST(TovrinBinary, UpdateMessageSkipsNetcolLinesAndShortMessageIsDeleted) {
  Station s;
  s.write("PARMS.QX", station_parms());
  s.write("mail/QX3.MSG", crlf({"R:1 @:N0XYZ.#A.B", "R:1 @:K6ABC.#C.D", "SP NETCOL < N0SYS", "R:1 @:W1AW.#E.F"}));
  ASSERT_EQ(run_tovrin(s, {"UD"}).status, 0);
  RunMoment m = moment_of(s);
  EXPECT_EQ(s.read("HLOOKUP.QX"), expected(crlf({"N0XYZ       .#A.B {YYMMDD}", "K6ABC       .#C.D {YYMMDD}"}), m));
  // Header and two short routing lines stay under 125 bytes: no update message.
  EXPECT_FALSE(s.exists("NETCOL.OUT"));
  EXPECT_EQ(s.read("LAST.HDR"), " 3\r\n 1000\r\n");
}

TEST(TovrinBinary, MissingSettingsFile) {
  Station s;
  s.write("ERROR.LOG", "old record\r\n");
  test::RunResult r = run_tovrin(s);
  EXPECT_EQ(r.status, 53);
  EXPECT_EQ(r.err,
            "Execution Error # 53  File NOT found   { PARMS.QX }\n"
            "                  Last file opened was PARMS.QX\n"
            "tovrin: PARMS.QX: File NOT found   { PARMS.QX }\n");
  EXPECT_EQ(r.out, "SRV>:Tovrin V2.13F : processing\n");
  // The record's second line is the machine's date and time of the failure.
  const std::regex log(
      "old record\r\n\\*\\*\\* Tovrin \\*\\*\\* Execution error # 53\r\n"
      "[0-9]{2}-[0-9]{2}-[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\r\n"
      "File NOT found   \\{ PARMS\\.QX \\}\r\nLast file opened PARMS\\.QX\r\n-{66}\r\n");
  EXPECT_TRUE(std::regex_match(s.read("ERROR.LOG"), log)) << s.read("ERROR.LOG");
  EXPECT_EQ(s.files(), (std::vector<std::string>{"ERROR.LOG"}));
}

}  // namespace
}  // namespace hl

namespace hl::test {
namespace {

TEST(TovrinBinary, MissingSettingsFileEndsWithItsNumberAndTheExampleLines) {
  Station st;
  RunResult r = run_program(TOVRIN_BINARY, {}, st.dir());
  EXPECT_EQ(r.status, 53);
  EXPECT_EQ(r.out, "SRV>:Tovrin V2.13F : processing\n");
  EXPECT_EQ(r.err,
            "Execution Error # 53  File NOT found   { PARMS.QX }\n"
            "                  Last file opened was PARMS.QX\n"
            "tovrin: PARMS.QX: File NOT found   { PARMS.QX }\n");
  // The date and time are the machine's: MM-DD-YYYY hh:mm:ss.
  const std::regex record(
      "\\*\\*\\* Tovrin \\*\\*\\* Execution error # 53\r\n[0-9]{2}-[0-9]{2}-[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\r\n"
      "File NOT found   \\{ PARMS\\.QX \\}\r\nLast file opened PARMS\\.QX\r\n-{66}\r\n");
  EXPECT_TRUE(std::regex_match(st.read("ERROR.LOG"), record)) << st.read("ERROR.LOG");
  EXPECT_EQ(st.files(), std::vector<std::string>{"ERROR.LOG"});
}

TEST(TovrinBinary, CommandTailIsTheArgumentsJoinedByBlanks) {
  // Both forms must reach the program as the tail UD R 20 O, where the number after R ends before
  // the O and replaces the stored 40.
  for (const auto& args : {std::vector<std::string>{"UD", "R", "20", "O"}, std::vector<std::string>{"UD R 20 O"}}) {
    Station st;
    st.write("PARMS.QX", default_parms());
    st.write("LAST.HDR", " 40\r\n 1000\r\n");
    st.make_dir("MAIL");
    RunResult r = run_program(TOVRIN_BINARY, args, st.dir());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(st.read("LAST.HDR"), " 20\r\n 1000\r\n");
  }
}

TEST(TovrinBinary, PlainOutputCarriesNoControlBytesWhileTheFilesKeepThem) {
  Station st;
  st.write("PARMS.QX", default_parms());
  // Control bytes cannot come in through a routing line; an old entry
  // written by other means carries them into the report and the echo.
  st.write("HLOOKUP.QX", "N0AA        .#A.B\x1b[2J\x07 940101\r\n");
  st.write("MAIL/QX3.MSG", crlf({routing("N0AA.#C.D")}));
  // The stamp is taken before and after the run. If midnight fell between, the date in the file
  // could be either one, so the test is skipped.
  const std::string before = today_stamp();
  RunResult r = run_program(TOVRIN_BINARY, {"S", "UD"}, st.dir());
  if (today_stamp() != before) GTEST_SKIP() << "the date changed during the run";
  ASSERT_EQ(r.status, 0) << r.err;
  for (char ch : r.out) {
    // Where char is signed, a byte from 128 up would be negative and wrongly fail the comparison
    // with 32.
    unsigned char b = static_cast<unsigned char>(ch);
    EXPECT_TRUE(b == '\n' || b >= 32) << "byte " << int(b) << " in " << r.out;
  }
  // Byte 127 is a control character too, but passes the test for 32 and up.
  EXPECT_EQ(r.out.find('\x7f'), std::string::npos);
  EXPECT_NE(r.out.find("Compared  1  headers in  1  messages\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" 1 headers in 1 messages 1 files changed\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.rfind("SRV>:Tovrin V2.13F : processing\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Tovrin Hlookup update N0AA        .#A.B"), std::string::npos) << r.out;
  EXPECT_NE(st.read("TOVRIN.OUT").find("N0AA        .#A.B\x1b[2J\x07 940101"), std::string::npos);
  // The new address replaces the old one together with its control bytes, so the lookup file is
  // plain after the run.
  EXPECT_EQ(st.read("HLOOKUP.QX"), "N0AA        .#C.D " + before + "\r\n");
}

// The program that can stop tovrin at a chosen system call, when this
// machine has it and lets it trace.
std::string usable_strace() {
  for (const char* p : {"/usr/bin/strace", "/bin/strace"}) {
    if (!fs::exists(p)) continue;
    Station s;
    if (test::run_program(p, {"-o", "/dev/null", "/bin/true"}, s.dir()).status == 0) return p;
  }
  return {};
}

// A station whose run appends two stations and writes an update message
// long enough to keep.
void station_with_two_new_stations(Station& s) {
  s.write("PARMS.QX", station_parms());
  s.make_dir("MAIL");
  s.write("LAST.HDR", " 10\r\n 1000\r\n");
  s.write("HLOOKUP.QX", crlf({"K1ZZZ       .#Q.R 940101"}));
  s.write("MAIL/QX11.MSG",
          crlf({"R:941231/2300Z @:N0ABC.#NCA.CA.USA.NOAM", "R:941231/2300Z @:N0XYZ.#SCA.CA.USA.NOAM"}));
}

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The real process stopped at the install: SIGTERM as the new lookup file
// is renamed into place waits until its update message is out; SIGKILL
// right after the rename leaves the message in NETCOL.PND, and the next run
// sends it. Either way the message reaches NETCOL.OUT once.
TEST(TovrinBinary, SignalAtTheInstallLosesAndRepeatsNoUpdateMessage) {
  const std::string strace = usable_strace();
  if (strace.empty()) GTEST_SKIP() << "strace is missing or may not trace here";
  struct Case {
    const char* name;
    std::string inject;
    int status;          // of the stopped run
    bool message_waits;  // in NETCOL.PND after it
  } cases[] = {
      {"SIGTERM as the lookup file is renamed", "inject=rename:signal=SIGTERM:when=1", 128 + SIGTERM, false},
      // The fourth sync is the folder's, right after the rename.
      {"SIGKILL right after the rename", "inject=fsync:signal=SIGKILL:when=4", 128 + SIGKILL, true},
  };
  auto env = kEnv;
  env["ASAN_OPTIONS"] = "detect_leaks=0";  // no leak check under a tracer
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Station s;
    station_with_two_new_stations(s);
    test::RunResult stopped =
        test::run_program(strace, {"-o", "/dev/null", "-e", c.inject, TOVRIN_BINARY, "UD"}, s.dir(), env);
    EXPECT_EQ(stopped.status, c.status) << stopped.err;
    const std::string installed = s.read("HLOOKUP.QX");
    EXPECT_EQ(count_of(installed, "N0XYZ"), 1) << "the new lookup file is in place";
    EXPECT_EQ(s.read("LAST.HDR"), " 10\r\n 1000\r\n");
    EXPECT_EQ(s.exists("NETCOL.PND"), c.message_waits);
    EXPECT_EQ(count_of(s.read("NETCOL.OUT"), "/EX"), c.message_waits ? 0 : 1);

    EXPECT_EQ(run_tovrin(s, {"UD"}).status, 0);
    const std::string update = s.read("NETCOL.OUT");
    EXPECT_EQ(count_of(update, "SP NETCOL"), 1) << update;
    EXPECT_EQ(count_of(update, "@:N0XYZ.#SCA.CA.USA.NOAM\r\n"), 1) << update;
    EXPECT_TRUE(update.size() > 5 && update.substr(update.size() - 5) == "/EX\r\n") << update;
    EXPECT_FALSE(s.exists("NETCOL.PND"));
    EXPECT_EQ(s.read("HLOOKUP.QX"), installed);
  }
}

// Killed before the new lookup file is renamed into place, and the file
// rewritten by another job before the next run (the sysop's editor, here
// adding N0ABC by hand; pelmor A): the message in NETCOL.PND announces what
// was never installed. The next run drops it, does the work again and
// sends only its own message.
TEST(TovrinBinary, KillBeforeTheInstallThenAnotherJobRewritesTheLookupFileSendsTheMessageOnce) {
  const std::string strace = usable_strace();
  if (strace.empty()) GTEST_SKIP() << "strace is missing or may not trace here";
  auto env = kEnv;
  env["ASAN_OPTIONS"] = "detect_leaks=0";  // no leak check under a tracer
  Station s;
  station_with_two_new_stations(s);
  // A third station keeps the message of the run after long enough to keep.
  s.write("MAIL/QX11.MSG", crlf({"R:941231/2300Z @:N0ABC.#NCA.CA.USA.NOAM", "R:941231/2300Z @:N0XYZ.#SCA.CA.USA.NOAM",
                                 "R:941231/2300Z @:N0DEF.#WMA.MA.USA.NOAM"}));
  const std::string before = s.read("HLOOKUP.QX");
  test::RunResult stopped = test::run_program(
      strace, {"-o", "/dev/null", "-e", "inject=rename:signal=SIGKILL:when=1", TOVRIN_BINARY, "UD"}, s.dir(), env);
  EXPECT_EQ(stopped.status, 128 + SIGKILL) << stopped.err;
  ASSERT_TRUE(s.exists("NETCOL.PND"));
  EXPECT_EQ(s.read("HLOOKUP.QX"), before);
  s.remove("HLOOKUP.QX");
  s.write("HLOOKUP.QX", before + crlf({"N0ABC       .#NCA.CA.USA.NOAM 940101"}));

  EXPECT_EQ(run_tovrin(s, {"UD"}).status, 0);
  const std::string update = s.read("NETCOL.OUT");
  EXPECT_EQ(count_of(update, "SP NETCOL"), 1) << update;
  EXPECT_EQ(count_of(update, "@:N0XYZ.#SCA.CA.USA.NOAM\r\n"), 1) << update;
  EXPECT_EQ(count_of(update, "N0ABC"), 0) << update;
  EXPECT_FALSE(s.exists("NETCOL.PND"));
  EXPECT_EQ(count_of(s.read("HLOOKUP.QX"), "N0XYZ"), 1);
}

}  // namespace
}  // namespace hl::test
