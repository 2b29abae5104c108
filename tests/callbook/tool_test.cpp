// SPDX-License-Identifier: GPL-3.0-or-later
// End-to-end: the real callbook and tovrin binaries on station folders.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/callbook/uls_generator.h"
#include "callbook/database.h"
#include "callbook/service.h"
#include "common/callsign_service.h"
#include "common/clock.h"
#include "common/folding.h"
#include "common/text.h"
#include "common/version.h"
#include "tests/callbook/callbook_fixture.h"
#include "tests/callbook/licence_records.h"
#include "tests/callbook/zip_file.h"
#include "tests/support/environment.h"
#include "tests/support/pty.h"
#include "tests/support/scripted_service.h"
#include "tests/support/station.h"

namespace hl::test {
namespace {

using bench::en_line;
using bench::hd_line;

// Runs the built callbook and tovrin programs on station folders and checks exit status, output
// and the files they leave. A test writes licence lists into the folder, imports them with
// callbook, then asks for the result through lookup, through a database reader or through the
// HLOOKUP.QX that tovrin rewrites. Earlier tests share a fixture with one station per test, later
// ones build a Station in the test body. Tests of refused imports keep the database's bytes from
// before the run and compare them afterwards. Tests that check a date stamp read the date on both
// sides of the run, because midnight may pass in between.
class CallbookToolTest : public CallbookTest {
 protected:
  // The program gets the station folder to work in, so relative names such as uls and CALLBOOK.DB
  // mean files of that station. A test that sets CALLBOOK passes its own copy of clean_env().
  RunResult callbook(const std::vector<std::string>& args, std::map<std::string, std::string> env = clean_env()) {
    return run_program(CALLBOOK_BINARY, args, station_.dir(), env);
  }
  // EN and HD records belong together by their number, 1 to 3 here, and all three are active. Each
  // call sign covers one rule: K1ABC has a nine-digit ZIP, VE3XYZ a Canadian postal code in the US
  // list, and KA1ABCD seven characters.
  void write_boston() {
    write_uls(
        {en_line(1, "K1ABC", "Boston", "MA", "021011234"), en_line(2, "VE3XYZ", "Toronto", "ON", "M5V 3L9"),
         en_line(3, "KA1ABCD", "Seven", "MA", "02101")},
        {hd_line(1, "", "A", "01/01/2020"), hd_line(2, "", "A", "01/01/2020"), hd_line(3, "", "A", "01/01/2020")});
  }
};

TEST_F(CallbookToolTest, ImportThenLookupShowsWhatTovrinWouldWrite) {
  write_boston();
  RunResult r = callbook({"import-fcc", "uls"});
  ASSERT_EQ(r.status, 0) << r.err;
  // KA1ABCD is among the 3 stored although lookup refuses it a location below, so the count says
  // what the database holds, not what it can answer.
  EXPECT_NE(r.out.find("3 records read, 3 call signs stored"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("database: CALLBOOK.DB"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\r'), std::string::npos) << "progress only on a terminal";
  EXPECT_EQ(r.err, "");

  // Status 1 means the lookup worked and found no location, while failures give 2. The ZIP field
  // is cut to five characters: 021011234 becomes 02101, and M5V 3L9 becomes M5V 3, where the space
  // counts as one of the five.
  const struct {
    const char* call;
    int status;
    std::string out;
  } cases[] = {
      {"K1ABC", 0, "BOSTON MA 02101\n"},
      {"k1abc", 0, "BOSTON MA 02101\n"},
      {"VE3XYZ", 0, "TORONTO ON M5V 3\n"},  // a US ZIP field keeps five characters
      {"K9ZZZ", 1, "K9ZZZ: no location\n"},
      {"KA1ABCD", 1, "KA1ABCD: no location (a call sign of more than 6 characters never gets one)\n"},
  };
  for (const auto& c : cases) {
    RunResult l = callbook({"lookup", c.call});
    EXPECT_EQ(l.status, c.status) << c.call;
    EXPECT_EQ(l.out, c.out) << c.call;
  }
}

// The variable must steer both the import and the lookup. The last call leaves it out and looks
// for CALLBOOK.DB, which the import must not have made.
TEST_F(CallbookToolTest, DatabaseNamedByCallbookVariable) {
  write_boston();
  std::map<std::string, std::string> env = clean_env();
  env["CALLBOOK"] = station_.path("elsewhere.db");
  ASSERT_EQ(callbook({"import-fcc", "uls"}, env).status, 0);
  EXPECT_FALSE(station_.exists("CALLBOOK.DB"));
  EXPECT_EQ(callbook({"lookup", "K1ABC"}, env).out, "BOSTON MA 02101\n");
  RunResult none = callbook({"lookup", "K1ABC"});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, "callbook: no callbook database at CALLBOOK.DB\n");
}

TEST_F(CallbookToolTest, FailuresSayWhyAndExitNonZero) {
  write_boston();
  ASSERT_EQ(callbook({"import-fcc", "uls"}).status, 0);
  // Comparing the whole file is stricter than a lookup: it would also show a change that leaves
  // the answers the same.
  const std::string before = station_.read("CALLBOOK.DB");
  // EN.dat stays in place, so the refusal can only come from the one absent half of the pair.
  station_.remove("uls/HD.dat");
  RunResult r = callbook({"import-fcc", "uls"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("callbook: uls: no HD.dat here"), std::string::npos) << r.err;
  EXPECT_EQ(station_.read("CALLBOOK.DB"), before);

  r = callbook({"import-ised", "nothing.txt"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cannot open"), std::string::npos) << r.err;

  r = callbook({"frobnicate", "x"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "callbook: unknown command frobnicate\nTry 'callbook --help'\n");
  EXPECT_EQ(callbook({}).status, 2);

  // This file exists and can be opened, so the failure has to come from its content and must not
  // read as if there were no database.
  station_.write("broken.db", "not a database at all");
  std::map<std::string, std::string> env = clean_env();
  env["CALLBOOK"] = station_.path("broken.db");
  r = callbook({"lookup", "K1ABC"}, env);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("not a readable callbook database"), std::string::npos) << r.err;
}

// Exit code of the child when it cannot give up root. It differs from callbook's own 0, 1 and 2,
// from 126 for a failed chdir and from 127 for a failed exec, so the test can skip instead of
// failing.
constexpr int kCannotBecomeUser = 125;

// A copy of the callbook binary that any user can run: the build folder may
// sit under a folder only its owner can enter (a clone under /root or a
// mktemp -d folder). Removed with its folder at the end.
class WorldRunnableCopy {
 public:
  // Failure is not thrown: path_ is empty when the folder, the reading or the writing did not
  // succeed, and the caller has to test path() before using the copy.
  WorldRunnableCopy() {
    // mkdtemp writes the chosen name over the X characters, so it needs a string of its own that
    // can be changed, not a literal.
    std::string tmpl = "/tmp/callbook-bin-XXXXXX";
    if (!mkdtemp(tmpl.data())) return;
    dir_ = tmpl;
    // mkdtemp makes the folder with mode 0700. Without this the ordinary user could not pass
    // through it to reach the binary.
    chmod(dir_.c_str(), 0755);
    std::ifstream in(CALLBOOK_BINARY, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    path_ = dir_ + "/callbook";
    int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0755);
    bool ok = fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    // The descriptor must be closed before the copy is run: Linux refuses to execute a file that
    // is still open for writing.
    if (fd >= 0) close(fd);
    // A binary that could not be read leaves bytes empty, and writing zero bytes counts as
    // success, so emptiness is tested as well.
    if (!ok || bytes.empty()) path_.clear();
  }
  // The file goes first because rmdir removes only an empty folder.
  ~WorldRunnableCopy() {
    if (!path_.empty()) unlink(path_.c_str());
    if (!dir_.empty()) rmdir(dir_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string dir_, path_;
};

// Runs the import as an ordinary user: root may write any file.
int import_as_user(const std::string& dir, std::string& err) {
  // Lives until this function returns, after waitpid, so the file is still there when the child
  // executes it.
  WorldRunnableCopy binary;
  if (binary.path().empty()) return -1;
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    // The child's standard error becomes the pipe. The two original descriptors are then closed,
    // so that descriptor 2 is the only write end the child keeps.
    dup2(pipe_fds[1], 2);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    // Entered before the user changes: the folders above may be private.
    if (chdir(dir.c_str()) != 0) _exit(126);
    // The order matters: groups and group id need root's rights, and setuid gives those up for
    // good. A test run that is not root skips all three calls, since file modes already bind it.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
      _exit(kCannotBecomeUser);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    // A CALLBOOK inherited from the tester's shell would send the import to another file than the
    // station's CALLBOOK.DB.
    unsetenv("CALLBOOK");
    // execl takes a variable argument list, so the end marker has to be a null of pointer type.
    // The call returns only when it failed.
    execl(binary.path().c_str(), binary.path().c_str(), "import-fcc", "uls", static_cast<char*>(nullptr));
    // _exit ends the child without running the exit handlers or flushing the stream buffers it
    // inherited from the test process.
    _exit(127);
  }
  // The parent's own write end must be closed first. While it is open, read would never report the
  // end of the data and the loop below would wait for ever.
  close(pipe_fds[1]);
  char buf[512];
  // The pipe is emptied before waitpid. Waiting first could block both sides if the child wrote
  // more than the pipe holds.
  for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) err.append(buf, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // The result is callbook's exit status, or one of the child's codes 125 to 127, or 128 when a
  // signal ended it. A result of -1 comes only from the early returns above, before any child was
  // started.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

TEST_F(CallbookToolTest, ReadOnlyDatabaseIsRefusedUnchanged) {
  // The database starts with another station than the import that follows brings, so an import
  // that did go through would change the file.
  write_uls({en_line(1, "K1OLD", "Old", "MA", "01001")}, {hd_line(1, "", "A", "01/01/2020")});
  ASSERT_EQ(callbook({"import-fcc", "uls"}).status, 0);
  write_boston();
  const std::string before = station_.read("CALLBOOK.DB");
  // The file loses its write permission for everyone, its owner included. The folder stays open to
  // enter and read, so the import reaches the database and is stopped by the file's mode alone.
  chmod(station_.path("CALLBOOK.DB").c_str(), 0444);
  chmod(station_.dir().c_str(), 0755);
  std::string err;
  int status = import_as_user(station_.dir(), err);
  // The test for -1 comes before the skip: not being able to copy the binary is a failure, not
  // being able to change the user is a reason to skip.
  ASSERT_NE(status, -1) << "cannot copy the callbook binary to a folder every user can reach";
  if (status == kCannotBecomeUser) GTEST_SKIP() << "root cannot become the ordinary user 65534 here";
  EXPECT_EQ(status, 2);
  EXPECT_EQ(err, "callbook: CALLBOOK.DB: the callbook database is read-only; nothing changed\n");
  EXPECT_EQ(station_.read("CALLBOOK.DB"), before);
}

TEST_F(CallbookToolTest, ProgressIsShownOnATerminal) {
  station_.make_dir("uls");
  bench::generate_uls(uls_dir(), 70000);  // past the first progress step
  // The counterpart of the checks that a pipe gets no carriage return: here the output is a
  // terminal, so the progress text must appear. CALLBOOK is taken out of the environment so that
  // the database stays in the station.
  TerminalRun r = run_on_terminal(CALLBOOK_BINARY, {"import-fcc", "uls"}, station_.dir(), 0, 0, 0, unset({"CALLBOOK"}));
  const std::string& out = r.output;
  ASSERT_EQ(r.status, 0) << out;
  // The carriage return brings the cursor back to the start of the line, so each progress text
  // overwrites the one before.
  EXPECT_NE(out.find("\rEN.dat: "), std::string::npos) << out;
  EXPECT_NE(out.find("% "), std::string::npos) << out;
  EXPECT_NE(out.find("call signs stored"), std::string::npos) << out;
}

// tovrin with the station's callbook: new entries carry their location.
TEST_F(CallbookToolTest, HelpAndVersionGoToStandardOutputAndExitZero) {
  RunResult help = callbook({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  // Each of these texts must occur somewhere in the help. Order and layout are left free, so the
  // wording around them can change without touching the test.
  for (const char* mentioned :
       {"import-fcc [--force] PATH", "import-fcc-daily PATH", "--force", "l_amat.zip", "l_am_<day>.zip",
        "amateur_delim.zip", "lookup CALL", "info", "Exit status: 0", "1 lookup found no location", "2 wrong use"})
    EXPECT_NE(help.out.find(mentioned), std::string::npos) << mentioned << " in\n" << help.out;
  RunResult version = callbook({"--version"});
  EXPECT_EQ(version.status, 0);
  // The line is built from the package constants, so a new version number needs no change here.
  EXPECT_EQ(version.out, std::string("callbook (") + hl::kPackageName + ") " + hl::kPackageVersion + "\n");
  EXPECT_EQ(version.err, "");
  // For wrong use the streams swap roles: standard output stays empty and the message goes to
  // standard error.
  RunResult wrong = callbook({"--frobnicate"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.out, "");
  EXPECT_EQ(wrong.err, "callbook: unknown option --frobnicate\nTry 'callbook --help'\n")
      << "wrong use names the word and points at the help";
}

// The first half runs before any import, so lookup and info both meet an empty station and must
// report it without creating the file.
TEST_F(CallbookToolTest, LookupIgnoresAnSsidAndSaysWhenThereIsNoDatabase) {
  RunResult none = callbook({"lookup", "K1ABC"});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, "callbook: no callbook database at CALLBOOK.DB\n");
  RunResult info = callbook({"info"});
  EXPECT_EQ(info.status, 2);
  EXPECT_EQ(info.err, "callbook: no callbook database at CALLBOOK.DB\n");
  EXPECT_FALSE(station_.exists("CALLBOOK.DB")) << "looking creates no database";

  write_boston();
  ASSERT_EQ(callbook({"import-fcc", "uls"}).status, 0);
  // The three spellings cover a suffix of one digit, lower case with a suffix of two digits, and
  // blanks around the call. All must lead to the entry stored as K1ABC.
  for (const char* call : {"K1ABC-1", "k1abc-15", " K1ABC-0 "}) {
    RunResult l = callbook({"lookup", call});
    EXPECT_EQ(l.status, 0) << call;
    EXPECT_EQ(l.out, "BOSTON MA 02101\n") << call;
  }
}

TEST_F(CallbookToolTest, InfoSaysWhereWhatAndHowOld) {
  // K1ABC has two active licences. Info must therefore count 4 licences, these three and the ISED
  // one imported below, but only 3 call signs: K1ABC, W1XYZ and VE3AAA.
  const std::string en = en_line(1, "K1ABC", "Boston", "MA", "02101") + en_line(2, "K1ABC", "Old", "MA", "02102") +
                         en_line(3, "W1XYZ", "Salem", "MA", "01970");
  const std::string hd =
      hd_line(1, "", "A", "01/01/2020") + hd_line(2, "", "A", "01/01/2010") + hd_line(3, "", "A", "01/01/2020");
  // The counts file dates the data: twelve days before the test runs.
  std::time_t dated = std::time(nullptr) - std::time_t{12} * 86400;
  std::tm tm{};
  gmtime_r(&dated, &tm);
  char date[64];
  // Only the day, month and year are filled in. The time and the zone are fixed text in the
  // format, so the line always names noon.
  std::strftime(date, sizeof date, "File Creation Date: %a %b %d 12:00:00 EST %Y", &tm);
  ASSERT_TRUE(
      write_zip(station_.path("l_amat.zip"), {{"counts", std::string(date) + "\r\n"}, {"EN.dat", en}, {"HD.dat", hd}}));
  RunResult r = callbook({"import-fcc", "l_amat.zip"});
  ASSERT_EQ(r.status, 0) << r.err;
  station_.write("amateur_delim.txt",
                 "callsign;first_name;surname;address_line;city;prov_cd;postal_code\r\n"
                 "VE3AAA;A;B;1 Rd;Ottawa;ON;K1A 0B1\r\n");
  // The ISED text carries no date of its own, so its age is counted from this import and must be 0
  // days, while the FCC list is 12 days old by its counts file.
  ASSERT_EQ(callbook({"import-ised", "amateur_delim.txt"}).status, 0);

  RunResult info = callbook({"info"});
  EXPECT_EQ(info.status, 0) << info.err;
  for (const std::string& line :
       {std::string("database: CALLBOOK.DB\n"), std::string("call signs: 3\n"), std::string("licences: 4\n"),
        std::string("FCC weekly list: imported "), std::string("counts file: ") + hl::fold_text(date),
        std::string("data 12 days old (the date of its counts file)"), std::string("ISED list: imported "),
        std::string("data 0 days old (since the import)")})
    EXPECT_NE(info.out.find(line), std::string::npos) << line << " in\n" << info.out;
  EXPECT_EQ(info.out.find("FCC daily file"), std::string::npos) << "no daily imported yet";
}

TEST_F(CallbookToolTest, PublishedArchivesImportAndADailyArchiveIsNotTakenForTheWeeklyList) {
  // Both archives have members named EN.dat and HD.dat and no counts file, so the names of the
  // members cannot tell a weekly list from a daily one.
  ASSERT_TRUE(
      write_zip(station_.path("l_amat.zip"),
                {{"EN.dat", en_line(1, "K1ABC", "Boston", "MA", "02101") + en_line(2, "K1DEF", "Salem", "MA", "01970")},
                 {"HD.dat", hd_line(1, "", "A", "01/01/2020") + hd_line(2, "", "A", "01/01/2020")}}));
  ASSERT_TRUE(write_zip(station_.path("l_am_tue.zip"), {{"EN.dat", en_line(1, "K1ABC", "Lynn", "MA", "01901")},
                                                        {"HD.dat", hd_line(1, "", "A", "01/01/2020")}}));
  ASSERT_EQ(callbook({"import-fcc", "l_amat.zip"}).status, 0);
  // Taken after the weekly import. The refused import of the daily archive must leave these bytes
  // alone, or K1DEF, which the daily does not name, might be lost.
  const std::string before = station_.read("CALLBOOK.DB");
  RunResult wrong = callbook({"import-fcc", "l_am_tue.zip"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("import it with callbook import-fcc-daily"), std::string::npos) << wrong.err;
  EXPECT_EQ(station_.read("CALLBOOK.DB"), before);
  RunResult daily = callbook({"import-fcc-daily", "l_am_tue.zip"});
  ASSERT_EQ(daily.status, 0) << daily.err;
  // Licence 1 is in both archives with another town, which makes one change. Licence 2 is not in
  // the daily, and a daily says nothing of what it leaves out, so nothing is removed and K1DEF
  // still answers below.
  EXPECT_NE(daily.out.find("licences added 0, changed 1, removed 0"), std::string::npos) << daily.out;
  EXPECT_EQ(callbook({"lookup", "K1ABC"}).out, "LYNN MA 01901\n");
  EXPECT_EQ(callbook({"lookup", "K1DEF"}).out, "SALEM MA 01970\n");
}

TEST_F(CallbookToolTest, DatabaseOfTheEarlierLayoutIsRefusedWithAWordOnWhatToDo) {
  {
    // The block closes this connection before callbook runs, so no lock and no unwritten page of
    // the test itself gets in the way.
    sqlite3* old = nullptr;
    ASSERT_EQ(sqlite3_open(db().c_str(), &old), SQLITE_OK);
    // The file carries the callbook's application id but no user_version, and one station table
    // with a single row for each call. The id makes it recognisable as a callbook, so the refusal
    // can speak of an earlier version and not of a foreign file.
    sqlite3_exec(old,
                 "PRAGMA application_id = 1212957506;"
                 "CREATE TABLE station (call TEXT PRIMARY KEY NOT NULL, place TEXT NOT NULL, region TEXT NOT NULL,"
                 " postal TEXT NOT NULL, source TEXT NOT NULL) WITHOUT ROWID;"
                 "INSERT INTO station VALUES ('K1ABC', 'BOSTON', 'MA', '02101', 'FCC')",
                 nullptr, nullptr, nullptr);
    sqlite3_close(old);
  }
  write_boston();
  const std::string before = station_.read("CALLBOOK.DB");
  // Two commands that write and two that only read: all four must refuse in the same words, and
  // the comparison after the loop shows that none of them converted or touched the file.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"import-fcc", "uls"}, {"import-fcc-daily", "uls"}, {"lookup", "K1ABC"}, {"info"}}) {
    RunResult r = callbook(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_NE(r.err.find("CALLBOOK.DB: a callbook of an earlier version"), std::string::npos)
        << args[0] << ": " << r.err;
    EXPECT_NE(r.err.find("import the lists again"), std::string::npos) << args[0] << ": " << r.err;
  }
  EXPECT_EQ(station_.read("CALLBOOK.DB"), before);
}

class TovrinWithCallbookTest : public CallbookToolTest {
 protected:
  // Sets up one message that names three stations, none of them in HLOOKUP.QX yet, so tovrin has
  // to append three entries. No callbook is made here: each test brings its own, good or broken.
  void SetUp() override {
    station_.write("PARMS.QX",
                   crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG", "MSG_DIR=mail\\"}));
    // The first number is 100 and the message file is number 101, which makes it new to the run.
    station_.write("LAST.HDR", " 100\r\n 1000\r\n");
    // The message does not name W1AW, so this entry must come out with its old stamp and its own
    // location, whatever the callbook says.
    station_.write("HLOOKUP.QX", crlf({"W1AW        .#WMA.MA.USA.NOAM { NEWINGTON CT 06111 } 940215"}));
    // The header lines show two ways of naming a station, with and without a number before the @
    // sign. K9ZZZ is the one that no test gives a committed location.
    station_.write("mail/QX101.MSG", crlf({"R:941231/0901Z @:K1ABC.#EMA.MA.USA.NOAM #:2210",
                                           "R:941231/0845Z 9912@VE3XYZ.#SCON.ON.CAN.NOAM",
                                           "R:941231/0830Z @:K9ZZZ.#NIL.IL.USA.NOAM", "From: K1ABC", "", "Hello"}));
  }
  RunResult tovrin(std::map<std::string, std::string> env = clean_env()) {
    return run_program(TOVRIN_BINARY, {}, station_.dir(), env);
  }
  // The stamp tovrin writes: the system date of the run.
  std::string expected_lookup(const std::string& stamp, bool located) {
    // The old entry comes first, then the new ones in the order of the header lines. The call is
    // padded to 12 columns before the dot: K1ABC takes seven blanks, VE3XYZ six.
    return crlf({"W1AW        .#WMA.MA.USA.NOAM { NEWINGTON CT 06111 } 940215",
                 std::string("K1ABC       .#EMA.MA.USA.NOAM ") + (located ? "{ BOSTON MA 02101 } " : "") + stamp,
                 std::string("VE3XYZ      .#SCON.ON.CAN.NOAM ") + (located ? "{ TORONTO ON M5V3L9 } " : "") + stamp,
                 "K9ZZZ       .#NIL.IL.USA.NOAM " + stamp});
  }
  void expect_lookup_file(bool located, const std::string& day_before, const std::string& day_after) {
    std::string got = station_.read("HLOOKUP.QX");
    // The later date is accepted only when the date really changed during the run. Otherwise the
    // comparison below is the one that fails and prints both texts.
    if (day_before != day_after && got == expected_lookup(day_after, located)) return;  // ran over midnight
    EXPECT_EQ(got, expected_lookup(day_before, located));
  }
};

TEST_F(TovrinWithCallbookTest, AppendedEntriesCarryTheirLocation) {
  // The rows go in through the writer class and not through an import, so the postal code is given
  // as it is to be shown, M5V3L9 with all six characters. The writer stays open during the run,
  // and the commit is what makes its rows visible.
  CallbookWriter w(station_.path("CALLBOOK.DB"));
  put(w, "K1ABC", "BOSTON", "MA", "02101");
  put(w, "VE3XYZ", "TORONTO", "ON", "M5V3L9");
  w.commit();
  SystemClock clock;
  std::string before = yymmdd(clock.now());
  RunResult r = tovrin();
  std::string after = yymmdd(clock.now());
  ASSERT_EQ(r.status, 0) << r.err;
  expect_lookup_file(true, before, after);
  EXPECT_FALSE(station_.exists("ERROR.LOG"));
}

TEST_F(TovrinWithCallbookTest, BrokenDatabaseCountsAsNoService) {
  // The text looks like the start of an SQLite file, but the literal's closing zero is not copied,
  // so the sixteenth byte is 0x7f and the header does not match. Tovrin must then finish as if
  // there were no callbook.
  station_.write("CALLBOOK.DB", "SQLite format 3" + std::string(5000, '\x7f'));
  SystemClock clock;
  std::string before = yymmdd(clock.now());
  RunResult r = tovrin();
  std::string after = yymmdd(clock.now());
  ASSERT_EQ(r.status, 0) << r.err;
  expect_lookup_file(false, before, after);
  EXPECT_FALSE(station_.exists("ERROR.LOG"));
}

TEST_F(TovrinWithCallbookTest, RunDuringAnImportStillGetsItsLocations) {
  {
    // The writer is confined to this block so that it has let go of the file before the loop opens
    // its own connections.
    CallbookWriter w(station_.path("CALLBOOK.DB"));
    put(w, "K1ABC", "BOSTON", "MA", "02101");
    put(w, "VE3XYZ", "TORONTO", "ON", "M5V3L9");
    w.commit();
  }
  SystemClock clock;
  const std::string original = station_.read("HLOOKUP.QX");
  const struct {
    const char* name;
    bool committing;  // the import's commit holds the file for a moment; else it is still reading and writing
  } rows[] = {{"import under way", false}, {"import committing", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The run of the first row appends its entries to HLOOKUP.QX. Both files are put back so that
    // the second row finds the message new and the entries absent again.
    station_.write("HLOOKUP.QX", original);
    station_.write("LAST.HDR", " 100\r\n 1000\r\n");
    std::unique_ptr<CallbookWriter> import;
    sqlite3* commit = nullptr;
    if (row.committing) {
      sqlite3_open(station_.path("CALLBOOK.DB").c_str(), &commit);
      // An exclusive transaction shuts readers out, as a commit does at its last step, and here
      // lasts long enough for the run to meet it. Nothing is written, so the rollback later only
      // releases the lock.
      ASSERT_EQ(sqlite3_exec(commit, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    } else {
      import = std::make_unique<CallbookWriter>(station_.path("CALLBOOK.DB"), 0);
      // This row is never committed. The expected file shows K9ZZZ without a location, so the run
      // must see the state before the import and not the import's unfinished work.
      put(*import, "K9ZZZ", "CHICAGO", "IL", "60601");
    }
    // Holds the lock for 700 ms while tovrin is already running. The locations are still expected,
    // so tovrin has to wait for the file and not give up at the first busy answer. In the other
    // row commit is null and the thread only sleeps.
    std::thread finish([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      if (commit) sqlite3_exec(commit, "ROLLBACK", nullptr, nullptr, nullptr);
    });
    std::string before = yymmdd(clock.now());
    RunResult r = tovrin();
    std::string after = yymmdd(clock.now());
    // Joining comes first, because the thread still uses the commit connection that is closed
    // below. It also has to come before the ASSERT: leaving the scope with a thread not joined
    // would end the whole test program.
    finish.join();
    import.reset();
    // In the row without a committing import the handle is null, which sqlite3_close accepts and
    // ignores.
    sqlite3_close(commit);
    ASSERT_EQ(r.status, 0) << row.name << ": " << r.err;
    expect_lookup_file(true, before, after);
  }
}

}  // namespace
}  // namespace hl::test

// Through the real binaries on station folders.
namespace hl::test {
namespace {

using hl::test::today_stamp;

// The lookup command and where the database is.

TEST(CallbookTool, LookupPrintsTheLocationTovrinWouldWriteOrSaysThereIsNone) {
  Station st;
  // N1EXP has the same kind of address as N1LK and differs in its HD status, E instead of A. A
  // location for it could only mean that the status was not looked at.
  write_uls(st,
            {en_record("1", "N1LK", "Look Town", "ST", "12345"), en_record("2", "N1EXP", "Gone", "ST", "12345"),
             en_record("3", "KC1ABCD", "Seven", "ST", "12345")},
            {hd_record("1", "N1LK", "A", "01/01/2020"), hd_record("2", "N1EXP", "E", "01/01/2020"),
             hd_record("3", "KC1ABCD", "A", "01/01/2020")});
  ASSERT_EQ(run_callbook(st, {"import-fcc", "uls"}).status, 0);

  RunResult found = run_callbook(st, {"lookup", "N1LK"});
  EXPECT_EQ(found.status, 0);
  EXPECT_EQ(found.out, "LOOK TOWN ST 12345\n");
  RunResult lower = run_callbook(st, {"lookup", "n1lk"});
  EXPECT_EQ(lower.out, "LOOK TOWN ST 12345\n");
  // Three reasons for having no location: the licence is not active, the call is not in the list,
  // the call has more than six characters. The last line of the loop asks for some word on either
  // stream, so silence fails too.
  for (const char* call : {"N1EXP", "N0NONE", "KC1ABCD"}) {
    RunResult none = run_callbook(st, {"lookup", call});
    EXPECT_NE(none.status, 0) << call;
    EXPECT_EQ(none.out.find("TOWN"), std::string::npos) << call;
    EXPECT_EQ(none.out.find("SEVEN"), std::string::npos) << call;
    EXPECT_FALSE((none.out + none.err).empty()) << call;
  }
}

TEST(CallbookTool, WrongUseNamesTheWordPointsAtTheHelpAndExitsNonZero) {
  Station st;
  // A command that takes one argument must say how many it was given when there are too many.
  // import-fcc-daily has no --force option, so that word counts as a path and the message says 2.
  const struct {
    std::vector<std::string> args;
    const char* said;  // the first line on standard error
  } uses[] = {{{}, "usage: callbook import-fcc [--force] PATH"},
              {{"import-fcc"}, "callbook: import-fcc takes one PATH"},
              {{"import-ised"}, "callbook: import-ised takes one PATH"},
              {{"import-fcc-daily", "--force", "uls"}, "callbook: import-fcc-daily takes one PATH (given 2)"},
              {{"lookup"}, "callbook: lookup takes one CALL"},
              {{"export", "x"}, "callbook: unknown command export"},
              {{"lookup", "N1A", "N1B"}, "callbook: lookup takes one CALL (given 2)"},
              {{"--export"}, "callbook: unknown option --export"}};
  for (const auto& use : uses) {
    RunResult r = run_callbook(st, use.args);
    std::string row =
        use.args.empty() ? "(none)" : use.args[0] + " with " + std::to_string(use.args.size() - 1) + " arguments";
    EXPECT_EQ(r.status, 2) << row;
    // Cuts the output at the first line end. With no line end at all, find gives npos and substr
    // returns the whole text, so the comparison still holds.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), use.said) << row;
    // Without arguments the full usage text follows the first line, so only that line is compared.
    // The other rows must match to the last character, pointer to the help included.
    if (!use.args.empty()) {
      EXPECT_EQ(r.err, std::string(use.said) + "\nTry 'callbook --help'\n") << row;
    }
    // The arguments have to be judged before the database is opened for writing, or wrong use
    // would leave an empty callbook behind.
    EXPECT_FALSE(st.exists("CALLBOOK.DB")) << row;
  }
}

TEST(CallbookTool, CallbookVariableNamesTheFileElseCallbookDbInTheCurrentDirectory) {
  Station st;
  st.make_dir("cb");
  // The same call gets a different town in each list, so the town in an answer tells which
  // database gave it.
  write_uls(st, {en_record("1", "N1VAR", "Var Town", "ST", "11111")}, {hd_record("1", "N1VAR", "A", "01/01/2020")},
            "var");
  write_uls(st, {en_record("2", "N1VAR", "Here Town", "ST", "22222")}, {hd_record("2", "N1VAR", "A", "01/01/2020")},
            "here");
  const std::string named = st.path("cb/MY.DB");

  ASSERT_EQ(run_callbook(st, {"import-fcc", "var"}, {{"CALLBOOK", named}}).status, 0);
  EXPECT_TRUE(st.exists("cb/MY.DB"));
  EXPECT_FALSE(st.exists("CALLBOOK.DB"));
  EXPECT_NE(run_callbook(st, {"lookup", "N1VAR"}).status, 0) << "no CALLBOOK and no CALLBOOK.DB: no database";

  ASSERT_EQ(run_callbook(st, {"import-fcc", "here"}).status, 0);
  EXPECT_TRUE(st.exists("CALLBOOK.DB"));
  EXPECT_EQ(run_callbook(st, {"lookup", "N1VAR"}).out, "HERE TOWN ST 22222\n");
  EXPECT_EQ(run_callbook(st, {"lookup", "N1VAR"}, {{"CALLBOOK", named}}).out, "VAR TOWN ST 11111\n");
  // CALLBOOK.DB exists at this point and knows the call, so an answer here would mean that the
  // program had quietly fallen back to it.
  RunResult missing = run_callbook(st, {"lookup", "N1VAR"}, {{"CALLBOOK", st.path("cb/NONE.DB")}});
  EXPECT_NE(missing.status, 0) << "CALLBOOK names the file: no fall-back to CALLBOOK.DB";
  EXPECT_EQ(missing.out.find("HERE"), std::string::npos);

  // The same choice as Tovrin's service makes it.
  ScopedChdir in_station(st.dir());
  // Opens a new service for each call, so each set of variables is judged afresh. Without SAMAPI
  // the lookup gets an empty optional, which differs from passing an empty text.
  auto located = [&](const std::map<std::string, std::string>& vars) {
    auto service = open_station_callbook(environment_of(vars));
    auto samapi = vars.count("SAMAPI") ? std::optional<std::string>(vars.at("SAMAPI")) : std::nullopt;
    return lookup_location("N1VAR", *service, samapi);
  };
  EXPECT_EQ(located({}), "HERE TOWN ST 22222");
  EXPECT_EQ(located({{"CALLBOOK", named}}), "VAR TOWN ST 11111");
  EXPECT_EQ(located({{"CALLBOOK", st.path("cb/NONE.DB")}}), "");
  EXPECT_EQ(located({{"SAMAPI", "&H42"}}), "HERE TOWN ST 22222") << "the service answers on the id SAMAPI gives";
  // With the file gone the answer is an empty text and not an error: a station without a callbook
  // is a normal case for the service.
  st.remove("CALLBOOK.DB");
  EXPECT_EQ(located({}), "");
}

TEST(CallbookTool, DailyFileReplacesTheLicencesItBringsAndKeepsTheOthers) {
  Station st;
  write_uls(st,
            {en_record("1", "N1RA", "First A", "ST", "11111"), en_record("2", "N1RB", "First B", "ST", "22222"),
             en_record("3", "N1RC", "First C", "ST", "33333")},
            {hd_record("1", "N1RA", "A", "01/01/2020"), hd_record("2", "N1RB", "A", "01/01/2020"),
             hd_record("3", "N1RC", "A", "01/01/2020")});
  ASSERT_EQ(run_callbook(st, {"import-fcc", "uls"}).status, 0);
  // A daily file: N1RA moved, N1RC's licence was cancelled, N1RB is not in it.
  write_uls(st, {en_record("4", "N1RA", "Second A", "ST", "44444"), en_record("3", "N1RC", "First C", "ST", "33333")},
            {hd_record("4", "N1RA", "A", "02/01/2024"), hd_record("3", "N1RC", "C", "01/01/2020")});
  // The daily must come after the full list. It brings N1RA under licence 4 with a later date,
  // while licence 1 is not mentioned, and the lookup has to answer from licence 4. N1RC comes back
  // under its old number 3 with status C, which takes its location away.
  ASSERT_EQ(run_callbook(st, {"import-fcc-daily", "uls"}).status, 0);
  // Imported last to show that an ISED list leaves the FCC licences alone. Its postal code is
  // stored without the blank and keeps all six characters, K7L1A1, unlike a Canadian code in the
  // US ZIP field.
  st.write("amateur_delim.txt", kIsedHeader + ised_record("VE3RE", "Kingston", "ON", "K7L 1A1"));
  ASSERT_EQ(run_callbook(st, {"import-ised", "amateur_delim.txt"}).status, 0);

  const std::string db = st.path("CALLBOOK.DB");
  EXPECT_EQ(tovrin_location(db, "N1RA"), "SECOND A ST 44444");
  EXPECT_EQ(tovrin_location(db, "N1RB"), "FIRST B ST 22222");
  EXPECT_EQ(tovrin_location(db, "N1RC"), "");
  EXPECT_EQ(tovrin_location(db, "VE3RE"), "KINGSTON ON K7L1A1");
}

TEST(CallbookTool, TwoFirstImportsAtOnceBothLandInTheOneCallbookTheyLeave) {
  // Two imports onto a callbook that does not exist yet, as two processes
  // started together: each must succeed, and the callbook left must hold
  // what both brought, with nothing of theirs left beside it.
  const struct {
    const char* name;
    std::vector<std::string> first, second;
    std::vector<Expect> expect;
  } pairs[] = {
      {"the same ISED list twice",
       {"import-ised", "amateur_delim.txt"},
       {"import-ised", "amateur_delim.txt"},
       {{"VE3RE", "KINGSTON ON K7L1A1"}}},
      {"the FCC and the ISED list",
       {"import-fcc", "uls"},
       {"import-ised", "amateur_delim.txt"},
       {{"VE3RE", "KINGSTON ON K7L1A1"}, {"N1RA", "FIRST A ST 11111"}}},
      {"a daily file and the ISED list",
       {"import-fcc-daily", "uls"},
       {"import-ised", "amateur_delim.txt"},
       {{"VE3RE", "KINGSTON ON K7L1A1"}, {"N1RA", "FIRST A ST 11111"}}},
  };
  // Whether the two processes really meet while the file is being created depends on timing, so
  // each pair runs 12 times, 36 trials in all.
  constexpr int kTrials = 12;
  for (const auto& pair : pairs) {
    for (int trial = 0; trial < kTrials; ++trial) {
      SCOPED_TRACE(std::string(pair.name) + ", trial " + std::to_string(trial));
      // A new station for each trial: the case under test exists only as long as there is no
      // callbook, and one import ends it.
      Station st;
      write_uls(st, {en_record("1", "N1RA", "First A", "ST", "11111")}, {hd_record("1", "N1RA", "A", "01/01/2020")});
      st.write("amateur_delim.txt", kIsedHeader + ised_record("VE3RE", "Kingston", "ON", "K7L 1A1"));
      RunResult a, b;
      // The thread writes b and this function writes a. Both are read only after the join, so they
      // need no lock.
      std::thread other([&] { b = run_callbook(st, pair.second); });
      a = run_callbook(st, pair.first);
      other.join();
      EXPECT_EQ(a.status, 0) << a.err;
      EXPECT_EQ(b.status, 0) << b.err;
      ASSERT_TRUE(st.exists("CALLBOOK.DB"));
      for (const Expect& e : pair.expect) EXPECT_EQ(tovrin_location(st.path("CALLBOOK.DB"), e.call), e.location);
      // Looks for names with a dot after CALLBOOK.DB, which is where a working file beside the
      // database would show. The database has no such dot and does not match itself.
      for (const auto& entry : std::filesystem::directory_iterator(st.dir()))
        EXPECT_EQ(entry.path().filename().string().find("CALLBOOK.DB."), std::string::npos) << entry.path();
    }
  }
}

TEST(CallbookTool, SummaryCountsKeptAndSkippedRecordsAndAPipeGetsNoProgress) {
  Station st;
  // Five EN records, of which two are kept. Number 3 has expired, number 4 breaks off after the
  // call sign, and number 5 has no HD record to say that it is active.
  write_uls(st,
            {en_record("1", "N1SU", "Kept", "ST", "11111"), en_record("2", "N1SV", "Kept", "ST", "22222"),
             en_record("3", "N1SW", "Expired", "ST", "33333"), "EN|4|||N1SX\r\n",
             en_record("5", "N1SY", "No HD", "ST", "55555")},
            {hd_record("1", "N1SU", "A", "01/01/2020"), hd_record("2", "N1SV", "A", "01/01/2020"),
             hd_record("3", "N1SW", "E", "01/01/2020"), hd_record("4", "N1SX", "A", "01/01/2020")});
  RunResult r = run_callbook(st, {"import-fcc", "uls"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The blanks on both sides keep the figure from matching inside a longer one, such as 15 or 50.
  EXPECT_NE(r.out.find(" 5 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" 2 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("skipped"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\r'), std::string::npos) << "progress is for a terminal only";
}

TEST(CallbookTool, GeneratedFileOfRealisticSizeImports) {
  Station st;
  st.make_dir("uls");
  // The generator reports how many active calls it made, and that figure is the yardstick for the
  // count at the end.
  bench::GeneratedUls g = bench::generate_uls(st.path("uls"), 20000);
  RunResult r = run_callbook(st, {"import-fcc", "uls"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string db = st.path("CALLBOOK.DB");
  // Takes the first and the last record, since an import that drops one at either end of the file
  // would otherwise hardly show, and some in between.
  for (long long i : {0LL, 1LL, 9LL, 10LL, 12345LL, 19999LL}) {
    auto reader = CallbookReader::open(db);
    ASSERT_TRUE(reader);
    StationLocation loc;
    // A generated call may have no active licence, so one that is not found is passed over here.
    // The count of active calls below catches an import that loses stations.
    if (reader->find(bench::generated_call(i), loc) == CallbookReader::Result::found) {
      EXPECT_EQ(loc.place, bench::generated_city(i)) << i;
      EXPECT_EQ(loc.postal, bench::generated_zip(i)) << i;
    }
  }
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  // A call can hold several licences, so distinct calls are counted and not rows. The table name
  // comes from a helper that asks the open database for it.
  ASSERT_EQ(sqlite3_prepare_v2(h, ("SELECT count(DISTINCT call) FROM " + licence_table(h)).c_str(), -1, &s, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int64(s, 0), g.active_calls);
  sqlite3_finalize(s);
  sqlite3_close(h);
}

// Bad input leaves the old database as it was.

// Makes a file (or, with its modes, a folder) immutable for the scope, so
// that even root cannot write it.
class Immutable {
 public:
  // Two locks in this order: the mode stops an ordinary user, the immutable flag stops root, whom
  // modes do not bind. The flag has to come second, because an immutable file refuses chmod. Where
  // the user or the file system does not allow the flag, set_ stays false.
  explicit Immutable(const std::string& path, mode_t mode = 0444, mode_t restored = 0644)
      : path_(path), restored_(restored) {
    chmod(path.c_str(), mode);
    int fd = open(path.c_str(), O_RDONLY);
    int flags = 0;
    // The flags are read first and only one bit is added, so other flags the file system has set
    // on the path are kept.
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      set_ = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0) close(fd);
  }
  // Undoes the locks in reverse: the flag has to go before chmod can work again. It is cleared
  // only if this object set it, so a path that was immutable before is left so.
  ~Immutable() {
    int fd = open(path_.c_str(), O_RDONLY);
    int flags = 0;
    if (set_ && fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0) close(fd);
    chmod(path_.c_str(), restored_);
  }
  // Whether a write would now fail for this process.
  bool holds() const { return set_ || access(path_.c_str(), W_OK) != 0; }

 private:
  std::string path_;
  mode_t restored_;
  bool set_ = false;
};

struct BadInput {
  const char* name;
  // Called twice for each case, on a station that has a good callbook and on one that has nothing,
  // so it may rely only on the station it is given. It writes into new or amateur_delim.txt and
  // leaves the good list alone.
  std::function<void(Station&)> spoil;
  std::vector<std::string> args;
};

TEST(CallbookToolBadInput, ClearMessageNonZeroExitAndTheOldDatabaseUnchanged) {
  const std::string good_en = en_record("1", "N1OLD", "Good Town", "ST", "12345");
  const std::string good_hd = hd_record("1", "N1OLD", "A", "01/01/2020");
  // The new list adds a station and also moves the one already held. An import that stopped
  // halfway would therefore show either way, as a N1NEW that answers or a N1OLD in another town.
  const std::string new_en =
      en_record("2", "N1NEW", "New Town", "ST", "54321") + en_record("3", "N1OLD", "Moved Town", "ST", "99999");
  const std::string new_hd = hd_record("2", "N1NEW", "A", "01/01/2024") + hd_record("3", "N1OLD", "A", "01/01/2024");
  std::string garbage;
  // A fixed sequence, the same on each run. As 7919 is odd, any 256 bytes in a row hold each byte
  // value once, zero and line ends included. The first two are 13 and 252, the latter from 7932 %
  // 256.
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919 + 13) % 256);
  const BadInput cases[] = {
      {"missing HD.dat", [&](Station& s) { s.write("new/EN.dat", new_en); }, {"import-fcc", "new"}},
      {"missing EN.dat", [&](Station& s) { s.write("new/HD.dat", new_hd); }, {"import-fcc", "new"}},
      {"missing directory", [&](Station&) {}, {"import-fcc", "nowhere"}},
      {"EN.dat cut in the middle of a record",
       [&](Station& s) {
         // The record before the cut is whole and good, so the import has already accepted
         // something when it meets the damage, and must give that up as well.
         s.write("new/EN.dat", new_en.substr(0, new_en.size() - 40));
         s.write("new/HD.dat", new_hd);
       },
       {"import-fcc", "new"}},
      {"EN.dat cut after the fields it reads",
       [&](Station& s) {
         // Only the last 12 characters go, so the fields that the import needs are all there. The
         // record must be refused for its broken end alone.
         s.write("new/EN.dat", new_en.substr(0, new_en.size() - 12));
         s.write("new/HD.dat", new_hd);
       },
       {"import-fcc", "new"}},
      {"HD.dat cut in the middle of a record",
       [&](Station& s) {
         s.write("new/EN.dat", new_en);
         s.write("new/HD.dat", new_hd.substr(0, new_hd.size() - 60));
       },
       {"import-fcc", "new"}},
      {"commas for pipes",
       [&](Station& s) {
         std::string en = new_en, hd = new_hd;
         for (char& c : en) c = c == '|' ? ',' : c;
         for (char& c : hd) c = c == '|' ? ',' : c;
         s.write("new/EN.dat", en);
         s.write("new/HD.dat", hd);
       },
       {"import-fcc", "new"}},
      {"tabs for pipes",
       [&](Station& s) {
         // Only EN.dat is changed here, so the HD.dat that fits the import's rules must not carry
         // it through.
         std::string en = new_en;
         for (char& c : en) c = c == '|' ? '\t' : c;
         s.write("new/EN.dat", en);
         s.write("new/HD.dat", new_hd);
       },
       {"import-fcc", "new"}},
      {"binary EN.dat",
       [&](Station& s) {
         s.write("new/EN.dat", garbage);
         s.write("new/HD.dat", new_hd);
       },
       {"import-fcc", "new"}},
      {"binary HD.dat",
       [&](Station& s) {
         s.write("new/EN.dat", new_en);
         s.write("new/HD.dat", garbage);
       },
       {"import-fcc", "new"}},
      {"binary after good records",
       [&](Station& s) {
         // The damage comes after two records that would be taken on their own, so the import must
         // not keep what it read before.
         s.write("new/EN.dat", new_en + garbage);
         s.write("new/HD.dat", new_hd);
       },
       {"import-fcc", "new"}},
      {"ISED cut after the fields it reads",
       [&](Station& s) {
         std::string t = kIsedHeader + ised_record("VE3NEW", "Ottawa", "ON", "K1A 0B1") +
                         ised_record("VE3CUT", "Ottawa", "ON", "K1A 0B2");
         s.write("amateur_delim.txt", t.substr(0, t.size() - 12));
       },
       {"import-ised", "amateur_delim.txt"}},
      {"missing ISED file", [&](Station&) {}, {"import-ised", "amateur_delim.txt"}},
      {"ISED with commas",
       [&](Station& s) {
         // The header line is changed with the rest, so not even the column names can be
         // recognised.
         std::string t = kIsedHeader + ised_record("VE3NEW", "Ottawa", "ON", "K1A 0B1");
         for (char& c : t) c = c == ';' ? ',' : c;
         s.write("amateur_delim.txt", t);
       },
       {"import-ised", "amateur_delim.txt"}},
      {"binary ISED", [&](Station& s) { s.write("amateur_delim.txt", garbage); }, {"import-ised", "amateur_delim.txt"}},
      {"ISED cut in the middle of a record",
       [&](Station& s) {
         // The last record stops inside its second field and has no line end, after one that is
         // complete.
         s.write("amateur_delim.txt", kIsedHeader + ised_record("VE3NEW", "Ottawa", "ON", "K1A 0B1") + "VE3CUT;Deco");
       },
       {"import-ised", "amateur_delim.txt"}},
  };
  for (const auto& c : cases) {
    Station st;
    // The good list goes into a folder of its own, because the cases write to new and some rely on
    // one of the two files not being there.
    write_uls(st, {good_en}, {good_hd}, "good");
    ASSERT_EQ(run_callbook(st, {"import-fcc", "good"}).status, 0) << c.name;
    const std::string before = st.read("CALLBOOK.DB");
    c.spoil(st);
    RunResult r = run_callbook(st, c.args);
    EXPECT_NE(r.status, 0) << c.name << "\n" << r.out;
    EXPECT_FALSE(r.err.empty()) << c.name;
    // Compared with == inside EXPECT_TRUE so that a failure prints the name of the case and not
    // two whole binary databases.
    EXPECT_TRUE(st.read("CALLBOOK.DB") == before) << c.name << ": database file changed";
    EXPECT_EQ(tovrin_location(st.path("CALLBOOK.DB"), "N1OLD"), "GOOD TOWN ST 12345") << c.name;
    EXPECT_EQ(tovrin_location(st.path("CALLBOOK.DB"), "N1NEW"), "") << c.name;
    // A journal left beside the database would be taken by the next program that opens it for an
    // interrupted write to be rolled back.
    EXPECT_FALSE(st.exists("CALLBOOK.DB-journal")) << c.name;

    // The same input with no database yet leaves none behind.
    Station fresh;
    c.spoil(fresh);
    RunResult first = run_callbook(fresh, c.args);
    EXPECT_NE(first.status, 0) << c.name;
    EXPECT_FALSE(fresh.exists("CALLBOOK.DB")) << c.name << ": a failed first import left a database";
  }
}

TEST(CallbookToolBadInput, DatabaseThatIsNotSqliteOrIsReadOnlyIsLeftAlone) {
  Station st;
  write_uls(st, {en_record("1", "N1NEW", "New Town", "ST", "54321")}, {hd_record("1", "N1NEW", "A", "01/01/2024")});

  // Someone else's text under the callbook's name: the import must refuse it and not write its own
  // database over it.
  const std::string text = "This is the sysop's own notes file, not a database.\r\n";
  st.write("CALLBOOK.DB", text);
  RunResult r = run_callbook(st, {"import-fcc", "uls"});
  EXPECT_NE(r.status, 0);
  EXPECT_FALSE(r.err.empty());
  EXPECT_EQ(st.read("CALLBOOK.DB"), text);
  RunResult look = run_callbook(st, {"lookup", "N1NEW"});
  EXPECT_NE(look.status, 0);
  EXPECT_FALSE(look.err.empty());

  st.remove("CALLBOOK.DB");
  write_uls(st, {en_record("2", "N1OLD", "Good Town", "ST", "12345")}, {hd_record("2", "N1OLD", "A", "01/01/2020")},
            "good");
  ASSERT_EQ(run_callbook(st, {"import-fcc", "good"}).status, 0);
  const std::string before = st.read("CALLBOOK.DB");
  {
    // The scope ends the lock before the last comparisons. It is also undone when the skip below
    // returns early, so the station folder can be removed.
    Immutable lock(st.path("CALLBOOK.DB"));
    if (!lock.holds()) GTEST_SKIP() << "cannot make a file read-only for this user";
    RunResult ro = run_callbook(st, {"import-fcc", "uls"});
    EXPECT_NE(ro.status, 0);
    EXPECT_FALSE(ro.err.empty());
    // Lookups only read: a read-only callbook still answers.
    EXPECT_EQ(run_callbook(st, {"lookup", "N1OLD"}).out, "GOOD TOWN ST 12345\n");
    EXPECT_EQ(tovrin_location(st.path("CALLBOOK.DB"), "N1OLD"), "GOOD TOWN ST 12345");
  }
  EXPECT_TRUE(st.read("CALLBOOK.DB") == before);
  EXPECT_EQ(tovrin_location(st.path("CALLBOOK.DB"), "N1NEW"), "");
}

// Where the folder takes no journal, an import is refused for what it would
// remove before it writes, else at its first write, and says so, whether or
// not that write also brings a callbook of the layout without dailies up to
// this one.
TEST(CallbookToolBadInput, FolderThatTakesNoJournalRefusesAnImportAsBeforeWhateverTheLayout) {
  // The make step builds the database in one of the two layouts. Both hold N1OLD and the same 1000
  // ISED licences, so the same messages can be expected from both.
  struct Case {
    const char* layout;
    std::function<void(Station&)> make;
  };
  const std::vector<Case> cases = {
      {"current",
       [](Station& st) {
         ASSERT_EQ(run_callbook(st, {"import-fcc", "uls"}).status, 0);
         std::string held = kIsedHeader;
         // Counts in base 26 through three letters, so the 1000 calls all differ. For i = 28 the
         // letters are 28 / 676 = 0, 28 / 26 = 1 and 28 % 26 = 2, which gives VE3ABC, the call
         // looked up at the end of the test. The last is VE3BML.
         for (int i = 0; i < 1000; ++i)
           held += ised_record("VE3" + std::string{char('A' + i / 676), char('A' + i / 26 % 26), char('A' + i % 26)},
                               "Ottawa", "ON", "K1A 0B1");
         st.write("held.txt", held);
         ASSERT_EQ(run_callbook(st, {"import-ised", "held.txt"}).status, 0);
       }},
      {"without dailies",
       [](Station& st) {
         sqlite3* h = nullptr;
         ASSERT_EQ(sqlite3_open(st.path("CALLBOOK.DB").c_str(), &h), SQLITE_OK);
         // Writes the other layout by hand, marked by its user_version. The recursive query counts
         // i from 0 to 999 and spells the same calls as the loop of the current layout. ISED rows
         // take the ids -1 to -1000, which cannot clash with the FCC licence number 1.
         EXPECT_EQ(sqlite3_exec(h,
                                "PRAGMA application_id = 1212957506; PRAGMA user_version = 3;"
                                "CREATE TABLE licence (id INTEGER PRIMARY KEY, call TEXT NOT NULL, source TEXT NOT "
                                "NULL, granted INTEGER NOT NULL, place TEXT NOT NULL, region TEXT NOT NULL, postal "
                                "TEXT NOT NULL);"
                                "CREATE TABLE note (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) WITHOUT ROWID;"
                                "CREATE INDEX licence_by_call ON licence (call);"
                                "INSERT INTO licence VALUES (1, 'N1OLD', 'FCC', 20200101, 'GOOD TOWN', 'ST', '12345');"
                                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999)"
                                " INSERT INTO licence SELECT -1 - i, 'VE3' || char(65 + i / 676, 65 + i / 26 % 26,"
                                " 65 + i % 26), 'ISED', 0, 'OTTAWA', 'ON', 'K1A0B1' FROM n;",
                                nullptr, nullptr, nullptr),
                   SQLITE_OK);
         sqlite3_close(h);
       }},
  };
  // The list about to be imported holds only VE4ABC, so all 1000 stored ISED licences would go,
  // far more than the tenth that is allowed without --force.
  const std::string removes_too_much =
      "callbook: CALLBOOK.DB: this list would remove 1000 of the 1000 ISED licences held (more than a tenth): not the "
      "complete list? Give --force to import it all the same; nothing changed\n";
  for (const Case& c : cases) {
    Station st;
    write_uls(st, {en_record("1", "N1OLD", "Good Town", "ST", "12345")}, {hd_record("1", "N1OLD", "A", "01/01/2020")});
    write_uls(st, {en_record("1", "N1OLD", "Moved", "ST", "54321")}, {hd_record("1", "N1OLD", "A", "01/01/2021")},
              "daily");
    st.write("amateur_delim.txt", kIsedHeader + ised_record("VE4ABC", "Winnipeg", "MB", "R3C 4T3"));
    c.make(st);
    const std::string before = st.read("CALLBOOK.DB");
    // The database keeps its own mode, but SQLite has to create its journal beside it and the
    // folder now takes no new file. The lock is declared after the station, so it is released
    // before the station is removed.
    Immutable lock(st.dir(), 0555, 0755);
    if (!lock.holds()) GTEST_SKIP() << "cannot make a folder read-only for this user";
    // Without --force the comparison with the stored list comes before any write, so the message
    // is about the removal and not about the folder.
    RunResult refused = run_callbook(st, {"import-ised", "amateur_delim.txt"});
    EXPECT_EQ(refused.status, 2) << c.layout;
    EXPECT_EQ(refused.err, removes_too_much) << c.layout;
    // Neither import is held back by the check on removals: a daily does not count as a complete
    // list, and --force overrides the check. Both therefore get as far as the first write and fail
    // there.
    for (const std::vector<std::string>& import : std::vector<std::vector<std::string>>{
             {"import-fcc-daily", "daily"}, {"import-ised", "--force", "amateur_delim.txt"}}) {
      RunResult r = run_callbook(st, import);
      EXPECT_EQ(r.status, 2) << c.layout << ", " << import[0];
      // Only the start and the end are fixed. The words in brackets give the cause, which the test
      // leaves open.
      EXPECT_TRUE(r.err.starts_with("callbook: CALLBOOK.DB: cannot write the callbook database ("))
          << c.layout << ", " << import[0] << ": " << r.err;
      EXPECT_TRUE(r.err.ends_with("); nothing changed\n")) << c.layout << ", " << import[0] << ": " << r.err;
    }
    EXPECT_TRUE(st.read("CALLBOOK.DB") == before) << c.layout;
    // Reading needs no journal, so both layouts still answer. For the older one this also shows
    // that a lookup works without bringing the layout up to date first.
    EXPECT_EQ(run_callbook(st, {"lookup", "N1OLD"}).out, "GOOD TOWN ST 12345\n") << c.layout;
    EXPECT_EQ(run_callbook(st, {"lookup", "VE3ABC"}).out, "OTTAWA ON K1A0B1\n") << c.layout;
  }
}

// Tovrin with a callbook, end to end.

// A station with one new message naming stations to append, one to change,
// one the callbook does not know, a Canadian one and a seven-character one.
struct TovrinStation {
  TovrinStation() {
    st.write("PARMS.QX",
             crlf({"QX_SIGN = N0SYS", "H_LOOKUP_FILE = HLOOKUP.QX", "MSG_FILE = MAIL\\QX*.MSG", "MSG_DIR = MAIL\\"}));
    // The message file is number 3 and the first number here is 2, so the run takes it as new.
    st.write("LAST.HDR", crlf({" 2", " 1000"}));
    // N1CHG stands here with another route than in the message, which makes it a changed entry.
    // The message does not name W1AW, so its line must come back untouched.
    st.write("HLOOKUP.QX",
             crlf({"N1CHG       .#OLD.ST.USA.NA { OLD PLACE } 940101", "W1AW        .#WMA.MA.USA.NOAM 940215"}));
    st.write("MAIL/QX3.MSG",
             crlf({"R:941230/2215Z @:N1NEW.#NEW.ST.USA.NA #:4711", "R:941230/2150Z 18734@N1CHG.#NEWER.ST.USA.NA",
                   "R:941230/2140Z @:N1NONE.#X.ST.USA.NA", "R:941230/2130Z @:VE3ABC.#ON.CAN.NOAM",
                   "R:941230/2120Z 77@KC1ABCD.#A.ST.USA.NA", "From: N0SYS", "To: ALL", "", "Text."}));
  }

  // Imports both lists into the database of the given name. Each import gets the same CALLBOOK, so
  // a name other than CALLBOOK.DB leaves the station without its default callbook. The station's
  // two lists stay behind and do not matter to tovrin.
  void import_callbook(const std::string& db_name) {
    write_uls(st,
              {en_record("1", "N1NEW", "Place", "ST", "12345"), en_record("2", "N1CHG", "Changed Town", "ST", "54321"),
               en_record("3", "KC1ABCD", "Seven", "ST", "77777")},
              {hd_record("1", "N1NEW", "A", "01/01/2020"), hd_record("2", "N1CHG", "A", "01/01/2020"),
               hd_record("3", "KC1ABCD", "A", "01/01/2020")});
    st.write("amateur_delim.txt", kIsedHeader + ised_record("VE3ABC", "Ottawa", "ON", "K1A 0B1"));
    const std::map<std::string, std::string> env = {{"CALLBOOK", st.path(db_name)}};
    ASSERT_EQ(run_callbook(st, {"import-fcc", "uls"}, env).status, 0);
    ASSERT_EQ(run_callbook(st, {"import-ised", "amateur_delim.txt"}, env).status, 0);
  }

  // Must run before either expected text is built, because both use the stamp set here. An empty
  // stamp means that the date changed during the run and no single text can be expected, so
  // callers test for it and skip.
  RunResult run_tovrin(const std::map<std::string, std::string>& env = {}) {
    stamp = today_stamp();
    RunResult r = run_program(kTovrin, {}, st.dir(), clean_env(env));
    if (today_stamp() != stamp) stamp.clear();  // the date turned during the run
    return r;
  }

  std::string expected_with_locations() const {
    // Old entries keep their places and new ones follow in the order of the header lines. N1CHG
    // gets its new route, location and stamp. N1NONE has no location because no list has it,
    // KC1ABCD because it has seven characters although it was imported.
    return crlf({"N1CHG       .#NEWER.ST.USA.NA { CHANGED TOWN ST 54321 } " + stamp,
                 "W1AW        .#WMA.MA.USA.NOAM 940215", "N1NEW       .#NEW.ST.USA.NA { PLACE ST 12345 } " + stamp,
                 "N1NONE      .#X.ST.USA.NA " + stamp, "VE3ABC      .#ON.CAN.NOAM { OTTAWA ON K1A0B1 } " + stamp,
                 "KC1ABCD     .#A.ST.USA.NA " + stamp});
  }

  std::string expected_without_locations() const {
    // The changed entry keeps the location it had.
    return crlf({"N1CHG       .#NEWER.ST.USA.NA { OLD PLACE } " + stamp, "W1AW        .#WMA.MA.USA.NOAM 940215",
                 "N1NEW       .#NEW.ST.USA.NA " + stamp, "N1NONE      .#X.ST.USA.NA " + stamp,
                 "VE3ABC      .#ON.CAN.NOAM " + stamp, "KC1ABCD     .#A.ST.USA.NA " + stamp});
  }

  Station st;
  std::string stamp;
};

TEST(TovrinWithCallbook, CallbookDbInTheStationGivesAppendedAndChangedEntriesTheirLocation) {
  TovrinStation t;
  t.import_callbook("CALLBOOK.DB");
  RunResult r = t.run_tovrin();
  if (t.stamp.empty()) GTEST_SKIP() << "midnight passed during the run";
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(t.st.read("HLOOKUP.QX"), t.expected_with_locations());
  // The report must show the new entry exactly as it went into HLOOKUP.QX, location and stamp
  // included.
  EXPECT_NE(t.st.read("TOVRIN.OUT").find("N1NEW       .#NEW.ST.USA.NA { PLACE ST 12345 } " + t.stamp),
            std::string::npos);
  EXPECT_FALSE(t.st.exists("ERROR.LOG"));
}

TEST(TovrinWithCallbook, CallbookVariableWinsOverCallbookDb) {
  TovrinStation t;
  t.import_callbook("elsewhere.db");
  // A CALLBOOK.DB in the station that knows other places.
  write_uls(t.st, {en_record("9", "N1NEW", "Wrong Town", "ST", "99999")}, {hd_record("9", "N1NEW", "A", "01/01/2020")},
            "wrong");
  // Run without the variable, so it creates the station's CALLBOOK.DB. If tovrin read that file,
  // N1NEW would come out in Wrong Town.
  ASSERT_EQ(run_callbook(t.st, {"import-fcc", "wrong"}).status, 0);
  RunResult r = t.run_tovrin({{"CALLBOOK", t.st.path("elsewhere.db")}});
  if (t.stamp.empty()) GTEST_SKIP() << "midnight passed during the run";
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(t.st.read("HLOOKUP.QX"), t.expected_with_locations());
}

TEST(TovrinWithCallbook, ServiceAnswersOnTheIdSamapiNames) {
  // Two plain numbers, one in &H form and a word that is no number: the same complete set of
  // locations is expected for each.
  for (const char* samapi : {"66", "&H42", "0", "junk"}) {
    TovrinStation t;
    t.import_callbook("CALLBOOK.DB");
    RunResult r = t.run_tovrin({{"SAMAPI", samapi}});
    if (t.stamp.empty()) GTEST_SKIP() << "midnight passed during the run";
    EXPECT_EQ(r.status, 0) << samapi;
    EXPECT_EQ(t.st.read("HLOOKUP.QX"), t.expected_with_locations()) << samapi;
  }
}

TEST(TovrinWithCallbook, NoOrBrokenDatabaseMeansNoLocationsAndTheRunGoesOn) {
  struct Broken {
    const char* name;
    std::function<void(Station&)> make;
    std::map<std::string, std::string> env;
    const char* cause;  // what the warning says of the callbook after its path; "" : nothing is said
  };
  // A sound SQLite file with another program's table. SQLite opens it without complaint, so only a
  // look at the contents can tell that it is no callbook.
  auto sqlite_without_callbook = [](Station& s) {
    sqlite3* h = nullptr;
    sqlite3_open(s.path("CALLBOOK.DB").c_str(), &h);
    sqlite3_exec(h, "CREATE TABLE notes(text); INSERT INTO notes VALUES('hello');", nullptr, nullptr, nullptr);
    sqlite3_close(h);
  };
  const Broken cases[] = {
      {"no database at all", [](Station&) {}, {}, ""},
      {"CALLBOOK names a missing file",
       [](Station&) {},
       {{"CALLBOOK", "/nonexistent/CALLBOOK.DB"}},
       "missing, where CALLBOOK names it"},
      {"text file",
       [](Station& s) { s.write("CALLBOOK.DB", "not a database\r\n"); },
       {},
       "not a readable callbook database (file is not a database)"},
      {"empty file", [](Station& s) { s.write("CALLBOOK.DB", ""); }, {}, "an empty SQLite database, no callbook"},
      {"SQLite without a callbook",
       sqlite_without_callbook,
       {},
       "an SQLite database of another program, not a callbook"},
      {"a folder", [](Station& s) { s.make_dir("CALLBOOK.DB"); }, {}, ""},
      {"damaged inside",
       [](Station& s) {
         // Reads the database that the loop imports as good.db before it calls this function. That
         // order must stay, or there would be nothing to damage.
         std::string db = s.read("good.db");
         ASSERT_GT(db.size(), 4096u);
         // The first 4096 bytes, with the SQLite header, are kept, so the file still passes for a
         // database when it is opened. The trouble shows only once the pages behind them are read.
         for (std::size_t i = 4096; i < db.size(); ++i) db[i] = static_cast<char>(0xA5 ^ (i & 0xFF));
         s.write("CALLBOOK.DB", db);
       },
       {},
       "damaged"},
  };
  for (const auto& c : cases) {
    TovrinStation t;
    // The name is one that tovrin does not look for, so the station still counts as having no
    // callbook until the case puts something in its place.
    t.import_callbook("good.db");
    c.make(t.st);
    RunResult r = t.run_tovrin(c.env);
    if (t.stamp.empty()) GTEST_SKIP() << "midnight passed during the run";
    EXPECT_EQ(r.status, 0) << c.name;
    // Each case, from no file to a damaged one, must give the same text as a run without a
    // callbook, down to N1CHG keeping its old place.
    EXPECT_EQ(t.st.read("HLOOKUP.QX"), t.expected_without_locations()) << c.name;
    EXPECT_FALSE(t.st.exists("ERROR.LOG")) << c.name;
    // Without a callbook nothing is said; one that is there but cannot be
    // read is named once on standard error and in the report, with its path
    // and what is wrong with it.
    const std::string said = "the callbook could not be read (";
    const auto named = c.env.find("CALLBOOK");
    const std::string path = named != c.env.end() ? named->second : "CALLBOOK.DB";  // as the station names it
    const std::string why = said + path + ": " + c.cause;
    // (A folder where CALLBOOK.DB would be is no callbook either.)
    const bool absent = *c.cause == '\0';
    // The warning belongs on standard error, so it must not turn up on standard output in any of
    // the cases.
    EXPECT_EQ(r.out.find(said), std::string::npos) << c.name;
    EXPECT_EQ(r.err.find(said) != std::string::npos, !absent) << c.name << ": " << r.err;
    if (!absent) {
      EXPECT_NE(r.err.find(why), std::string::npos) << c.name << ": " << r.err;
      // The first and the last place where the text occurs are the same only if it occurs once.
      // Five stations were asked for, and the warning must not be repeated for each.
      EXPECT_EQ(r.err.find(said), r.err.rfind(said)) << c.name << ": said once";
    }
    // Where nothing should be said, the search uses the short opening, so that a warning with any
    // path or cause fails. Otherwise the report must have the full text with path and cause.
    EXPECT_EQ(t.st.read("TOVRIN.OUT").find(absent ? said : why) != std::string::npos, !absent) << c.name;
  }
}

}  // namespace
}  // namespace hl::test
