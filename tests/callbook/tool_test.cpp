// End-to-end: the real callbook and tovrin binaries on station folders.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/clock.h"
#include "tests/callbook/callbook_fixture.h"
#include "tests/support/pty.h"

namespace hl::test {
namespace {

using bench::en_line;
using bench::hd_line;

// Variables of the machine that would change what the programs choose.
const std::map<std::string, std::string> kCleanEnv = {{"CALLBOOK", "\x01"}, {"SAMAPI", "\x01"}};

class CallbookToolTest : public CallbookTest {
 protected:
  RunResult callbook(const std::vector<std::string>& args, std::map<std::string, std::string> env = kCleanEnv) {
    return run_program(CALLBOOK_BINARY, args, station_.dir(), env);
  }
  void write_boston() {
    write_uls({en_line(1, "K1ABC", "Boston", "MA", "021011234"), en_line(2, "VE3XYZ", "Toronto", "ON", "M5V 3L9"),
               en_line(3, "KA1ABCD", "Seven", "MA", "02101")},
              {hd_line(1, "", "A", "01/01/2020"), hd_line(2, "", "A", "01/01/2020"), hd_line(3, "", "A", "01/01/2020")});
  }
};

TEST_F(CallbookToolTest, ImportThenLookupShowsWhatTovrinWouldWrite) {
  write_boston();
  RunResult r = callbook({"import-fcc", "uls"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("3 records read, 3 call signs stored"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("database: CALLBOOK.DB"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\r'), std::string::npos) << "progress only on a terminal";
  EXPECT_EQ(r.err, "");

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

TEST_F(CallbookToolTest, DatabaseNamedByCallbookVariable) {
  write_boston();
  std::map<std::string, std::string> env = kCleanEnv;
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
  const std::string before = station_.read("CALLBOOK.DB");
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
  EXPECT_NE(r.err.find("usage: callbook import-fcc PATH"), std::string::npos) << r.err;
  EXPECT_EQ(callbook({}).status, 2);

  station_.write("broken.db", "not a database at all");
  std::map<std::string, std::string> env = kCleanEnv;
  env["CALLBOOK"] = station_.path("broken.db");
  r = callbook({"lookup", "K1ABC"}, env);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("not a readable callbook database"), std::string::npos) << r.err;
}

// Runs the import as an ordinary user: root may write any file.
int import_as_user(const std::string& dir, std::string& err) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], 2);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(125);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    unsetenv("CALLBOOK");
    execl(CALLBOOK_BINARY, CALLBOOK_BINARY, "import-fcc", "uls", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_fds[1]);
  char buf[512];
  for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) err.append(buf, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

TEST_F(CallbookToolTest, ReadOnlyDatabaseIsRefusedUnchanged) {
  write_uls({en_line(1, "K1OLD", "Old", "MA", "01001")}, {hd_line(1, "", "A", "01/01/2020")});
  ASSERT_EQ(callbook({"import-fcc", "uls"}).status, 0);
  write_boston();
  const std::string before = station_.read("CALLBOOK.DB");
  chmod(station_.path("CALLBOOK.DB").c_str(), 0444);
  chmod(station_.dir().c_str(), 0755);
  std::string err;
  int status = import_as_user(station_.dir(), err);
  ASSERT_NE(status, 125) << "cannot become an ordinary user";
  EXPECT_EQ(status, 2);
  EXPECT_EQ(err, "callbook: CALLBOOK.DB: the callbook database is read-only; nothing changed\n");
  EXPECT_EQ(station_.read("CALLBOOK.DB"), before);
}

TEST_F(CallbookToolTest, ProgressIsShownOnATerminal) {
  station_.make_dir("uls");
  bench::generate_uls(uls_dir(), 70000);  // past the first progress step
  std::string slave_name;
  int master = open_pty(slave_name);
  ASSERT_GE(master, 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    become_pty_child(slave_name, master);
    if (chdir(station_.dir().c_str()) != 0) _exit(126);
    unsetenv("CALLBOOK");
    execl(CALLBOOK_BINARY, CALLBOOK_BINARY, "import-fcc", "uls", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  EXPECT_NE(out.find("\rEN.dat: "), std::string::npos) << out;
  EXPECT_NE(out.find("% "), std::string::npos) << out;
  EXPECT_NE(out.find("call signs stored"), std::string::npos) << out;
}

// tovrin with the station's callbook: new entries carry their location.
class TovrinWithCallbookTest : public CallbookToolTest {
 protected:
  void SetUp() override {
    station_.write("PARMS.QX", crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG", "MSG_DIR=mail\\"}));
    station_.write("LAST.HDR", " 100\r\n 1000\r\n");
    station_.write("HLOOKUP.QX", crlf({"W1AW        .#WMA.MA.USA.NOAM { NEWINGTON CT 06111 } 940215"}));
    station_.write("mail/QX101.MSG", crlf({"R:941231/0901Z @:K1ABC.#EMA.MA.USA.NOAM #:2210",
                                           "R:941231/0845Z 9912@VE3XYZ.#SCON.ON.CAN.NOAM",
                                           "R:941231/0830Z @:K9ZZZ.#NIL.IL.USA.NOAM", "From: K1ABC", "", "Hello"}));
  }
  RunResult tovrin(std::map<std::string, std::string> env = kCleanEnv) {
    return run_program(TOVRIN_BINARY, {}, station_.dir(), env);
  }
  // The stamp tovrin writes: the system date of the run.
  std::string expected_lookup(const std::string& stamp, bool located) {
    return crlf({"W1AW        .#WMA.MA.USA.NOAM { NEWINGTON CT 06111 } 940215",
                 std::string("K1ABC       .#EMA.MA.USA.NOAM ") + (located ? "{ BOSTON MA 02101 } " : "") + stamp,
                 std::string("VE3XYZ      .#SCON.ON.CAN.NOAM ") + (located ? "{ TORONTO ON M5V3L9 } " : "") + stamp,
                 "K9ZZZ       .#NIL.IL.USA.NOAM " + stamp});
  }
  void expect_lookup_file(bool located, const std::string& day_before, const std::string& day_after) {
    std::string got = station_.read("HLOOKUP.QX");
    if (day_before != day_after && got == expected_lookup(day_after, located)) return;  // ran over midnight
    EXPECT_EQ(got, expected_lookup(day_before, located));
  }
};

TEST_F(TovrinWithCallbookTest, AppendedEntriesCarryTheirLocation) {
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
  station_.write("CALLBOOK.DB", "SQLite format 3" + std::string(5000, '\x7f'));
  SystemClock clock;
  std::string before = yymmdd(clock.now());
  RunResult r = tovrin();
  std::string after = yymmdd(clock.now());
  ASSERT_EQ(r.status, 0) << r.err;
  expect_lookup_file(false, before, after);
  EXPECT_FALSE(station_.exists("ERROR.LOG"));
}

}  // namespace
}  // namespace hl::test
