// SPDX-License-Identifier: GPL-3.0-or-later
// tovrin --check tells how PARMS.QX is read (each line taken or ignored and
// why), the settings as a run uses them and where the files are, touches
// nothing, takes no lock, and says by its status whether a run could start.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/errors.h"
#include "tests/scanner/tovrin_fixture.h"
#include "tests/support/fake_station_lock.h"

namespace hl::test {
namespace {

// Runs tovrin with --check inside a station folder and compares the text it prints and its exit
// status with what the settings and files there call for. The helper check makes one run and
// leaves its text in out; says and told_about then search that text, so they speak of the latest
// run only. The file system, the screen and the fake lock outlive a single run, which lets the
// last test look at several runs together for any trace they left.
class CheckTest : public TovrinRunTest {
 protected:
  // Changes into the station folder because the settings name their files by relative paths. The
  // output is emptied first, or a text printed by an earlier call could satisfy a later search.
  int check(const std::string& tail = "--check") {
    ScopedChdir here(station.dir());
    out.str("");
    TovrinContext ctx{{fs, screen, clock, environment_of(env), tail, out, &lock, errors}, service};
    return hl::run_tovrin(ctx);
  }
  // A plain substring search: blanks and line ends in the text searched for are what tie it to a
  // column or to the end of a line.
  bool says(const std::string& text) const { return out.str().find(text) != std::string::npos; }
  // The explanation printed under the line of PARMS.QX that reads line.
  std::string told_about(const std::string& line) const {
    // Looks for the settings line between a colon with a blank and a line end, so TOVRIN_DIR=x is
    // not found inside ;TOVRIN_DIR=x. The explanation is the next printed line without its
    // indentation. Only the first match counts, so a line asked about should stand once in the
    // settings.
    std::string o = out.str();
    std::size_t at = o.find(": " + line + "\n");
    // Without this return, npos would go into the searches below; the marker text shows up in the
    // failed comparison instead.
    if (at == std::string::npos) return "<line not told>";
    std::size_t start = o.find_first_not_of(' ', o.find('\n', at) + 1);
    return o.substr(start, o.find('\n', start) - start);
  }
  // A snapshot by name and content, so comparing two of them shows a file added, removed or
  // changed. It covers the station folder and MAIL, whose names get a prefix to keep equal names
  // apart.
  std::map<std::string, std::string> everything() const {
    std::map<std::string, std::string> all;
    for (const std::string& name : station.files()) all[name] = station.read(name);
    for (const std::string& name : station.files("MAIL")) all["MAIL/" + name] = station.read("MAIL/" + name);
    return all;
  }
  FakeStationLock lock;
  std::ostringstream out;
};

TEST_F(CheckTest, EachLineOfTheSettingsIsToldTakenOrIgnoredWithTheReason) {
  // Reading stops after four counted lines, and a repeated key counts again: QX_SIGN,
  // H_LOOKUP_FILE, MSG_FILE and the second QX_SIGN make four. The comment and the two misspelt
  // keys do not count. The last two lines therefore come too late, though their keys are right.
  write_parms_with({"TOVRIN_DIR=state/", ";TOVRIN_DRI=state/", "QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX",
                    "; a comment", "MSG_FILE=QX*.MSG", "QX_SIGN=N0NEW", ";TOVRIN_DIR=late/", "MSG_DIR=MAIL/"});
  EXPECT_EQ(check(), 0) << out.str();
  const struct {
    const char* line;
    const char* told;
  } rows[] = {
      {"TOVRIN_DIR=state/", "ignored: no key matched (the key is ;TOVRIN_DIR, with its ';')"},
      {";TOVRIN_DRI=state/",
       "ignored: no ;TOVRIN_ key tovrin knows (they are ;TOVRIN_DIR, ;TOVRIN_PLACES, ;TOVRIN_WP, ;TOVRIN_STORE)"},
      {"QX_SIGN=N0SYS", "sets QX_SIGN, replaced by a later line"},
      {"H_LOOKUP_FILE=HLOOKUP.QX", "sets H_LOOKUP_FILE"},
      {"; a comment", "ignored: no key matched"},
      {"QX_SIGN=N0NEW", "sets QX_SIGN"},
      {";TOVRIN_DIR=late/",
       "ignored: after the fourth counted line (QX_SIGN, H_LOOKUP_FILE, MSG_FILE, MSG_DIR), reading stopped"},
      {"MSG_DIR=MAIL/",
       "ignored: after the fourth counted line (QX_SIGN, H_LOOKUP_FILE, MSG_FILE, MSG_DIR), "
       "reading stopped"},
  };
  for (const auto& r : rows) EXPECT_EQ(told_about(r.line), r.told) << r.line;
  // The values a run would use: the second QX_SIGN, no base directory, no message folder.
  EXPECT_TRUE(says("  QX_SIGN        N0NEW "));
  // Empty because the only correct ;TOVRIN_DIR line stands after the point where reading stopped.
  EXPECT_TRUE(says("  ;TOVRIN_DIR    (empty: the current directory) "));
  EXPECT_TRUE(says("  MSG_DIR        (empty: the current directory) "));
  EXPECT_TRUE(says("A run could start.\n"));
}

TEST_F(CheckTest, SettingsAreShownAsTheRunUsesThemAndTheFilesWhereTheyAre) {
  // The folder must exist before the check, as the setting is written without a separator and is
  // expected to be shown with one.
  station.make_dir("state");
  write_parms_with(
      {";TOVRIN_DIR=state", "QX_SIGN=n0sys", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG", "MSG_DIR=MAIL"});
  station.write("state/LAST.HDR", " 1102\r\n-7\r\n");
  write_lookup({"K6ABC       .#NCA.CA.USA.NA 940101"});
  EXPECT_EQ(check(), 0) << out.str();
  // An existing folder gets its separator, as a run joins it.
  EXPECT_TRUE(says("  ;TOVRIN_DIR    state\\ "));
  EXPECT_TRUE(says("  MSG_DIR        MAIL\\ "));
  EXPECT_TRUE(says("  QX_SIGN        N0SYS "));
  // LAST.HDR and UPDATE.NOT are looked for in the ;TOVRIN_DIR folder, while the H-lookup file
  // below is shown without it.
  EXPECT_TRUE(says("  LAST.HDR        state\\LAST.HDR                 exists\n"));
  // A negative header limit is kept as it is: only 0 and above 10000 change.
  EXPECT_TRUE(says("      last message 1102, header limit -7 (as a run uses them)\n"));
  EXPECT_TRUE(says("  UPDATE.NOT      state\\UPDATE.NOT               missing: nothing is excluded\n"));
  EXPECT_TRUE(says("  H-lookup file   HLOOKUP.QX                     exists\n"));
  EXPECT_TRUE(says("  message folder  MAIL\\                          exists\n"));
}

TEST_F(CheckTest, StatusSaysWhetherARunCouldStart) {
  // Most of these rows leave out QX_SIGN as well, which does not hide the problem they are about,
  // since its absence alone gives status 0.
  const struct {
    const char* name;
    std::vector<std::string> parms;  // empty: no PARMS.QX
    int status;
    const char* said;
  } rows[] = {
      {"no PARMS.QX", {}, kFileNotFound, "PARMS.QX: missing\n"},
      {"a missing message folder",
       {"H_LOOKUP_FILE=HLOOKUP.QX", "MSG_DIR=NOMAIL/"},
       kPathNotFound,
       "Problem: NOMAIL/: Path not found\n"},
      {"a missing base directory",
       {";TOVRIN_DIR=nostate/", "H_LOOKUP_FILE=HLOOKUP.QX"},
       kPathNotFound,
       "Problem: ;TOVRIN_DIR nostate/: Path not found\n"},
      {"a missing folder of the lookup file",
       {"H_LOOKUP_FILE=nodir/HLOOKUP.QX"},
       kPathNotFound,
       "Problem: nodir/: Path not found (the folder of the H-lookup file and of its lock)\n"},
      {"no H_LOOKUP_FILE", {"QX_SIGN=N0SYS"}, kBadFileName, "Problem: H_LOOKUP_FILE is not set"},
      {"an H-lookup file that is a folder",
       {"H_LOOKUP_FILE=HLOOKUP.QX"},
       kPathFileAccessError,
       "Problem: HLOOKUP.QX: a folder, not an H-lookup file (Path/File access error)\n"},
      {"a store tovrin does not read",
       {";TOVRIN_STORE=mbox", "H_LOOKUP_FILE=HLOOKUP.QX"},
       kUnknownStoreStatus,
       "Problem: ;TOVRIN_STORE=MBOX names no message store tovrin reads (QX, FBB, BPQ, BCM, JNOS)\n"},
      // A run without QX_SIGN goes on with an empty call sign: only a note.
      {"no QX_SIGN",
       {"H_LOOKUP_FILE=HLOOKUP.QX"},
       0,
       "Note: QX_SIGN is not set: the report and the update message name no mailbox call sign\n"},
  };
  for (const auto& r : rows) {
    // Clears what the row before left, such as the folder named HLOOKUP.QX, which would spoil the
    // rows after it.
    clear_station();
    if (!r.parms.empty()) station.write("PARMS.QX", crlf(r.parms));
    // The expected status also serves as the sign to put a folder in place of the lookup file, so
    // another row with this status would get that folder too.
    if (r.status == kPathFileAccessError) station.make_dir("HLOOKUP.QX");
    EXPECT_EQ(check(), r.status) << r.name << "\n" << out.str();
    EXPECT_TRUE(says(r.said)) << r.name << "\n" << out.str();
    EXPECT_TRUE(says(r.status == 0 ? "A run could start.\n" : "A run could not start")) << r.name;
  }
}

TEST_F(CheckTest, TouchesNoFileTakesNoLockAndDrawsNoScreen) {
  // A station with work waiting: the last message is 1102 and message 1103 is new, so the check is
  // tried where there is something to process.
  write_parms();
  write_state(1102);
  add_message(1103, {routing("N0NEW.#NCA.CA.USA.NA"), "", "Hello"});
  write_lookup({"K6ABC       .#NCA.CA.USA.NA 940101"});
  const auto before = everything();
  // The option is taken in either case and between other options.
  for (const char* tail : {"--check", "--CHECK", "UD --check O"}) {
    EXPECT_EQ(check(tail), 0) << tail;
    EXPECT_EQ(everything(), before) << tail;
  }
  EXPECT_TRUE(lock.taken.empty());
  EXPECT_EQ(screen.row(24), std::string(80, ' '));
  // Covers the operations of all three checks above. Only questions about existence and the
  // reading of lines are allowed; the blank after each name keeps a longer operation name from
  // passing as one of them.
  for (const std::string& op : fs.log())
    EXPECT_TRUE(op.rfind("exists ", 0) == 0 || op.rfind("directory_exists ", 0) == 0 || op.rfind("open_lines ", 0) == 0)
        << op;
  // Help wins over --check; a mistyped option is still refused.
  EXPECT_EQ(check("--check --help"), 0);
  EXPECT_TRUE(says("Usage: tovrin"));
  EXPECT_EQ(check("--chek"), kWrongUseStatus);
}

}  // namespace
}  // namespace hl::test
