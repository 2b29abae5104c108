// SPDX-License-Identifier: GPL-3.0-or-later
// What the three programs do with their command line, seen from outside:
// the real binaries on a station folder. Help, version and a mistyped option
// answer at once and leave every file of the station as it was, unopened;
// the DOS-style letters run the job as before.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/version.h"
#include "maint/pelmor.h"
#include "scanner/run.h"
#include "tests/support/environment.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/scripted_service.h"
#include "tests/support/station.h"
#include "tests/support/virtual_screen.h"

namespace hl::test {
namespace {

const std::string kTovrinUsage = "Usage: tovrin [R<number>] [S] [UD] [O]\n";
const std::string kPelmorUsage = "Usage: pelmor [A]\n";
const std::string kCallbookUsage = "usage: callbook import-fcc [--force] PATH\n";
const std::string kCallbookTryHelp = "Try 'callbook --help'\n";

std::string tovrin_version() { return std::string("Tovrin V2.13F\ntovrin (hlookup-tools) ") + kPackageVersion + "\n"; }
std::string pelmor_version() { return std::string("Pelmor V2.13B\npelmor (hlookup-tools) ") + kPackageVersion + "\n"; }
std::string callbook_version() { return std::string("callbook (hlookup-tools) ") + kPackageVersion + "\n"; }

// A station both programs can work on: one new message above LAST.HDR's
// number, an unsorted lookup file and a callbook that must not be opened
// for a usage text.
void fill_station(Station& st) {
  st.write("PARMS.QX", crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG", "MSG_DIR=MAIL/"}));
  // The first number is 1102, so message 1103 counts as new and a working tovrin run moves this
  // line to 1103.
  st.write("LAST.HDR", " 1102\r\n 1000\r\n");
  st.write("MAIL/QX1103.MSG", crlf({"R:941230/1200 @:N0NEW.#NCA.CA.USA.NA", "", "Hello"}));
  // W1ZZZ stands before K6ABC so that a pelmor run visibly swaps the two lines.
  st.write("HLOOKUP.QX", crlf({"W1ZZZ       .#WMA.MA.USA.NA 940101", "K6ABC       .#NCA.CA.USA.NA 940101"}));
  st.write("CALLBOOK.DB", "not a database: opening it would show");
}

// Equality of two of these maps covers names as well as bytes, so an added, removed or changed
// file shows. Taking one opens the files it reads, which a living FolderWatch would record.
std::map<std::string, std::string> contents(const Station& st) {
  std::map<std::string, std::string> all;
  for (const std::string& name : st.files()) all[name] = st.read(name);
  for (const std::string& name : st.files("MAIL")) all["MAIL/" + name] = st.read("MAIL/" + name);
  return all;
}

// Every open, creation, change or removal in the station folder and its
// mail folder while it is alive.
class FolderWatch {
 public:
  // Non-blocking mode lets seen() stop when the queue is empty instead of hanging, and
  // close-on-exec keeps the descriptor out of the programs under test.
  explicit FolderWatch(const Station& st) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // IN_OPEN matters most: a file that is only read leaves its bytes as they were, so comparing
    // contents could not reveal it.
    const uint32_t events = IN_OPEN | IN_CREATE | IN_MODIFY | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB;
    inotify_add_watch(fd_, st.dir().c_str(), events);
    // inotify does not look into subfolders, so MAIL needs a watch of its own. The folder must
    // already exist, which is why fill_station runs first.
    inotify_add_watch(fd_, st.path("MAIL").c_str(), events);
  }
  ~FolderWatch() { ::close(fd_); }
  bool ok() const { return fd_ >= 0; }
  // The names seen so far, blank-separated.
  std::string seen() {
    // Reading takes the events off the queue, so a second call returns only what happened since
    // the first.
    std::string names;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) {
      // One read can deliver several events of different lengths packed together, so the pointer
      // walks from record to record up to n.
      for (char* p = buf; p < buf + n;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        // An event on the watched folder itself carries no name and is noted as ".", so even
        // listing the folder leaves a trace.
        names += std::string(e->len ? e->name : ".") + " ";
        // len counts the padding after the name too. For LAST.HDR the 8 letters and their zero
        // byte are padded to 16, so the step is 16 + 16 = 32 bytes.
        p += sizeof(inotify_event) + e->len;
      }
    }
    return names;
  }

 private:
  int fd_;
};

struct Answer {
  const char* program;  // TOVRIN_BINARY, PELMOR_BINARY or CALLBOOK_BINARY
  std::vector<std::string> args;
  int status;
  std::string out, err;  // how each begins; "" for nothing at all
};

// Empty when expected is, otherwise beginning with it.
bool begins_as(const std::string& actual, const std::string& expected) {
  // Every string begins with "", so an empty expectation needs its own test or unexpected output
  // would pass. rfind from position 0 can match only at the start, which makes it a prefix test.
  return expected.empty() ? actual.empty() : actual.rfind(expected, 0) == 0;
}

// The brackets keep argument borders visible in a failure message: one argument gives "tovrin [UD
// --help]", two give "tovrin [UD] [--help]".
std::string row_name(const char* program, const std::vector<std::string>& args) {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is kept.
  std::string name = std::string(program).substr(std::string(program).rfind('/') + 1);
  for (const auto& arg : args) name += " [" + arg + "]";
  return name;
}

TEST(CommandLine, HelpVersionAndUnknownOptionsAnswerAtOnceAndTouchNoFile) {
  const std::string tovrin_refusal = "tovrin: unknown option ";
  const std::string pelmor_refusal = "pelmor: unknown option ";
  const std::string callbook_refusal = "callbook: unknown option ";
  const Answer rows[] = {
      {TOVRIN_BINARY, {"--help"}, 0, kTovrinUsage, ""},
      {TOVRIN_BINARY, {"-h"}, 0, kTovrinUsage, ""},
      {TOVRIN_BINARY, {"-H"}, 0, kTovrinUsage, ""},
      {TOVRIN_BINARY, {"-?"}, 0, kTovrinUsage, ""},
      {TOVRIN_BINARY, {"/?"}, 0, kTovrinUsage, ""},
      {TOVRIN_BINARY, {"--HELP"}, 0, kTovrinUsage, ""},
      {TOVRIN_BINARY, {"--Help"}, 0, kTovrinUsage, ""},
      {TOVRIN_BINARY, {"--help", "UD"}, 0, kTovrinUsage, ""},
      {TOVRIN_BINARY, {"UD", "R1200", "-h"}, 0, kTovrinUsage, ""},
      {TOVRIN_BINARY, {"UD --help"}, 0, kTovrinUsage, ""},
      {TOVRIN_BINARY, {"--version"}, 0, tovrin_version(), ""},
      {TOVRIN_BINARY, {"--VERSION"}, 0, tovrin_version(), ""},
      {TOVRIN_BINARY, {"--dry-run"}, 2, "", tovrin_refusal + "--dry-run\n" + kTovrinUsage},
      {TOVRIN_BINARY, {"-V"}, 2, "", tovrin_refusal + "-V\n" + kTovrinUsage},
      {TOVRIN_BINARY, {"UD", "-s"}, 2, "", tovrin_refusal + "-s\n" + kTovrinUsage},
      {TOVRIN_BINARY, {"--help", "--bogus"}, 2, "", tovrin_refusal + "--bogus\n" + kTovrinUsage},
      {TOVRIN_BINARY, {"-"}, 2, "", tovrin_refusal + "-\n" + kTovrinUsage},
      {TOVRIN_BINARY, {"--"}, 2, "", tovrin_refusal + "--\n" + kTovrinUsage},
      {TOVRIN_BINARY, {"R", "-5"}, 2, "", tovrin_refusal + "-5\n" + kTovrinUsage},
      {PELMOR_BINARY, {"--help"}, 0, kPelmorUsage, ""},
      {PELMOR_BINARY, {"-h"}, 0, kPelmorUsage, ""},
      {PELMOR_BINARY, {"-?"}, 0, kPelmorUsage, ""},
      {PELMOR_BINARY, {"/?"}, 0, kPelmorUsage, ""},
      {PELMOR_BINARY, {"--HeLp"}, 0, kPelmorUsage, ""},
      {PELMOR_BINARY, {"A", "--help"}, 0, kPelmorUsage, ""},
      {PELMOR_BINARY, {"--version"}, 0, pelmor_version(), ""},
      {PELMOR_BINARY, {"--validate"}, 2, "", pelmor_refusal + "--validate\n" + kPelmorUsage},
      {PELMOR_BINARY, {"-A"}, 2, "", pelmor_refusal + "-A\n" + kPelmorUsage},
      {PELMOR_BINARY, {"A", "--all"}, 2, "", pelmor_refusal + "--all\n" + kPelmorUsage},
      {CALLBOOK_BINARY, {"--help"}, 0, kCallbookUsage, ""},
      {CALLBOOK_BINARY, {"-h"}, 0, kCallbookUsage, ""},
      {CALLBOOK_BINARY, {"-H"}, 0, kCallbookUsage, ""},
      {CALLBOOK_BINARY, {"-?"}, 0, kCallbookUsage, ""},
      {CALLBOOK_BINARY, {"/?"}, 0, kCallbookUsage, ""},
      {CALLBOOK_BINARY, {"--HELP"}, 0, kCallbookUsage, ""},
      {CALLBOOK_BINARY, {"--help", "lookup"}, 0, kCallbookUsage, ""},
      {CALLBOOK_BINARY, {"--version"}, 0, callbook_version(), ""},
      {CALLBOOK_BINARY, {"--Version"}, 0, callbook_version(), ""},
      // The callbook names the word and points at its help instead of printing it all.
      {CALLBOOK_BINARY, {"--frobnicate"}, 2, "", callbook_refusal + "--frobnicate\n" + kCallbookTryHelp},
      {CALLBOOK_BINARY, {"-V"}, 2, "", callbook_refusal + "-V\n" + kCallbookTryHelp},
      {CALLBOOK_BINARY, {"--import-fcc", "uls"}, 2, "", callbook_refusal + "--import-fcc\n" + kCallbookTryHelp},
      {CALLBOOK_BINARY, {"--help", "--bogus"}, 2, "", callbook_refusal + "--bogus\n" + kCallbookTryHelp},
      // No command: the usage alone; an unknown one or a wrong count of words: one line and the pointer.
      {CALLBOOK_BINARY, {}, 2, "", kCallbookUsage},
      {CALLBOOK_BINARY, {"frobnicate", "x"}, 2, "", "callbook: unknown command frobnicate\n" + kCallbookTryHelp},
      {CALLBOOK_BINARY, {"lookup"}, 2, "", "callbook: lookup takes one CALL\n" + kCallbookTryHelp},
      {CALLBOOK_BINARY, {"info", "extra"}, 2, "", "callbook: info takes no further word (extra)\n" + kCallbookTryHelp},
  };
  for (const Answer& row : rows) {
    const std::string name = row_name(row.program, row.args);
    Station st;
    fill_station(st);
    const auto before = contents(st);
    FolderWatch watch(st);
    ASSERT_TRUE(watch.ok());
    RunResult r = run_program(row.program, row.args, st.dir(), {{"HLOOKUP_LOCK_WAIT", "0"}});
    EXPECT_EQ(r.status, row.status) << name;
    EXPECT_TRUE(begins_as(r.out, row.out)) << name << ": " << r.out;
    EXPECT_TRUE(begins_as(r.err, row.err)) << name << ": " << r.err;
    EXPECT_EQ(watch.seen(), "") << name;
    EXPECT_EQ(contents(st), before) << name;
  }
}

TEST(CommandLine, UsageOfWrongUseIsTheWholeHelpText) {
  Station st;
  fill_station(st);
  // (The callbook points at its help instead: see the table above.)
  for (const char* program : {TOVRIN_BINARY, PELMOR_BINARY}) {
    RunResult help = run_program(program, {"--help"}, st.dir());
    RunResult wrong = run_program(program, {"--nonsense"}, st.dir());
    ASSERT_NE(wrong.err.find('\n'), std::string::npos) << program;
    EXPECT_EQ(wrong.err.substr(wrong.err.find('\n') + 1), help.out) << program;
    EXPECT_EQ(wrong.out, "") << program;
  }
}

// The same answers from the programs run in process: the text goes to the
// output stream the caller gives, never to the screen, and not one file
// operation is made.
TEST(CommandLine, HelpAndVersionInProcessUseNeitherScreenNorFiles) {
  struct Row {
    bool pelmor;
    const char* tail;
    std::string out;
  };
  const Row rows[] = {
      {false, "--help", kTovrinUsage},
      {false, "--version", tovrin_version()},
      {true, "--help", kPelmorUsage},
      {true, "--version", pelmor_version()},
  };
  for (const Row& row : rows) {
    const std::string name = std::string(row.pelmor ? "pelmor " : "tovrin ") + row.tail;
    Station st;
    fill_station(st);
    const auto before = contents(st);
    PosixFileSystem posix;
    FaultyFileSystem fs{posix};
    VirtualScreen screen{{5, 1}};
    FixedClock clock;
    std::ostringstream out, err;
    int status = -1;
    {
      ScopedChdir here(st.dir());
      if (row.pelmor) {
        ProgramContext ctx{fs, screen, clock, environment_of({}), row.tail, out, nullptr, err};
        status = maint::run_pelmor(ctx);
      } else {
        ScriptedService service;
        TovrinContext ctx{{fs, screen, clock, environment_of({}), row.tail, out, nullptr, err}, service};
        status = run_tovrin(ctx);
      }
    }
    EXPECT_EQ(status, 0) << name;
    EXPECT_TRUE(begins_as(out.str(), row.out)) << name << ": " << out.str();
    EXPECT_EQ(err.str(), "") << name;
    EXPECT_TRUE(fs.log().empty()) << name;
    EXPECT_TRUE(screen.writes().empty()) << name;
    EXPECT_EQ(screen.clears(), 0) << name;
    EXPECT_EQ(contents(st), before) << name;
  }
}

// The callbook is opened as a real run starts, and for nothing that only
// answers the command line or checks the station.
TEST(CommandLine, TovrinOpensItsCallbookOnlyForARealRun) {
  struct Row {
    const char* tail;
    int opened;
  };
  const Row rows[] = {{"--help", 0},  {"/?", 0},       {"--version", 0}, {"--nonsense", 0},
                      {"--check", 0}, {"--wp-all", 0}, {"", 1},          {"S", 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("tovrin ") + row.tail);
    Station st;
    fill_station(st);
    PosixFileSystem posix;
    VirtualScreen screen{{5, 1}};
    FixedClock clock;
    std::ostringstream out, err;
    ScriptedService unused;
    int opened = 0;
    {
      ScopedChdir here(st.dir());
      auto open = [&] {
        ++opened;
        return std::unique_ptr<MultiplexService>(std::make_unique<AbsentService>());
      };
      TovrinContext ctx{{posix, screen, clock, environment_of({}), row.tail, out, nullptr, err}, unused, open};
      run_tovrin(ctx);
    }
    EXPECT_EQ(opened, row.opened);
  }
}

struct Job {
  const char* program;
  std::vector<std::string> args;
  std::string last_hdr;         // tovrin: what LAST.HDR holds after the run
  bool appended = false;        // tovrin: N0NEW was added to the lookup file
  // The defaults allow a row to end early. The UD rows do so and thereby expect that no NETCOL.OUT
  // appears.
  bool update_message = false;  // tovrin: NETCOL.OUT written
};

TEST(CommandLine, DosStyleLettersRunTheJobAsBefore) {
  // Plain runs start from 1102, find message 1103, add N0NEW and store 1103. With R1200 the stored
  // number becomes 1200 and N0NEW is not added, as 1103 lies below it. Letters may be joined,
  // split or in lower case: "UDS", "ud s" and "UD", "S" must give the same result.
  const Job rows[] = {
      {TOVRIN_BINARY, {}, " 1103\r\n 1000\r\n", true, false},
      {TOVRIN_BINARY, {"UD", "S"}, " 1103\r\n 1000\r\n", true},
      {TOVRIN_BINARY, {"ud s"}, " 1103\r\n 1000\r\n", true},
      {TOVRIN_BINARY, {"UDS"}, " 1103\r\n 1000\r\n", true},
      {TOVRIN_BINARY, {"R1200"}, " 1200\r\n 1000\r\n", false, false},
      {TOVRIN_BINARY, {"r", "1200"}, " 1200\r\n 1000\r\n", false, false},
      {PELMOR_BINARY, {"A"}, "", false, false},
      {PELMOR_BINARY, {"/A"}, "", false, false},
      {PELMOR_BINARY, {"a"}, "", false, false},
  };
  for (const Job& row : rows) {
    const std::string name = row_name(row.program, row.args);
    Station st;
    fill_station(st);
    // These runs do the real work, and the text that stands in for a callbook is no database.
    st.remove("CALLBOOK.DB");
    RunResult r = run_program(row.program, row.args, st.dir(), {{"HLOOKUP_LOCK_WAIT", "0"}});
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    // Turning one side into a std::string compares the letters; two const char pointers would
    // compare addresses.
    if (row.program == std::string(PELMOR_BINARY)) {
      EXPECT_EQ(st.read("HLOOKUP.QX"),
                crlf({"K6ABC       .#NCA.CA.USA.NA 940101", "W1ZZZ       .#WMA.MA.USA.NA 940101"}))
          << name;
      continue;
    }
    EXPECT_EQ(st.read("LAST.HDR"), row.last_hdr) << name;
    // Both sides are bool, so the check fails when the call is missing as well as when it was
    // added against expectation.
    EXPECT_EQ(st.read("HLOOKUP.QX").find("N0NEW") != std::string::npos, row.appended) << name;
    EXPECT_EQ(st.exists("NETCOL.OUT"), row.update_message) << name;
  }
}

}  // namespace
}  // namespace hl::test
