// End-to-end: the real callbook and tovrin binaries on station folders.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "common/folding.h"
#include "common/clock.h"
#include "common/version.h"
#include "tests/callbook/callbook_fixture.h"
#include "tests/callbook/zip_file.h"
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

constexpr int kCannotBecomeUser = 125;

// A copy of the callbook binary that any user can run: the build folder may
// sit under a folder only its owner can enter (a clone under /root or a
// mktemp -d folder). Removed with its folder at the end.
class WorldRunnableCopy {
 public:
  WorldRunnableCopy() {
    std::string tmpl = "/tmp/callbook-bin-XXXXXX";
    if (!mkdtemp(tmpl.data())) return;
    dir_ = tmpl;
    chmod(dir_.c_str(), 0755);
    std::ifstream in(CALLBOOK_BINARY, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    path_ = dir_ + "/callbook";
    int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0755);
    bool ok = fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (fd >= 0) close(fd);
    if (!ok || bytes.empty()) path_.clear();
  }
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
  WorldRunnableCopy binary;
  if (binary.path().empty()) return -1;
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], 2);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    // Entered before the user changes: the folders above may be private.
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
      _exit(kCannotBecomeUser);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    unsetenv("CALLBOOK");
    execl(binary.path().c_str(), binary.path().c_str(), "import-fcc", "uls", static_cast<char*>(nullptr));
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
  ASSERT_NE(status, -1) << "cannot copy the callbook binary to a folder every user can reach";
  if (status == kCannotBecomeUser) GTEST_SKIP() << "root cannot become the ordinary user 65534 here";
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
TEST_F(CallbookToolTest, HelpAndVersionGoToStandardOutputAndExitZero) {
  RunResult help = callbook({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  for (const char* mentioned : {"import-fcc PATH", "import-fcc-daily PATH", "l_amat.zip", "l_am_<day>.zip",
                                "amateur_delim.zip", "lookup CALL", "info", "Exit status: 0", "1 lookup found no location",
                                "2 wrong use"})
    EXPECT_NE(help.out.find(mentioned), std::string::npos) << mentioned << " in\n" << help.out;
  RunResult version = callbook({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("callbook (") + hl::kPackageName + ") " + hl::kPackageVersion + "\n");
  EXPECT_EQ(version.err, "");
  RunResult wrong = callbook({"--frobnicate"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.out, "");
  EXPECT_EQ(wrong.err, "callbook: unknown option --frobnicate\n" + help.out)
      << "wrong use shows the usage on standard error";
}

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
  for (const char* call : {"K1ABC-1", "k1abc-15", " K1ABC-0 "}) {
    RunResult l = callbook({"lookup", call});
    EXPECT_EQ(l.status, 0) << call;
    EXPECT_EQ(l.out, "BOSTON MA 02101\n") << call;
  }
}

TEST_F(CallbookToolTest, InfoSaysWhereWhatAndHowOld) {
  const std::string en = en_line(1, "K1ABC", "Boston", "MA", "02101") + en_line(2, "K1ABC", "Old", "MA", "02102") +
                         en_line(3, "W1XYZ", "Salem", "MA", "01970");
  const std::string hd = hd_line(1, "", "A", "01/01/2020") + hd_line(2, "", "A", "01/01/2010") +
                         hd_line(3, "", "A", "01/01/2020");
  // The counts file dates the data: twelve days before the test runs.
  std::time_t dated = std::time(nullptr) - 12 * 86400;
  std::tm tm{};
  gmtime_r(&dated, &tm);
  char date[64];
  std::strftime(date, sizeof date, "File Creation Date: %a %b %d 12:00:00 EST %Y", &tm);
  ASSERT_TRUE(write_zip(station_.path("l_amat.zip"), {{"counts", std::string(date) + "\r\n"}, {"EN.dat", en}, {"HD.dat", hd}}));
  RunResult r = callbook({"import-fcc", "l_amat.zip"});
  ASSERT_EQ(r.status, 0) << r.err;
  station_.write("amateur_delim.txt", "callsign;first_name;surname;address_line;city;prov_cd;postal_code\r\n"
                                      "VE3AAA;A;B;1 Rd;Ottawa;ON;K1A 0B1\r\n");
  ASSERT_EQ(callbook({"import-ised", "amateur_delim.txt"}).status, 0);

  RunResult info = callbook({"info"});
  EXPECT_EQ(info.status, 0) << info.err;
  for (const std::string& line : {std::string("database: CALLBOOK.DB\n"), std::string("call signs: 3\n"),
                                  std::string("licences: 4\n"), std::string("FCC weekly list: imported "),
                                  std::string("counts file: ") + hl::fold_text(date), std::string("data 12 days old (the date of its counts file)"),
                                  std::string("ISED list: imported "), std::string("data 0 days old (since the import)")})
    EXPECT_NE(info.out.find(line), std::string::npos) << line << " in\n" << info.out;
  EXPECT_EQ(info.out.find("FCC daily file"), std::string::npos) << "no daily imported yet";
}

TEST_F(CallbookToolTest, PublishedArchivesImportAndADailyArchiveIsNotTakenForTheWeeklyList) {
  ASSERT_TRUE(write_zip(station_.path("l_amat.zip"),
                        {{"EN.dat", en_line(1, "K1ABC", "Boston", "MA", "02101") + en_line(2, "K1DEF", "Salem", "MA", "01970")},
                         {"HD.dat", hd_line(1, "", "A", "01/01/2020") + hd_line(2, "", "A", "01/01/2020")}}));
  ASSERT_TRUE(write_zip(station_.path("l_am_tue.zip"), {{"EN.dat", en_line(1, "K1ABC", "Lynn", "MA", "01901")},
                                                         {"HD.dat", hd_line(1, "", "A", "01/01/2020")}}));
  ASSERT_EQ(callbook({"import-fcc", "l_amat.zip"}).status, 0);
  const std::string before = station_.read("CALLBOOK.DB");
  RunResult wrong = callbook({"import-fcc", "l_am_tue.zip"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("import it with callbook import-fcc-daily"), std::string::npos) << wrong.err;
  EXPECT_EQ(station_.read("CALLBOOK.DB"), before);
  RunResult daily = callbook({"import-fcc-daily", "l_am_tue.zip"});
  ASSERT_EQ(daily.status, 0) << daily.err;
  EXPECT_NE(daily.out.find("licences added 0, changed 1, removed 0"), std::string::npos) << daily.out;
  EXPECT_EQ(callbook({"lookup", "K1ABC"}).out, "LYNN MA 01901\n");
  EXPECT_EQ(callbook({"lookup", "K1DEF"}).out, "SALEM MA 01970\n");
}

TEST_F(CallbookToolTest, DatabaseOfTheEarlierLayoutIsRefusedWithAWordOnWhatToDo) {
  {
    sqlite3* old = nullptr;
    ASSERT_EQ(sqlite3_open(db().c_str(), &old), SQLITE_OK);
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
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"import-fcc", "uls"}, {"import-fcc-daily", "uls"}, {"lookup", "K1ABC"}, {"info"}}) {
    RunResult r = callbook(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_NE(r.err.find("CALLBOOK.DB: a callbook of an earlier version"), std::string::npos) << args[0] << ": " << r.err;
    EXPECT_NE(r.err.find("import the lists again"), std::string::npos) << args[0] << ": " << r.err;
  }
  EXPECT_EQ(station_.read("CALLBOOK.DB"), before);
}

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

TEST_F(TovrinWithCallbookTest, RunDuringAnImportStillGetsItsLocations) {
  {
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
    station_.write("HLOOKUP.QX", original);
    station_.write("LAST.HDR", " 100\r\n 1000\r\n");
    std::unique_ptr<CallbookWriter> import;
    sqlite3* commit = nullptr;
    if (row.committing) {
      sqlite3_open(station_.path("CALLBOOK.DB").c_str(), &commit);
      ASSERT_EQ(sqlite3_exec(commit, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    } else {
      import = std::make_unique<CallbookWriter>(station_.path("CALLBOOK.DB"), 0);
      put(*import, "K9ZZZ", "CHICAGO", "IL", "60601");
    }
    std::thread finish([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      if (commit) sqlite3_exec(commit, "ROLLBACK", nullptr, nullptr, nullptr);
    });
    std::string before = yymmdd(clock.now());
    RunResult r = tovrin();
    std::string after = yymmdd(clock.now());
    finish.join();
    import.reset();
    sqlite3_close(commit);
    ASSERT_EQ(r.status, 0) << row.name << ": " << r.err;
    expect_lookup_file(true, before, after);
  }
}

}  // namespace
}  // namespace hl::test
